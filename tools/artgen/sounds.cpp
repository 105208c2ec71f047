// Sound cues, synthesised sample by sample. Noise comes from a seeded
// xorshift generator so every run writes identical files.
#include "artgen.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

namespace artgen {
namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;
// The loudest cue peaks here, about -1.5 dBFS, so nothing clips. Steady
// tones carry far more energy than a decaying shot at the same peak, so
// those cues are given a lower level to sit beside the shot.
constexpr double kPeak = 0.84;

using Buffer = std::vector<double>;

class Noise {
public:
    explicit Noise(uint32_t seed) : m_state(seed ? seed : 1) { }
    double next() // uniform in [-1, 1)
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return (m_state >> 8) / double(1 << 23) - 1.0;
    }

private:
    uint32_t m_state;
};

// Chamberlin state-variable filter: cheap, stable at these cutoffs, and it
// gives low, band and high outputs from one state, which the cues mix.
class Svf {
public:
    void set(double cutoff, double q)
    {
        m_f = 2.0 * std::sin(kPi * std::min(cutoff, kRate / 6.0) / kRate);
        m_q = 1.0 / q;
    }
    void run(double in)
    {
        low += m_f * band;
        high = in - low - m_q * band;
        band += m_f * high;
    }
    double low = 0, band = 0, high = 0;

private:
    double m_f = 0.1, m_q = 1.0;
};

// One-pole low-pass: the state-variable band output still leaks hiss at
// 6 dB per octave, which this takes off the top.
class OnePole {
public:
    explicit OnePole(double cutoff) : m_a(1.0 - std::exp(-2 * kPi * cutoff / kRate)) { }
    double run(double in) { return m_y += m_a * (in - m_y); }

private:
    double m_a, m_y = 0;
};

Buffer make(double seconds)
{
    return Buffer(size_t(seconds * kRate), 0.0);
}
double at(size_t i)
{
    return double(i) / kRate;
}

// A decaying sine whose pitch glides exponentially from f0 to f1.
void addDrop(Buffer& b, double start, double f0, double f1, double glide, double decay, double gain)
{
    double phase = 0;
    for (size_t i = size_t(start * kRate); i < b.size(); ++i) {
        const double t = at(i) - start;
        const double f = f1 + (f0 - f1) * std::exp(-t / glide);
        phase += 2 * kPi * f / kRate;
        b[i] += gain * std::sin(phase) * std::exp(-t / decay);
    }
}

// A bell-like note: a few inharmonic partials, the higher ones dying faster.
void addBell(Buffer& b, double start, double freq, double decay, double gain)
{
    static const double ratio[] = {1.0, 2.0, 2.76, 4.07};
    static const double level[] = {1.0, 0.35, 0.18, 0.08};
    for (size_t i = size_t(start * kRate); i < b.size(); ++i) {
        const double t = at(i) - start;
        const double attack = std::min(1.0, t / 0.006);
        double s = 0;
        for (int k = 0; k < 4; ++k)
            s += level[k] * std::sin(2 * kPi * freq * ratio[k] * t) * std::exp(-t * (1 + k) / decay);
        b[i] += gain * attack * s;
    }
}

// A brassy note: band-limited sawtooth with a slight vibrato and swell.
void addBrass(Buffer& b, double start, double length, double freq, double gain)
{
    double phase = 0;
    const size_t end = std::min(b.size(), size_t((start + length) * kRate));
    for (size_t i = size_t(start * kRate); i < end; ++i) {
        const double t = at(i) - start;
        const double vib = 1.0 + 0.004 * std::sin(2 * kPi * 5.5 * t) * std::min(1.0, t / 0.15);
        phase += 2 * kPi * freq * vib / kRate;
        double s = 0;
        for (int k = 1; k <= 7; ++k)
            s += std::sin(k * phase) / k * (k == 1 ? 1.0 : 0.7);
        const double env
            = std::min(1.0, t / 0.02) * std::min(1.0, (length - t) / 0.06) * (0.75 + 0.25 * std::exp(-t / 0.08));
        b[i] += gain * s * env;
    }
}

// Tapers both ends so no cue starts or stops on a step, which speakers turn
// into a click, then scales the result to its peak level.
void finish(Buffer& b, double fadeIn, double fadeOut, double level = 1.0)
{
    const size_t in = size_t(fadeIn * kRate), out = size_t(fadeOut * kRate);
    for (size_t i = 0; i < b.size(); ++i) {
        if (i < in)
            b[i] *= 0.5 - 0.5 * std::cos(kPi * i / in);
        const size_t left = b.size() - 1 - i;
        if (left < out)
            b[i] *= 0.5 - 0.5 * std::cos(kPi * left / out);
    }
    double peak = 0;
    for (double s : b)
        peak = std::max(peak, std::abs(s));
    const double gain = peak > 0 ? kPeak * level / peak : 0;
    for (double& s : b)
        s *= gain;
}

void put16(QByteArray& a, uint16_t v)
{
    a.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray& a, uint32_t v)
{
    put16(a, uint16_t(v & 0xffff));
    put16(a, uint16_t(v >> 16));
}

bool writeWav(const QString& path, const Buffer& b)
{
    QByteArray data;
    data.reserve(int(b.size() * 2 + 44));
    const uint32_t bytes = uint32_t(b.size() * 2);
    data.append("RIFF");
    put32(data, 36 + bytes);
    data.append("WAVEfmt ");
    put32(data, 16);
    put16(data, 1); // PCM
    put16(data, 1); // mono
    put32(data, kRate);
    put32(data, kRate * 2);
    put16(data, 2);
    put16(data, 16);
    data.append("data");
    put32(data, bytes);
    for (double s : b) {
        const long v = std::lround(std::clamp(s, -1.0, 1.0) * 32767.0);
        put16(data, uint16_t(int16_t(v)));
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size()) {
        std::fprintf(stderr, "artgen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// A door panel sliding on rails: a swish of band-passed noise whose centre
// rises and falls with the panel's speed, over a geared rumble, ending on a
// soft stop.
Buffer openDoor()
{
    Buffer b = make(0.52);
    Noise n(0xD00Du);
    Svf swish, rumbleLp;
    OnePole soften(3500), soften2(3500);
    double gear = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = at(i), u = t / 0.45;
        const double speed = u < 1 ? std::sin(kPi * u) : 0.0;
        swish.set(500 + 2600 * speed, 1.6);
        swish.run(n.next());
        gear += 2 * kPi * (48 + 30 * speed) / kRate;
        const double teeth = (std::fmod(gear, 2 * kPi) < 0.9 ? 1.0 : -0.4);
        rumbleLp.set(260, 0.8);
        rumbleLp.run(teeth * (0.6 + 0.4 * std::sin(2 * kPi * 17 * t)) + 0.3 * n.next());
        b[i] += 0.55 * soften2.run(soften.run(swish.band)) * std::pow(speed, 0.7)
            + 0.5 * rumbleLp.low * std::min(1.0, speed * 3);
    }
    addDrop(b, 0.44, 140, 70, 0.02, 0.03, 0.45);
    finish(b, 0.008, 0.03, 0.8);
    return b;
}

// A hit that feels earned: a deep thump under a bright ding.
Buffer playerHits()
{
    Buffer b = make(0.42);
    addDrop(b, 0.0, 160, 48, 0.025, 0.07, 0.9);
    Noise n(0x417u);
    Svf lp;
    lp.set(900, 0.7);
    for (size_t i = 0; i < b.size(); ++i) {
        lp.run(n.next());
        b[i] += 0.9 * lp.low * std::exp(-at(i) / 0.012);
    }
    addBell(b, 0.012, 1568, 0.16, 0.38);
    addBell(b, 0.012, 2349, 0.10, 0.14);
    finish(b, 0.002, 0.05);
    return b;
}

// A miss: a dull wooden knock and a short whiff of air.
Buffer playerMisses()
{
    Buffer b = make(0.3);
    addDrop(b, 0.0, 230, 120, 0.03, 0.045, 0.8);
    Noise n(0x5155u);
    Svf bp;
    OnePole soften(1200), soften2(1200);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = at(i);
        bp.set(700 - 900 * t, 2.0);
        bp.run(n.next());
        const double env = std::min(1.0, t / 0.04) * std::exp(-t / 0.08);
        b[i] += 0.8 * soften2.run(soften.run(bp.band)) * env;
    }
    finish(b, 0.002, 0.05);
    return b;
}

// An idle click: dry, short, mostly treble so it stays out of the way.
Buffer playerClicks()
{
    Buffer b = make(0.08);
    Noise n(0xC11Cu);
    Svf hp;
    hp.set(2500, 0.8);
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = at(i);
        hp.run(n.next());
        b[i] += 0.7 * hp.high * std::exp(-t / 0.004) + 0.5 * std::sin(2 * kPi * 2100 * t) * std::exp(-t / 0.009);
    }
    finish(b, 0.0008, 0.02, 0.6);
    return b;
}

// The sniper's shot: a crack of broadband noise whose brightness falls fast,
// a low boom, and a couple of late reflections for the tail.
Buffer sniperShoots()
{
    Buffer b = make(0.72);
    Noise n(0x5407u);
    Svf lp;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = at(i);
        lp.set(200 + 7000 * std::exp(-t / 0.03), 0.9);
        const double x = n.next();
        lp.run(x);
        const double crack = x * std::exp(-t / 0.006);
        b[i] += 0.8 * crack + 1.1 * lp.low * std::exp(-t / 0.13);
    }
    addDrop(b, 0.0, 120, 42, 0.04, 0.16, 0.9);
    Buffer dry = b;
    for (double delay : {0.083, 0.149, 0.231}) {
        const size_t d = size_t(delay * kRate);
        const double g = 0.28 * std::exp(-delay / 0.2);
        for (size_t i = d; i < b.size(); ++i)
            b[i] += g * dry[i - d];
    }
    finish(b, 0.0008, 0.12);
    return b;
}

// A soft two-note chime for chat and notices.
Buffer message()
{
    Buffer b = make(0.36);
    addBell(b, 0.0, 1046.5, 0.12, 0.5);
    addBell(b, 0.11, 1318.5, 0.15, 0.5);
    finish(b, 0.004, 0.06, 0.6);
    return b;
}

// "Ready": a short tone that sweeps up an octave and brightens as it goes.
Buffer activate()
{
    Buffer b = make(0.3);
    double phase = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        const double t = at(i), u = t / 0.3;
        phase += 2 * kPi * 440 * std::pow(2.0, std::min(1.0, u * 1.3)) / kRate;
        const double s = std::sin(phase) + (0.15 + 0.25 * u) * std::sin(3 * phase) / 3 + 0.12 * std::sin(2 * phase);
        b[i] = s * std::min(1.0, t / 0.02) * (1.0 - 0.5 * u);
    }
    finish(b, 0.004, 0.05, 0.5);
    return b;
}

// A short bugle call for the start and end of a match.
Buffer startGame()
{
    Buffer b = make(1.02);
    addBrass(b, 0.00, 0.14, 392.0, 0.5);
    addBrass(b, 0.15, 0.14, 523.25, 0.5);
    addBrass(b, 0.30, 0.14, 659.25, 0.5);
    addBrass(b, 0.45, 0.55, 783.99, 0.55);
    addBrass(b, 0.45, 0.55, 392.0, 0.25);
    finish(b, 0.004, 0.12, 0.6);
    return b;
}

} // namespace

bool writeSounds(const QString& dir)
{
    const struct {
        const char* name;
        std::function<Buffer()> make;
    } cues[] = {
        {"OpenDoor.wav", openDoor},         {"PlayerHits.wav", playerHits},     {"PlayerMisses.wav", playerMisses},
        {"PlayerClicks.wav", playerClicks}, {"SniperShoots.wav", sniperShoots}, {"Message.wav", message},
        {"Activate.wav", activate},         {"StartGame.wav", startGame},
    };
    const QDir out(dir);
    for (const auto& cue : cues)
        if (!writeWav(out.filePath(cue.name), cue.make()))
            return false;
    return true;
}

} // namespace artgen
