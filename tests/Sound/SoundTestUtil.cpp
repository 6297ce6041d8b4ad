#include "SoundTestUtil.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdint>

namespace SoundTest
{
std::string TrackPath(const char* name)
{
    std::string path = std::string("Z:") + TORVELLA_TEST_TRACKS + "/" + name;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

void WriteToneWav(const std::string& path, int rate, double hz, double seconds, double amplitude)
{
    const uint32_t frames = static_cast<uint32_t>(rate * seconds);
    FILE* f = std::fopen(path.c_str(), "wb");
    const uint32_t dataBytes = frames * 2, riff = 36 + dataBytes, fmtSize = 16;
    std::fwrite("RIFF", 1, 4, f);
    std::fwrite(&riff, 4, 1, f);
    std::fwrite("WAVEfmt ", 1, 8, f);
    std::fwrite(&fmtSize, 4, 1, f);
    WAVEFORMATEX wf = {};
    wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.nChannels = 1;
    wf.nSamplesPerSec = static_cast<DWORD>(rate);
    wf.wBitsPerSample = 16;
    wf.nBlockAlign = 2;
    wf.nAvgBytesPerSec = static_cast<DWORD>(rate) * 2;
    std::fwrite(&wf, 16, 1, f);
    std::fwrite("data", 1, 4, f);
    std::fwrite(&dataBytes, 4, 1, f);
    for (uint32_t i = 0; i < frames; ++i)
    {
        int16_t v = static_cast<int16_t>(32767.0 * amplitude * std::sin(2.0 * 3.14159265358979 * hz * i / rate));
        std::fwrite(&v, 2, 1, f);
    }
    std::fclose(f);
}

std::vector<Segment> FindSegments(const std::vector<float>& s, double gapMs, float threshold)
{
    std::vector<Segment> segments;
    const size_t n = s.size() / 2, gap = static_cast<size_t>(gapMs * 48.0);
    size_t i = 0;
    while (i < n)
    {
        while (i < n && std::fabs(s[2 * i]) < threshold && std::fabs(s[2 * i + 1]) < threshold)
            ++i;
        if (i >= n)
            break;
        Segment seg;
        seg.start = i;
        size_t last = i;
        while (i < n && i - last <= gap)
        {
            if (std::fabs(s[2 * i]) >= threshold || std::fabs(s[2 * i + 1]) >= threshold)
                last = i;
            ++i;
        }
        seg.frames = last - seg.start + 1;
        segments.push_back(seg);
    }
    return segments;
}

double LoudSeconds(const std::vector<float>& samples)
{
    double total = 0.0;
    for (const Segment& s : FindSegments(samples))
        total += s.Seconds();
    return total;
}

double Rms(const std::vector<float>& s, size_t first, size_t frames, int channel)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = first; i < first + frames && 2 * i + 1 < s.size(); ++i, ++n)
        sum += double(s[2 * i + channel]) * s[2 * i + channel];
    return n ? std::sqrt(sum / n) : 0.0;
}

double Frequency(const std::vector<float>& s, size_t first, size_t frames)
{
    size_t crossings = 0;
    for (size_t i = first + 1; i < first + frames && 2 * i < s.size(); ++i)
        if ((s[2 * i - 2] < 0.0f) != (s[2 * i] < 0.0f))
            ++crossings;
    return crossings / 2.0 / (frames / 48000.0);
}
} // namespace SoundTest
