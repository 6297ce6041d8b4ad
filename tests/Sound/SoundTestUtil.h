// Shared helpers of the sound tests: fixture files and measuring the capture.
#pragma once

#include <string>
#include <vector>

namespace SoundTest
{
// A Windows path of one of the generated music fixtures.
std::string TrackPath(const char* name);
// A mono 16-bit wave file of a sine tone.
void WriteToneWav(const std::string& path, int rate, double hz, double seconds, double amplitude = 0.4);

// One stretch of sound in the capture (stereo 48 kHz), silence of more than
// gapMs splitting stretches.
struct Segment
{
    size_t start = 0; // frame
    size_t frames = 0;
    double Seconds() const { return frames / 48000.0; }
};
std::vector<Segment> FindSegments(const std::vector<float>& samples, double gapMs = 10.0, float threshold = 1e-3f);
// Seconds of sound in all.
double LoudSeconds(const std::vector<float>& samples);
double Rms(const std::vector<float>& samples, size_t firstFrame, size_t frames, int channel);
// Zero crossings of the left channel over the frames, as a frequency.
double Frequency(const std::vector<float>& samples, size_t firstFrame, size_t frames);
} // namespace SoundTest
