#include "FireSounds.h"

#include <algorithm>
#include <cmath>

namespace SoundContent
{
namespace
{
// One pop: a few milliseconds of broadband noise with a sharp attack, a
// wood "snap" of two damped resonances and, for larger pops, a low thump.
void AddPop(std::vector<float>& out, int rate, size_t start, double amplitude, double decayMs, CRandom& random)
{
    const double tau = decayMs * 0.001 * rate;
    const double f1 = random.Range(1400.0, 4200.0);
    const double f2 = f1 * random.Range(1.6, 2.7);
    const double tauSnap = random.Range(1.5, 5.0) * 0.001 * rate;
    const double thump = amplitude > 0.5 ? random.Range(0.15, 0.35) : 0.0;
    const double fThump = random.Range(120.0, 260.0);
    const double tauThump = random.Range(8.0, 16.0) * 0.001 * rate;
    const double phase1 = random.Range(0.0, 2.0 * kPi);
    const double phase2 = random.Range(0.0, 2.0 * kPi);
    const size_t length = static_cast<size_t>(std::max(tau, std::max(tauSnap, tauThump)) * 7.0);
    CBiquad colour = CBiquad::HighPass(rate, random.Range(300.0, 900.0), 0.7);
    for (size_t i = 0; i < length && start + i < out.size(); ++i)
    {
        const double t = static_cast<double>(i);
        // A 0.1 ms attack keeps the edge sharp without a one-sample step.
        const double attack = std::min(1.0, t / (0.0001 * rate + 1.0));
        const double noise = colour.Process(random.Gauss()) * std::exp(-t / tau);
        const double snap = 0.3 * (std::sin(2.0 * kPi * f1 * t / rate + phase1) +
                                    0.6 * std::sin(2.0 * kPi * f2 * t / rate + phase2)) *
                            std::exp(-t / tauSnap);
        const double low = thump * std::sin(2.0 * kPi * fThump * t / rate) * std::exp(-t / tauThump);
        out[start + i] += static_cast<float>(amplitude * attack * (noise + snap + low));
    }
}
} // namespace

CSound MakeFireBed(const FireBedSpec& spec)
{
    const int rate = spec.rate;
    const size_t frames = static_cast<size_t>(spec.seconds * rate);
    CRandom random(spec.seed);

    // A common source and one per side: the bed is wide but not two
    // unrelated fires.
    std::vector<double> common(frames), sides[2] = {std::vector<double>(frames), std::vector<double>(frames)};
    for (size_t i = 0; i < frames; ++i)
    {
        common[i] = random.Gauss();
        sides[0][i] = random.Gauss();
        sides[1][i] = random.Gauss();
    }

    // The bed is made on a ring: the filters first hear the ring's last
    // second, far longer than they remember, so the first frame follows the
    // last as any frame follows the one before.
    const size_t preroll = std::min(frames, static_cast<size_t>(rate));
    CSound loop;
    loop.rate = rate;
    loop.channels.assign(2, std::vector<float>(frames, 0.0f));
    for (int c = 0; c < 2; ++c)
    {
        CBiquad roarLow = CBiquad::LowPass(rate, 320.0, 0.6);
        CBiquad roarLow2 = CBiquad::LowPass(rate, 320.0, 0.6);
        CBiquad roarHigh = CBiquad::HighPass(rate, 35.0, 0.7);
        CBiquad body = CBiquad::BandPass(rate, 850.0, 0.8);
        CBiquad bodyTop = CBiquad::LowPass(rate, 1600.0, 0.7);
        CBiquad bodyTop2 = CBiquad::LowPass(rate, 1600.0, 0.7);
        CBiquad hiss = CBiquad::HighPass(rate, 3200.0, 0.7);
        CBiquad hissTop = CBiquad::LowPass(rate, 9000.0, 0.7);
        for (size_t n = 0; n < preroll + frames; ++n)
        {
            const size_t i = (n + frames - preroll) % frames;
            const double x = 0.6 * common[i] + 0.8 * sides[c][i];
            const double roar = roarHigh.Process(roarLow2.Process(roarLow.Process(x))) * 2.2;
            const double mid = bodyTop2.Process(bodyTop.Process(body.Process(x))) * 0.45;
            const double high = hissTop.Process(hiss.Process(x)) * spec.hiss;
            if (n >= preroll)
                loop.channels[c][i] = static_cast<float>(roar + mid + high);
        }
    }
    // Envelopes shared by both sides, applied after filtering so that the
    // level changes are slow and the sides move together. The slow level's
    // swells last from a few seconds to half the loop, none of them the
    // loop's own length, which would make its round a beat; held softly
    // within its bound, no single swell or dip is heard above the rest.
    const std::vector<double> swells = LoopingSwells(frames, 2, 12, spec.seed + 1);
    // The flames' puffing, at 1.5 to 4 Hz only: slower parts of it would
    // move the level from one second to the next.
    const std::vector<double> puff = LoopingSwells(frames, static_cast<int>(1.5 * spec.seconds),
                                                   static_cast<int>(4.0 * spec.seconds), spec.seed + 3);
    const std::vector<double> flicker = LoopingWander(frames, rate, 10.0, spec.seed + 4); // small flicker on top
    for (size_t i = 0; i < frames; ++i)
    {
        const double db = spec.swellDb * std::tanh(swells[i] * spec.spreadDb / spec.swellDb);
        const double swell = std::pow(10.0, db / 20.0);
        const double puffing = 1.0 + 0.12 * std::clamp(puff[i], -2.5, 2.5);
        const double flick = 1.0 + 0.04 * std::clamp(flicker[i], -2.5, 2.5);
        const double gain = swell * puffing * flick;
        loop.channels[0][i] *= static_cast<float>(gain);
        loop.channels[1][i] *= static_cast<float>(gain);
    }
    NormaliseLevel(loop, std::pow(10.0, spec.levelDb / 20.0));

    // The fine crackle of the burning wood: small pops at random times, now
    // and then a few within a fifth of a second, each placed left or right
    // and of its own loudness, well below the crack bursts' crackles. A pop
    // that runs over the loop's end goes on at its start.
    const double level = std::pow(10.0, spec.levelDb / 20.0);
    double t = random.Range(0.05, 0.3);
    while (t < spec.seconds)
    {
        int pops = 1;
        if (random.Uniform() < spec.clusterShare)
            pops += 1 + static_cast<int>(random.Uniform() * 3.0);
        double at = t;
        for (int p = 0; p < pops; ++p)
        {
            const double amplitude = level * random.LogRange(spec.crackleLow, spec.crackleHigh);
            const double pan = random.Range(0.15, 0.85);
            std::vector<float> pop(static_cast<size_t>(0.04 * rate), 0.0f);
            AddPop(pop, rate, 0, amplitude, random.Range(0.3, 1.2), random);
            const size_t first = static_cast<size_t>(at * rate);
            for (size_t i = 0; i < pop.size(); ++i)
            {
                const size_t k = (first + i) % frames;
                loop.channels[0][k] += static_cast<float>(pop[i] * std::sqrt(1.0 - pan));
                loop.channels[1][k] += static_cast<float>(pop[i] * std::sqrt(pan));
            }
            at += random.Range(0.015, 0.07);
        }
        t += -std::log(1.0 - random.Uniform()) / spec.cracklesPerSecond;
    }
    return loop;
}

CSound MakeCrackle(const CrackleSpec& spec)
{
    CRandom random(spec.seed);
    CSound sound;
    sound.rate = spec.rate;
    const size_t frames = static_cast<size_t>(spec.seconds * spec.rate);
    sound.channels.assign(1, std::vector<float>(frames, 0.0f));
    std::vector<float>& out = sound.channels[0];

    // The main pop, then a short burst of smaller ones.
    size_t at = static_cast<size_t>(0.004 * spec.rate);
    AddPop(out, spec.rate, at, 1.0, random.Range(0.8, 2.5), random);
    double t = 0.004;
    for (int i = 0; i < spec.followers; ++i)
    {
        t += random.Range(0.012, spec.burstSeconds / std::max(1, spec.followers) * 1.6);
        if (t > spec.burstSeconds)
            break;
        AddPop(out, spec.rate, static_cast<size_t>(t * spec.rate), random.LogRange(0.12, 0.75),
               random.Range(0.3, 1.5), random);
    }
    // A breath of steam behind some of them.
    if (spec.hiss > 0.0)
    {
        CBiquad band = CBiquad::BandPass(spec.rate, random.Range(2500.0, 5000.0), 0.9);
        const double tau = random.Range(0.05, 0.12) * spec.rate;
        for (size_t i = 0; i < frames; ++i)
            out[i] += static_cast<float>(spec.hiss * band.Process(random.Gauss()) * std::exp(-double(i) / tau) *
                                         std::min(1.0, double(i) / (0.01 * spec.rate)));
    }
    NormalisePeak(sound, spec.peak);
    // The last milliseconds fade to exact silence.
    const size_t fade = static_cast<size_t>(0.02 * spec.rate);
    for (size_t i = 0; i < fade && i < frames; ++i)
        out[frames - 1 - i] *= static_cast<float>(double(i) / double(fade));
    return sound;
}
} // namespace SoundContent
