/*
 * Draws fractions from an engine each source object owns; RandomNumber scales them through the
 * virtual fraction(), so a replaced source steers both.
 */
#include "random.h"

#include <chrono>

namespace pm {

double RandomSource::fraction()
{
    return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine);
}

void RandomSource::reseed()
{
    m_engine.seed(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())
                  ^ std::random_device{}());
}

std::int32_t RandomNumber(RandomSource& r, std::int32_t n)
{
    if (n < 1)
        return 1;
    const double f = r.fraction();
    // With n = 6, 0.5 gives 3 + 1 = 4.
    auto v = static_cast<std::int32_t>(f * n) + 1;
    return v > n ? n : v; // guards a source that returns 1.0
}

} // namespace pm
