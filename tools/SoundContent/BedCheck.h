// Measures of the fire bed as a listener meets it, taken from the decoded
// loop: its seam, its spectrum, the spread of its level over the seconds and
// the fine crackle in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SoundContent
{
// Decoded 16-bit PCM, channels interleaved.
struct Pcm
{
    const std::vector<int16_t>& samples;
    int channels;
    int rate;
    size_t Frames() const { return samples.size() / static_cast<size_t>(channels); }
};

// The step from the last frame to the first looks like any other step of the
// bed, and the level just after the seam like the level just before it.
bool SeamIsClean(const Pcm& pcm);
// Share of the bed's energy below 1 kHz.
double LowShare(const Pcm& pcm);

struct LevelSpread
{
    std::vector<double> seconds; // level of each whole second, dB
    double deviation = 0.0;      // of the seconds' levels around their mean, dB
    double furthest = 0.0;       // largest departure of a second from the median, dB
    double standout = 0.0;       // largest departure of a second from its two neighbours, dB
    double period = 0.0;         // lag of the strongest repeat under `shortestPeriod`, seconds (0: none)
    double repeat = 0.0;         // the levels' autocorrelation there
};
// Over `rounds` rounds of the loop played one after another, so that what
// comes back at the seam counts as well.
LevelSpread MeasureLevelSpread(const Pcm& pcm, int rounds, double shortestPeriod);

// Transients of the bed above its top band (2 kHz up), where the roar is
// quiet and a pop stands out: 5 ms windows whose energy passes `multiple`
// times the median of the windows around them.
struct Crackle
{
    double peakDb; // the transient's largest window, dB of full scale
    double lengthMs;
    bool broadband; // it stands out in the lower and the upper half of the band
};
struct FineCrackle
{
    std::vector<Crackle> crackles;
    std::vector<double> onsets; // seconds
    double bandMedianDb = 0.0;  // median window of the top band, dB of full scale
    double PerSecond(double seconds) const { return static_cast<double>(crackles.size()) / seconds; }
    // Deviation of the gaps between onsets over their mean: 0 for a clock,
    // about 1 for times that come at random.
    double GapVariation() const;
};
FineCrackle FindFineCrackle(const Pcm& pcm, double multiple);
// The largest 5 ms window of a sound's top band, dB of full scale.
double TopBandPeakDb(const Pcm& pcm);
// The middle one of the values (0 for none).
double Median(std::vector<double> values);
} // namespace SoundContent
