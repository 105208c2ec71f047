#pragma once
#include <cstdint>
#include <random>

namespace pm {

// Uniform random source; tests replace it with a scripted one.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform fraction in [0, 1).
    virtual double fraction();
    // Reseed from the clock.
    virtual void reseed();

private:
    std::mt19937_64 m_engine{std::random_device{}()};
};

// A whole number from 1 to n, each equally likely (n >= 1).
std::int32_t RandomNumber(RandomSource& r, std::int32_t n);

} // namespace pm
