// What the renderer as built plays in a whole testing run, measured in the
// run's audio capture: the fire loop rising over the first seconds with
// crackles on top, and the playlist's music at its volume with the sounds
// switched off.
//
// A testing run draws its frames as fast as it can, each 0.04 s of scene
// time; the capture runs in real time. The run's own length in the capture
// (the loop plays from the first frame to the release of the sound device)
// gives the real time of a frame.
//
// Disabled: the verdicts read scene time from real time through one frame
// length for the whole run, and take the capture as gapless; on a loaded
// machine the frame pace changes within a run (the fade then ends early in
// real time) and the audio thread, starved, leaves gaps in the music.
#include "../Sound/SoundTestUtil.h"
#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{
// The renderer's settings key, below the maker key.
const char* const kProduct = "Torvella 3D Screensaver";
const double kRate = 48000.0;
const double kSceneSecondsPerFrame = 0.04;
// The fire loop's length: its rounds in the capture are equal to the sample.
const double kFireLoopSeconds = 10.0;

using RendererProgram::CScopedMakerValue;
using RendererProgram::ReadFile;
using RendererProgram::RendererPath;

// A whole testing run of so many scene seconds in a folder of its own; its
// capture and its log.
struct RunResult
{
    std::vector<float> samples;
    std::string log;
};
RunResult RunRenderer(const char* pszFolder, int nSceneSeconds)
{
    const std::string folder = TestEnv::RunPath(pszFolder);
    CreateDirectoryA(folder.c_str(), nullptr);
    // Opening the sound device starts the capture anew; without one the last
    // run's capture must not count.
    DeleteFileA(TestEnv::AudioCaptureFile().c_str());
    HKEY hKey = nullptr;
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Zorvane", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr);
    RegSetValueExA(hKey, "LogsRootDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RunResult result;
    {
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1," + std::to_string(nSceneSeconds) + ",1", folder);
        EXPECT_TRUE(run.IsStarted());
        DWORD dwExitCode = 0xFFFFFFFF;
        EXPECT_TRUE(run.WaitForExit(240000, &dwExitCode)) << "the run did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    RegDeleteValueA(hKey, "LogsRootDir");
    RegCloseKey(hKey);
    result.samples = TestEnv::ReadAudioCapture();
    result.log = ReadFile(folder + "\\Torvella.log");
    return result;
}

// RMS of both channels in windows of the given length.
std::vector<double> Envelope(const std::vector<float>& samples, size_t nWindow)
{
    std::vector<double> envelope;
    const size_t nFrames = samples.size() / 2;
    for (size_t start = 0; start + nWindow <= nFrames; start += nWindow)
    {
        double sum = 0.0;
        for (size_t i = start * 2; i < (start + nWindow) * 2; ++i)
            sum += static_cast<double>(samples[i]) * samples[i];
        envelope.push_back(std::sqrt(sum / (2.0 * nWindow)));
    }
    return envelope;
}

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// The first and one past the last window above the level.
void LoudSpan(const std::vector<double>& envelope, double fLevel, size_t* pFirst, size_t* pEnd)
{
    *pFirst = envelope.size();
    *pEnd = 0;
    for (size_t i = 0; i < envelope.size(); ++i)
        if (envelope[i] > fLevel)
        {
            *pFirst = std::min(*pFirst, i);
            *pEnd = i + 1;
        }
}

// The fire loop comes up over the first 75 frames, linearly in volume
// percent (the device's decibel scale makes the amplitude follow the 2.5th
// power of the percent), and crackles stand out of it now and then, never
// more than the first channel's longest wait apart.
TEST(RendererSound, DISABLED_FireLoopRisesOverTheFirstSecondsAndCracklesComeAtTheirIntervals)
{
    const CScopedMakerValue music("DisableMusic", "2: 1", kProduct);
    const int nSceneSeconds = 60;
    const RunResult run = RunRenderer("sounds", nSceneSeconds);
    EXPECT_NE(run.log.find(" SetDistanceFactor: "), std::string::npos) << run.log;
    ASSERT_GT(run.samples.size(), 2 * 48000u) << "nothing was captured";

    const size_t nWindow = 960; // 20 ms
    const std::vector<double> envelope = Envelope(run.samples, nWindow);
    size_t nFirst = 0, nEnd = 0;
    LoudSpan(envelope, 1e-4, &nFirst, &nEnd);
    ASSERT_LT(nFirst, nEnd) << "the run was silent";
    const double fWindowSeconds = nWindow / kRate;
    const double fFrameSeconds = (nEnd - nFirst) * fWindowSeconds / (nSceneSeconds / kSceneSecondsPerFrame);
    const double fFadeSeconds = 3.0 / kSceneSecondsPerFrame * fFrameSeconds;
    const size_t nFadeWindows = static_cast<size_t>(fFadeSeconds / fWindowSeconds);
    ASSERT_GT(nEnd - nFirst, 4 * nFadeWindows);

    // The full level: the median of the windows after the fade.
    const std::vector<double> after(envelope.begin() + nFirst + 2 * nFadeWindows, envelope.begin() + nEnd);
    const double fFull = Median(after);
    ASSERT_GT(fFull, 1e-3);
    // The percent each quarter of the fade reached, from the median level of
    // a tenth of the fade around it.
    auto percentAt = [&](double fPart) {
        const size_t nCentre = nFirst + static_cast<size_t>(fPart * nFadeWindows);
        const size_t nHalf = std::max<size_t>(1, nFadeWindows / 20);
        const std::vector<double> around(envelope.begin() + nCentre - std::min(nCentre, nHalf),
                                         envelope.begin() + nCentre + nHalf);
        return std::pow(Median(around) / fFull, 0.4);
    };
    for (double fPart : {0.25, 0.5, 0.75})
        EXPECT_NEAR(percentAt(fPart), fPart, 0.2) << "at " << fPart << " of the fade (" << fFadeSeconds << " s)";
    EXPECT_NEAR(percentAt(1.5), 1.0, 0.15);

    // Crackles: the fire loop repeats sample for sample every 10 s, so what
    // differs from both the loop's last and next round is a crackle (one
    // that only differs from a neighbouring round is that round's crackle).
    // A new crackle only after a quiet stretch; only where both rounds lie
    // inside the full-level part of the run.
    const size_t nLoopWindows = static_cast<size_t>(kFireLoopSeconds / fWindowSeconds);
    // RMS of the difference between window w and the same window a round
    // later or earlier.
    auto differenceFromRound = [&](size_t w, size_t nOther) {
        const float* pThis = run.samples.data() + w * nWindow * 2;
        const float* pOther = run.samples.data() + nOther * nWindow * 2;
        double sum = 0.0;
        for (size_t i = 0; i < nWindow * 2; ++i)
            sum += (static_cast<double>(pThis[i]) - pOther[i]) * (static_cast<double>(pThis[i]) - pOther[i]);
        return std::sqrt(sum / (2.0 * nWindow));
    };
    std::vector<double> onsets;
    const double fFrameScale = kSceneSecondsPerFrame / fFrameSeconds; // scene seconds per real second
    const size_t nFrom = nFirst + 2 * nFadeWindows + nLoopWindows;
    const size_t nTo = nEnd > nLoopWindows + 1 ? nEnd - nLoopWindows - 1 : 0;
    ASSERT_LT(nFrom + nLoopWindows, nTo) << "the run is too short to compare rounds of the loop";
    for (size_t i = nFrom, nQuietUntil = 0; i < nTo; ++i)
        if (std::min(differenceFromRound(i, i - nLoopWindows), differenceFromRound(i, i + nLoopWindows)) > 0.1 * fFull)
        {
            if (i >= nQuietUntil)
                onsets.push_back((i - nFirst) * fWindowSeconds * fFrameScale);
            nQuietUntil = i + static_cast<size_t>(0.4 / fWindowSeconds);
        }
    const double fMeasured = (nTo - nFrom) * fWindowSeconds * fFrameScale;
    ASSERT_GE(onsets.size(), 2u) << "no crackles in " << fMeasured << " scene seconds";
    // Channel 1 alone bursts at least every 5 s; all three together at most
    // every 3, 4 and 5 s.
    EXPECT_GE(onsets.size(), static_cast<size_t>(fMeasured / 5.0 * 0.7));
    EXPECT_LE(onsets.size(), static_cast<size_t>(fMeasured * (1 / 3.0 + 1 / 4.0 + 1 / 5.0) * 1.3) + 2);
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_LT(onsets[i] - onsets[i - 1], 5.0 * 1.4) << "no crackle between " << onsets[i - 1] << " and "
                                                          << onsets[i] << " scene seconds";
}

// With the sounds off and a playlist, only the music plays: a pure tone at
// its volume (the device's decibel scale: 50 % is -15 dB).
TEST(RendererSound, DISABLED_WithSoundsOffThePlaylistMusicAloneRisesToItsVolume)
{
    const std::string tone = TestEnv::RunPath("tone.wav");
    SoundTest::WriteToneWav(tone, 44100, 1000.0, 60.0, 0.4);
    const CScopedMakerValue sounds("DisableSound", "2: 1", kProduct);
    const CScopedMakerValue use("UsePlaylist", "2: 1", kProduct);
    const CScopedMakerValue volume("MusicVolumePercentage", "2: 50", kProduct);
    const CScopedMakerValue playlist("PlayList", tone + "\n", kProduct);
    const RunResult run = RunRenderer("music", 20);
    EXPECT_EQ(run.log.find("Loading sound"), std::string::npos) << "sounds were loaded";

    const size_t nWindow = 4800; // 100 ms
    const std::vector<double> envelope = Envelope(run.samples, nWindow);
    size_t nFirst = 0, nEnd = 0;
    LoudSpan(envelope, 1e-4, &nFirst, &nEnd);
    ASSERT_LT(nFirst + 10, nEnd) << "no music was captured";
    const std::vector<double> loud(envelope.begin() + nFirst, envelope.begin() + nEnd);
    const double fLevel = *std::max_element(loud.begin(), loud.end());
    const double fExpected = 0.4 / std::sqrt(2.0) * std::pow(10.0, -15.05 / 20.0);
    EXPECT_GT(fLevel, fExpected * 0.7);
    EXPECT_LT(fLevel, fExpected * 1.4);
    // Nothing else in it: the tone's pitch, and peaks no higher than a sine's.
    for (size_t w = nFirst; w + 1 < nEnd; ++w)
    {
        if (envelope[w] < fLevel * 0.5)
            continue;
        EXPECT_NEAR(SoundTest::Frequency(run.samples, w * nWindow, nWindow), 1000.0, 30.0) << "window " << w;
        float fPeak = 0.0f;
        for (size_t i = w * nWindow * 2; i < (w + 1) * nWindow * 2; ++i)
            fPeak = std::max(fPeak, std::fabs(run.samples[i]));
        EXPECT_LT(fPeak, envelope[w] * 1.6) << "window " << w;
    }
}
} // namespace
