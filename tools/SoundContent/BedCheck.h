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

// Transients of the bed in its top band (2 to 10 kHz), where the roar is
// quiet and a pop stands out: 5 ms windows whose energy passes `multiple`
// times the median of the second around them.
struct Crackle
{
    double peakDb; // the transient's largest window, dB of full scale
    double lengthMs;
    bool broadband; // what it adds to the band lies in both its halves
};
struct FineCrackle
{
    std::vector<Crackle> crackles;
    std::vector<double> onsets; // seconds
    double bandMedianDb = 0.0;  // median window of the top band, dB of full scale
    double PerSecond(double seconds) const { return static_cast<double>(crackles.size()) / seconds; }
    // How closely the onsets keep to one beat of 25 ms to 2 s (their vector
    // strength: 1 for a clock, near 0 for times at random), and its period.
    double Beat(double* pPeriod) const;
};
FineCrackle FindFineCrackle(const Pcm& pcm, double multiple);
// The largest 5 ms window of a sound's top band, dB of full scale.
double TopBandPeakDb(const Pcm& pcm);
// The middle one of the values (0 for none).
double Median(std::vector<double> values);
} // namespace SoundContent
