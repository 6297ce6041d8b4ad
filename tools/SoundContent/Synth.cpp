/*
 * Derives biquad coefficients, makes looping control curves and rescales finished sound. The three
 * filter builders share one preparation step and return a section with cleared history, so each
 * audio stream needs its own copy, fed in sample order. The curve makers depend only on their
 * arguments: they fill a ring of values, then scale it. The normalisers measure the whole sound
 * first, then apply one gain, which keeps the balance between channels.
 */
#include "Synth.h"

#include <algorithm>

namespace SoundContent
{
namespace
{
struct Coefficients
{
    double w, cosw, alpha;
};

// Needs nonzero rate and q, with hz between 0 and rate / 2. At rate 48000 and hz 12000, w is pi /
// 2, so cosw is about 0 and alpha is 1 / (2q).
Coefficients Prepare(double rate, double hz, double q)
{
    Coefficients c;
    c.w = 2.0 * kPi * hz / rate;
    c.cosw = std::cos(c.w);
    c.alpha = std::sin(c.w) / (2.0 * q);
    return c;
}
} // namespace

CBiquad CBiquad::LowPass(double rate, double hz, double q)
{
    Coefficients c = Prepare(rate, hz, q);
    // Dividing every coefficient by a0 makes the leading feedback term 1, which is why Process
    // never divides.
    double a0 = 1.0 + c.alpha;
    CBiquad f;
    f.m_b0 = (1.0 - c.cosw) / 2.0 / a0;
    f.m_b1 = (1.0 - c.cosw) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c.cosw / a0;
    f.m_a2 = (1.0 - c.alpha) / a0;
    return f;
}

CBiquad CBiquad::HighPass(double rate, double hz, double q)
{
    Coefficients c = Prepare(rate, hz, q);
    double a0 = 1.0 + c.alpha;
    CBiquad f;
    f.m_b0 = (1.0 + c.cosw) / 2.0 / a0;
    f.m_b1 = -(1.0 + c.cosw) / a0;
    f.m_b2 = f.m_b0;
    f.m_a1 = -2.0 * c.cosw / a0;
    f.m_a2 = (1.0 - c.alpha) / a0;
    return f;
}

CBiquad CBiquad::BandPass(double rate, double hz, double q)
{
    Coefficients c = Prepare(rate, hz, q);
    double a0 = 1.0 + c.alpha;
    CBiquad f;
    f.m_b0 = c.alpha / a0;
    // With b1 zero and b2 the negative of b0, a constant input cancels out, while the gain at hz
    // is 1 whatever q is.
    f.m_b1 = 0.0;
    f.m_b2 = -c.alpha / a0;
    f.m_a1 = -2.0 * c.cosw / a0;
    f.m_a2 = (1.0 - c.alpha) / a0;
    return f;
}

std::vector<double> LoopingWander(size_t frames, double rate, double hz, uint64_t seed)
{
    std::vector<double> values(frames, 0.0);
    if (frames == 0)
        return values;
    // The smoother's memory fades within a round when the ring is many of
    // its time constants long; going round twice before the recorded round
    // leaves the state where the ring's end hands it to its start.
    const double coefficient = 1.0 - std::exp(-2.0 * kPi * hz / rate);
    double state1 = 0.0, state2 = 0.0;
    for (int round = 0; round < 3; ++round)
    {
        // Reseeding replays the same noise each round, so the input is itself periodic; only the
        // smoother states carry over.
        CRandom random(seed);
        for (size_t i = 0; i < frames; ++i)
        {
            state1 += coefficient * (random.Gauss() - state1);
            state2 += coefficient * (state1 - state2);
            values[i] = state2;
        }
    }
    double mean = 0.0, square = 0.0;
    for (double v : values)
        mean += v;
    mean /= static_cast<double>(frames);
    for (double v : values)
        square += (v - mean) * (v - mean);
    const double deviation = std::sqrt(square / static_cast<double>(frames));
    // A single frame equals its own mean, so deviation is 0 and the result is 0 rather than a
    // division by zero.
    for (double& v : values)
        v = deviation > 0.0 ? (v - mean) / deviation : 0.0;
    return values;
}

std::vector<double> LoopingSwells(size_t frames, int fewest, int most, uint64_t seed)
{
    std::vector<double> values(frames, 0.0);
    CRandom random(seed);
    double power = 0.0;
    for (int k = fewest; k <= most; ++k)
    {
        // fewest must be at least 1, since k is a divisor here.
        const double amplitude = 1.0 / std::sqrt(static_cast<double>(k));
        const double phase = random.Range(0.0, 2.0 * kPi);
        const double step = 2.0 * kPi * k / static_cast<double>(frames);
        for (size_t i = 0; i < frames; ++i)
            values[i] += amplitude * std::sin(step * static_cast<double>(i) + phase);
        // A sine's mean square is half its squared amplitude: k = 1 and 2 add 0.5 and 0.25, so the
        // sum is divided by sqrt(0.75).
        power += 0.5 * amplitude * amplitude;
    }
    if (power > 0.0)
        for (double& v : values)
            v /= std::sqrt(power);
    return values;
}

void NormalisePeak(CSound& sound, double peak)
{
    float largest = 0.0f;
    for (const auto& channel : sound.channels)
        for (float v : channel)
            largest = std::max(largest, std::fabs(v));
    // Silence or an empty sound has no peak to scale from and stays as it is.
    if (largest <= 0.0f)
        return;
    const float scale = static_cast<float>(peak / largest);
    for (auto& channel : sound.channels)
        for (float& v : channel)
            v *= scale;
}

void NormaliseLevel(CSound& sound, double rms)
{
    double square = 0.0;
    size_t count = 0;
    for (const auto& channel : sound.channels)
    {
        for (float v : channel)
            square += static_cast<double>(v) * v;
        count += channel.size();
    }
    if (square <= 0.0)
        return;
    // A nonzero square implies count is above 0. Samples all at 0.5 with rms 0.1 give a scale of
    // 0.2.
    const float scale = static_cast<float>(rms / std::sqrt(square / static_cast<double>(count)));
    for (auto& channel : sound.channels)
        for (float& v : channel)
            v *= scale;
}
} // namespace SoundContent
