// Building blocks of the fire sounds: a seeded random source and simple
// filters. Everything is deterministic for a given seed.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace SoundContent
{
const double kPi = 3.14159265358979323846;

// xorshift64*: small, fast and the same on every machine.
class CRandom
{
public:
    explicit CRandom(uint64_t seed) : m_State(seed ? seed : 0x9E3779B97F4A7C15ull) {}
    uint64_t Next()
    {
        m_State ^= m_State >> 12;
        m_State ^= m_State << 25;
        m_State ^= m_State >> 27;
        return m_State * 2685821657736338717ull;
    }
    // [0, 1)
    double Uniform() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
    // Roughly normal, unit variance (sum of four uniforms).
    double Gauss() { return (Uniform() + Uniform() + Uniform() + Uniform() - 2.0) * 1.7320508; }
    // Log-uniform between lo and hi (both > 0).
    double LogRange(double lo, double hi) { return lo * std::pow(hi / lo, Uniform()); }

private:
    uint64_t m_State;
};

// Second-order section (RBJ cookbook forms).
class CBiquad
{
public:
    static CBiquad LowPass(double rate, double hz, double q);
    static CBiquad HighPass(double rate, double hz, double q);
    static CBiquad BandPass(double rate, double hz, double q);
    double Process(double x)
    {
        double y = m_b0 * x + m_b1 * m_x1 + m_b2 * m_x2 - m_a1 * m_y1 - m_a2 * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0;
    double m_x1 = 0, m_x2 = 0, m_y1 = 0, m_y2 = 0;
};

// A wandering value: white noise through two one-pole smoothers at the given
// corner frequency, made on a ring so that it comes back to where it started
// after `frames` and a loop built on it has no step at its seam. Scaled to
// mean 0 and deviation 1 over the ring.
std::vector<double> LoopingWander(size_t frames, double rate, double hz, uint64_t seed);

// Slow swells that come back to where they started after `frames`: whole
// numbers of cycles over it, from `fewest` to `most`, each at its own phase
// and the faster ones weaker, scaled to mean 0 and deviation 1. Spread over
// many lengths, no one of them is heard as a beat.
std::vector<double> LoopingSwells(size_t frames, int fewest, int most, uint64_t seed);

// Sound as floating-point channels at one rate.
struct CSound
{
    int rate = 44100;
    std::vector<std::vector<float>> channels;
    size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Scales the sound so that its largest magnitude is `peak`.
void NormalisePeak(CSound& sound, double peak);
// Scales the sound so that its root mean square over all channels is `rms`.
void NormaliseLevel(CSound& sound, double rms);
} // namespace SoundContent
