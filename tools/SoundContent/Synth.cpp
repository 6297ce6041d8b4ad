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
    f.m_b1 = 0.0;
    f.m_b2 = -c.alpha / a0;
    f.m_a1 = -2.0 * c.cosw / a0;
    f.m_a2 = (1.0 - c.alpha) / a0;
    return f;
}

CWander::CWander(double rate, double hz, uint64_t seed)
    : m_Random(seed), m_Coefficient(1.0 - std::exp(-2.0 * kPi * hz / rate)),
      // Two smoothing stages of white noise leave a deviation of about
      // sqrt(c / 4); this brings it back to one.
      m_Scale(1.0 / std::sqrt(m_Coefficient / 4.0))
{
    // Settle the smoother so the first values are already typical.
    for (int i = 0; i < static_cast<int>(4.0 * rate / hz); ++i)
        Next();
}

double CWander::Next()
{
    m_State1 += m_Coefficient * (m_Random.Gauss() - m_State1);
    m_State2 += m_Coefficient * (m_State1 - m_State2);
    return m_State2 * m_Scale;
}

void NormalisePeak(CSound& sound, double peak)
{
    float largest = 0.0f;
    for (const auto& channel : sound.channels)
        for (float v : channel)
            largest = std::max(largest, std::fabs(v));
    if (largest <= 0.0f)
        return;
    const float scale = static_cast<float>(peak / largest);
    for (auto& channel : sound.channels)
        for (float& v : channel)
            v *= scale;
}
} // namespace SoundContent
