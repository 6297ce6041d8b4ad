// What the renderer as built plays in a whole testing run, measured in the
// run's audio capture: the fire loop rising over the first seconds, crackles
// in time with the crack bursts and heard from the side of the picture their
// logs are on, and the playlist's music at its volume with the sounds
// switched off.
//
// A testing run draws its frames as fast as it can, each 0.04 s of scene
// time, while the capture runs in real time; the run's timeline (RunTimeline)
// gives every capture frame its frame of the run, so the verdicts hold at any
// frame rate. The fire loop repeats sample for sample every round, so what a
// round of the capture adds to the same part of a later round at full level
// is exactly what was played on top (a crackle), and the ratio of the two is
// exactly the loop's gain.
#include "../Sound/SoundTestUtil.h"
#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"
#include "Hearth/RendererProgram.h"
#include "RunTimeline.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The renderer's settings key, below the maker key.
const char* const kProduct = "Torvella 3D Screensaver";
const double kRate = RunTimeline::kCaptureRate;
const double kSceneSecondsPerFrame = 0.04;
const double kFadeSeconds = 3.0;
// Below this a difference between rounds is the mixer's rounding.
const float kSilentDifference = 1e-4f;

using RendererProgram::CScopedMakerValue;
using RendererProgram::ReadFile;
using RendererProgram::RendererPath;
using RunTimeline::Burst;

// A whole testing run of so many scene seconds in a folder of its own: its
// capture, its log and its timeline.
struct RunResult
{
    std::vector<float> samples;
    std::string log;
    std::string timeline;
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
        // Only so that a hung run cannot hang the test: a loaded machine
        // draws a frame in a few tenths of a second.
        EXPECT_TRUE(run.WaitForExit(480000, &dwExitCode)) << "the run did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    RegDeleteValueA(hKey, "LogsRootDir");
    RegCloseKey(hKey);
    result.samples = TestEnv::ReadAudioCapture();
    result.log = ReadFile(folder + "\\Torvella.log");
    result.timeline = ReadFile(folder + "\\TorvellaSoundTimeline.txt");
    return result;
}

double SumOfSquares(const std::vector<float>& samples, long long nFirst, long long nFrames, int nChannel)
{
    double sum = 0.0;
    for (long long i = nFirst; i < nFirst + nFrames; ++i)
        sum += static_cast<double>(samples[2 * i + nChannel]) * samples[2 * i + nChannel];
    return sum;
}

// What a span adds to the same span of another round, per channel.
double DifferenceSquares(const std::vector<float>& samples, long long nFirst, long long nFrames, long long nOffset,
                         int nChannel)
{
    double sum = 0.0;
    for (long long i = nFirst; i < nFirst + nFrames; ++i)
    {
        const double d = static_cast<double>(samples[2 * i + nChannel]) - samples[2 * (i + nOffset) + nChannel];
        sum += d * d;
    }
    return sum;
}

// The first capture frame from nFirst on that differs from the other round.
long long FirstDifference(const std::vector<float>& samples, long long nFirst, long long nEnd, long long nOffset)
{
    for (long long i = nFirst; i < nEnd; ++i)
        for (int c = 0; c < 2; ++c)
            if (std::fabs(samples[2 * i + c] - samples[2 * (i + nOffset) + c]) > kSilentDifference)
                return i;
    return -1;
}

// The effects' percent the fade gives a frame: linear over the first three
// seconds of the application clock, in whole percent, then scaled to the
// sounds' volume setting, in whole percent again (at 100 % this loses one
// percent now and then: 59 % is 0.59f * 100, 58.999996).
int FadePercent(double fSceneTime, int nSetting)
{
    int nFade = 100;
    if (fSceneTime < kFadeSeconds)
        nFade = static_cast<int>(static_cast<float>(fSceneTime / kFadeSeconds) * 100.0f);
    return static_cast<int>(static_cast<float>(nFade) / 100.0f * static_cast<float>(nSetting));
}

// One run of the hearth with its sounds at full volume and no music, shared
// by the tests of what it played.
class RendererSoundRun : public ::testing::Test
{
protected:
    // Long enough for every channel to burst at least twice.
    static const int kSceneSeconds = 30;
    static const int kSoundsVolume = 100;
    // The capture runs in real time and the scene as fast as the machine
    // draws it, so a fast machine hears a short run with its crackles close
    // together. The run is made longer until the loop has played at full
    // level for this many rounds, so that every span of the fade has rounds
    // without crackles to compare with.
    static constexpr int kFullRounds = 4;
    static constexpr int kLongestSceneSeconds = 960;

    static void SetUpTestSuite()
    {
        const CScopedMakerValue music("DisableMusic", "2: 1", kProduct);
        const CScopedMakerValue volume("SoundsVolumePercentage", "2: " + std::to_string(kSoundsVolume), kProduct);
        for (int nSeconds = kSceneSeconds;;)
        {
            delete s_pRun;
            s_pRun = new RunResult(RunRenderer(("sounds" + std::to_string(nSeconds)).c_str(), nSeconds));
            s_nDropoutFrames = RunTimeline::RemoveDropouts(s_pRun->samples);
            double fRounds = 0.0;
            if (!NeedsALongerRun(&fRounds) || nSeconds >= kLongestSceneSeconds)
                break;
            // The rounds at full level grow with the run's length: one run
            // long enough for a round more than needed, by what this one
            // played, instead of doubling through runs that are sure to be
            // short when the loop is long.
            int nNext = 2 * nSeconds;
            if (fRounds > 0.25)
                nNext = std::max(nNext, static_cast<int>(std::ceil(nSeconds * (kFullRounds + 1) / fRounds)));
            std::printf("%d scene seconds played the loop at full level for %.2f rounds (%d needed), or left a "
                        "frame of the fade no round without a crackle: a run of %d\n",
                        nSeconds, fRounds, kFullRounds, std::min(nNext, kLongestSceneSeconds));
            nSeconds = std::min(nNext, kLongestSceneSeconds);
        }
    }
    // The part of fade frame k's sound that is measured, in capture frames;
    // false when the frame is too short to measure. The start of a frame's
    // sound holds its own percent; a frame that a loaded machine held for long
    // is measured over its first 0.1 s, which rounds without a crackle can
    // match where a stretch of half a second may find none.
    static bool FadeSpan(const RunTimeline::Timeline& timeline, const RunTimeline::CAlignment& alignment, size_t k,
                         long long* pFirst, long long* pFrames)
    {
        const long long nMargin = static_cast<long long>(0.002 * kRate);
        *pFirst = alignment.ToCapture(timeline.frames[k].fClock) + nMargin;
        const long long nFrames = alignment.ToCapture(timeline.frames[k + 1].fClock) - *pFirst;
        *pFrames = std::min(nFrames, static_cast<long long>(0.1 * kRate));
        return nFrames >= static_cast<long long>(0.005 * kRate);
    }
    // Whether the run played the loop at full level for less than
    // kFullRounds rounds, or left a frame of the fade no round without a
    // crackle to compare with; on a fast machine the crackles come close
    // together in real time, and a longer run holds more rounds to choose
    // from. A run that cannot be placed at all needs none (the tests say why).
    static bool NeedsALongerRun(double* pRounds)
    {
        RunTimeline::Timeline timeline;
        std::string error;
        if (!RunTimeline::Parse(s_pRun->timeline, &timeline, &error))
            return false;
        const RunTimeline::CAlignment alignment(timeline, s_pRun->samples);
        if (alignment.FullTo() <= 0)
            return false;
        const long long nRounds = alignment.RoundFrames() > 0 && alignment.FullTo() > alignment.FullFrom()
                                      ? (alignment.FullTo() - alignment.FullFrom()) / alignment.RoundFrames()
                                      : 0;
        if (alignment.RoundFrames() > 0 && alignment.FullTo() > alignment.FullFrom())
            *pRounds = static_cast<double>(alignment.FullTo() - alignment.FullFrom()) / alignment.RoundFrames();
        // Less than a round at full level is the one fault a longer run mends.
        if (!alignment.IsValid(&error) && nRounds > 0)
            return false;
        if (nRounds < kFullRounds)
            return true;
        for (size_t k = 0; k + 1 < timeline.frames.size() && timeline.frames[k].fSceneTime <= kFadeSeconds + 1.0; ++k)
        {
            long long nFirst = 0, nFrames = 0;
            if (FadeSpan(timeline, alignment, k, &nFirst, &nFrames) && alignment.CleanRound(nFirst, nFrames) == 0)
                return true;
        }
        return false;
    }
    static void TearDownTestSuite()
    {
        delete s_pRun;
        s_pRun = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pRun, nullptr);
        ASSERT_GT(s_pRun->samples.size(), 2 * 48000u) << "nothing was captured";
        std::string error;
        ASSERT_TRUE(RunTimeline::Parse(s_pRun->timeline, &m_Timeline, &error)) << error << "\n" << s_pRun->timeline;
        m_pAlignment.reset(new RunTimeline::CAlignment(m_Timeline, s_pRun->samples));
        ASSERT_TRUE(m_pAlignment->IsValid(&error)) << error;
        if (s_nDropoutFrames > 0)
            std::printf("taken out of the capture: %zu frames of silence the sound system inserted\n",
                        s_nDropoutFrames);
    }

    const std::vector<float>& Samples() const { return s_pRun->samples; }

    // A burst's crackle is heard by itself when nothing else plays over its
    // start: no other crackle within half a second before it, or so soon
    // after it.
    bool HeardAlone(const Burst& burst, double fAfter) const
    {
        for (const Burst& other : m_Timeline.bursts)
            if (&other != &burst && other.fClock > burst.fClock - 0.5 && other.fClock < burst.fClock + fAfter)
                return false;
        return true;
    }

    static RunResult* s_pRun;
    static size_t s_nDropoutFrames;
    RunTimeline::Timeline m_Timeline;
    std::unique_ptr<RunTimeline::CAlignment> m_pAlignment;
};
RunResult* RendererSoundRun::s_pRun = nullptr;
size_t RendererSoundRun::s_nDropoutFrames = 0;

// Frame by frame, the loop's gain against the same part of a round at full
// level gives the percent it was played at (the device's decibel scale: the
// amplitude is the percent to the power 2.5). A frame sets its volume before
// its clock is read and the next frame after it, so each frame's sound holds
// its own percent and, towards its end, may hold the next one's.
TEST_F(RendererSoundRun, FireLoopRisesLinearlyOverTheFirstThreeSeconds)
{
    EXPECT_NE(s_pRun->log.find(" SetDistanceFactor: "), std::string::npos) << s_pRun->log;
    const std::vector<float>& samples = Samples();
    const RunTimeline::CAlignment& alignment = *m_pAlignment;
    int nMeasured = 0, nSilent = 0;
    for (size_t k = 0; k + 1 < m_Timeline.frames.size(); ++k)
    {
        const RunTimeline::Frame& frame = m_Timeline.frames[k];
        if (frame.fSceneTime > kFadeSeconds + 1.0)
            break;
        long long nFirst = 0, nMeasure = 0;
        if (!FadeSpan(m_Timeline, alignment, k, &nFirst, &nMeasure))
            continue;
        const long long nRound = alignment.CleanRound(nFirst, nMeasure);
        ASSERT_NE(nRound, 0) << "no round of the loop to compare frame " << k << " with";
        const double fFull = SumOfSquares(samples, nFirst + nRound, nMeasure, 0) +
                             SumOfSquares(samples, nFirst + nRound, nMeasure, 1);
        ASSERT_GT(fFull, 0.0);
        const double fGain = std::sqrt((SumOfSquares(samples, nFirst, nMeasure, 0) +
                                        SumOfSquares(samples, nFirst, nMeasure, 1)) /
                                       fFull);
        const double fPercent = 100.0 * std::pow(fGain, 0.4);
        const int nThis = FadePercent(frame.fSceneTime, kSoundsVolume);
        const int nNext = FadePercent(m_Timeline.frames[k + 1].fSceneTime, kSoundsVolume);
        EXPECT_GE(fPercent, nThis - 1.0) << "frame " << k << " at " << frame.fSceneTime << " s";
        EXPECT_LE(fPercent, nNext + 1.0) << "frame " << k << " at " << frame.fSceneTime << " s";
        ++nMeasured;
        nSilent += fGain == 0.0;
    }
    // Frames of any length: a fast run's are short, but never that short.
    EXPECT_GE(nMeasured, 80);
    // At 1 % the device is silent: the loop is heard from the second frame.
    EXPECT_LE(nSilent, 1) << "the loop did not start at once";
}

// Every crackle starts where the mixer was when its burst played it, and
// nothing else sounds over the loop; the bursts of each channel come at its
// intervals (shipped: channel 1 every 3 to 5 s, channel 2 every 4 to 7 s,
// channel 3 every 5 to 10 s of scene time, each measured from its last burst
// and due in the first frame past it).
TEST_F(RendererSoundRun, EveryBurstIsHeardAtItsFrameAndTheChannelsKeepTheirIntervals)
{
    const std::vector<float>& samples = Samples();
    const RunTimeline::CAlignment& alignment = *m_pAlignment;
    // The clock counts the loop's samples, which are fewer than the capture's.
    const long long nSlack = static_cast<long long>(0.001 * kRate);
    const long long nBefore = static_cast<long long>(0.03 * kRate);
    const long long nCrackle = static_cast<long long>(0.3 * kRate);
    int nHeard = 0;
    std::map<int, std::vector<double>> times;
    for (const Burst& burst : m_Timeline.bursts)
    {
        times[burst.nChannel].push_back(burst.fSceneTime);
        // Started between the two readings of the clock.
        const long long nEarliest = alignment.ToCapture(burst.fFrameClock) - nSlack;
        const long long nLatest = alignment.ToCapture(burst.fClock) + nSlack;
        const long long nFrom = nEarliest - nBefore;
        if (nFrom < alignment.FullFrom() || !HeardAlone(burst, 0.0))
            continue;
        const long long nRound = alignment.CleanRound(nFrom, nLatest + nCrackle - nFrom);
        if (nRound == 0)
            continue;
        const long long nOnset = FirstDifference(samples, nFrom, nLatest + nCrackle, nRound);
        EXPECT_NE(nOnset, -1) << burst.crackle << " of the burst at " << burst.fSceneTime << " s was not heard";
        if (nOnset == -1)
            continue;
        EXPECT_GE(nOnset, nEarliest) << burst.crackle << " of the burst at " << burst.fSceneTime << " s came "
                                     << (nEarliest - nOnset) / kRate << " s early";
        EXPECT_LE(nOnset, nLatest) << burst.crackle << " of the burst at " << burst.fSceneTime << " s came "
                                   << (nOnset - nLatest) / kRate << " s late";
        ++nHeard;
    }
    EXPECT_GE(nHeard, 8) << "too few bursts heard alone to check";

    // Nothing sounds but the loop and the crackles: every part of the run
    // that differs from a round without crackles lies within a crackle.
    const long long nWindow = static_cast<long long>(0.01 * kRate);
    for (long long w = alignment.FullFrom(); w + nWindow <= alignment.FullTo(); w += nWindow)
    {
        if (alignment.CrackleSounds(w, nWindow))
            continue;
        const long long nRound = alignment.CleanRound(w, nWindow);
        if (nRound == 0)
            continue;
        const double fDifference = std::sqrt(
            (DifferenceSquares(samples, w, nWindow, nRound, 0) + DifferenceSquares(samples, w, nWindow, nRound, 1)) /
            (2.0 * nWindow));
        const int nFrame = alignment.FrameAt(w);
        EXPECT_LT(fDifference, kSilentDifference)
            << "something sounds at " << m_Timeline.frames[std::max(nFrame, 0)].fSceneTime << " s of scene time";
    }

    const double ranges[3][2] = {{3.0, 5.0}, {4.0, 7.0}, {5.0, 10.0}};
    for (int nChannel = 1; nChannel <= 3; ++nChannel)
    {
        const std::vector<double>& channel = times[nChannel];
        ASSERT_GE(channel.size(), 2u) << "channel " << nChannel;
        const double fMin = ranges[nChannel - 1][0];
        const double fMax = ranges[nChannel - 1][1] + kSceneSecondsPerFrame + 1e-3;
        EXPECT_GE(channel[0], fMin) << "channel " << nChannel << "'s first burst";
        EXPECT_LE(channel[0], fMax) << "channel " << nChannel << "'s first burst";
        for (size_t i = 1; i < channel.size(); ++i)
        {
            EXPECT_GE(channel[i] - channel[i - 1], fMin) << "channel " << nChannel << " at " << channel[i] << " s";
            EXPECT_LE(channel[i] - channel[i - 1], fMax) << "channel " << nChannel << " at " << channel[i] << " s";
        }
    }
}

// Each crackle is heard from where its place is on the logs: DirectSound is
// told the place and the camera as the picture shows them, and of a crackle
// heard alone the channel on the place's side of the picture is the louder,
// the more so the further out the place is. The picture is narrow (a place at
// its edge is under 8 degrees off the centre), so the differences are small.
TEST_F(RendererSoundRun, CracklesAreLouderOnTheSideOfThePictureTheirPlaceIsOn)
{
    const std::vector<float>& samples = Samples();
    const RunTimeline::CAlignment& alignment = *m_pAlignment;
    struct Heard
    {
        const Burst* pBurst;
        double fBalance; // decibels, left over right
    };
    std::vector<Heard> heard;
    for (const Burst& burst : m_Timeline.bursts)
    {
        // The side DirectSound hears it from: its axes are left-handed, so
        // the listener's right is its top across its front.
        const RunTimeline::Vector& f = burst.front;
        const RunTimeline::Vector& t = burst.top;
        const RunTimeline::Vector right = {t.y * f.z - t.z * f.y, t.z * f.x - t.x * f.z, t.x * f.y - t.y * f.x};
        const RunTimeline::Vector v = {burst.sound.x - burst.listener.x, burst.sound.y - burst.listener.y,
                                       burst.sound.z - burst.listener.z};
        const double fAcross = v.x * right.x + v.y * right.y + v.z * right.z;
        const double fAhead = v.x * f.x + v.y * f.y + v.z * f.z;
        const double fHeardAzimuth = std::atan2(fAcross, fAhead) * 180.0 / 3.14159265358979;
        EXPECT_NEAR(fHeardAzimuth, burst.fAzimuth, 0.05) << burst.place << " at " << burst.fSceneTime << " s";

        const long long nOnset = alignment.ToCapture(burst.fClock);
        const long long nFrames = static_cast<long long>(0.1 * kRate);
        if (nOnset < alignment.FullFrom() || !HeardAlone(burst, 0.1))
            continue;
        const long long nRound = alignment.CleanRound(nOnset, nFrames);
        if (nRound == 0)
            continue;
        const double fLeft = DifferenceSquares(samples, nOnset, nFrames, nRound, 0);
        const double fRight = DifferenceSquares(samples, nOnset, nFrames, nRound, 1);
        ASSERT_GT(fLeft, 0.0) << burst.place << " at " << burst.fSceneTime << " s was not heard";
        ASSERT_GT(fRight, 0.0) << burst.place << " at " << burst.fSceneTime << " s was not heard";
        heard.push_back({&burst, 10.0 * std::log10(fLeft / fRight)});
    }
    int nLeft = 0, nRight = 0;
    for (const Heard& h : heard)
    {
        const double fAzimuth = h.pBurst->fAzimuth;
        std::printf("%s at %.2f s: %+.2f degrees, left %+.3f dB over right\n", h.pBurst->place.c_str(),
                    h.pBurst->fSceneTime, fAzimuth, h.fBalance);
        if (fAzimuth < -0.5)
        {
            ++nLeft;
            EXPECT_GT(h.fBalance, 0.0) << h.pBurst->place << " left of the centre at " << h.pBurst->fSceneTime << " s";
        }
        else if (fAzimuth > 0.5)
        {
            ++nRight;
            EXPECT_LT(h.fBalance, 0.0) << h.pBurst->place << " right of the centre at " << h.pBurst->fSceneTime
                                       << " s";
        }
        for (const Heard& other : heard)
            EXPECT_TRUE(other.pBurst->fAzimuth <= fAzimuth + 0.5 || h.fBalance > other.fBalance)
                << h.pBurst->place << " is left of " << other.pBurst->place << " but heard less on the left";
    }
    EXPECT_GE(nLeft, 2) << "crackles heard alone from places left of the centre";
    EXPECT_GE(nRight, 2) << "crackles heard alone from places right of the centre";
}

// With the sounds off and a playlist, only the music plays: a pure tone at
// its volume (the device's decibel scale: 50 % is -15 dB), rising to it. A
// music stream starved on a loaded machine leaves gaps of silence and skips;
// what is heard between the gaps is measured.
TEST(RendererSound, WithSoundsOffThePlaylistMusicAloneRisesToItsVolume)
{
    const std::string tone = TestEnv::RunPath("tone.wav");
    SoundTest::WriteToneWav(tone, 44100, 1000.0, 60.0, 0.4);
    const CScopedMakerValue sounds("DisableSound", "2: 1", kProduct);
    const CScopedMakerValue use("UsePlaylist", "2: 1", kProduct);
    const CScopedMakerValue volume("MusicVolumePercentage", "2: 50", kProduct);
    const CScopedMakerValue playlist("PlayList", tone + "\n", kProduct);
    const RunResult run = RunRenderer("music", 8);
    EXPECT_EQ(run.log.find("Loading sound"), std::string::npos) << "sounds were loaded";
    const std::vector<float>& samples = run.samples;

    // Windows of 100 ms, and those without a gap: every period of the tone
    // in them about as loud as the whole.
    const long long nWindow = 4800, nPart = 48;
    auto rms = [&samples](long long nFirst, long long nFrames) {
        return std::sqrt((SumOfSquares(samples, nFirst, nFrames, 0) + SumOfSquares(samples, nFirst, nFrames, 1)) /
                         (2.0 * nFrames));
    };
    std::vector<double> envelope;
    std::vector<bool> whole;
    for (long long w = 0; (w + 1) * nWindow <= static_cast<long long>(samples.size() / 2); ++w)
    {
        envelope.push_back(rms(w * nWindow, nWindow));
        bool bWhole = envelope.back() > 0.0;
        for (long long p = w * nWindow; bWhole && p < (w + 1) * nWindow; p += nPart)
            bWhole = rms(p, nPart) > 0.5 * envelope.back();
        whole.push_back(bWhole);
    }
    double fLevel = 0.0;
    int nWhole = 0;
    for (size_t w = 0; w < envelope.size(); ++w)
        if (whole[w])
        {
            fLevel = std::max(fLevel, envelope[w]);
            ++nWhole;
        }
    ASSERT_GE(nWhole, 20) << "no music was captured, or hardly any without gaps";
    const double fExpected = 0.4 / std::sqrt(2.0) * std::pow(10.0, -15.05 / 20.0);
    EXPECT_GT(fLevel, fExpected * 0.7);
    EXPECT_LT(fLevel, fExpected * 1.4);
    // The rise, from the music's first sound on: it starts silent and gets
    // louder frame by frame, so its first 20 ms stay far below its level
    // however fast the frames come (a window of the capture's own would
    // start wherever the music happened to start in it). Peaks, not the
    // mean, so that a gap in a starved stream cannot make it quieter.
    long long nOnset = -1;
    for (long long i = 0; nOnset < 0 && i < static_cast<long long>(samples.size() / 2); ++i)
        if (std::fabs(samples[2 * i]) > kSilentDifference || std::fabs(samples[2 * i + 1]) > kSilentDifference)
            nOnset = i;
    ASSERT_GE(nOnset, 0) << "the music never sounded";
    const long long nStart =
        std::min(static_cast<long long>(0.02 * kRate), static_cast<long long>(samples.size() / 2) - nOnset);
    float fStartPeak = 0.0f;
    for (long long i = 2 * nOnset; i < 2 * (nOnset + nStart); ++i)
        fStartPeak = std::max(fStartPeak, std::fabs(samples[i]));
    std::printf("the music sounds from capture frame %lld; its first %lld frames peak at %.5f, its level %.5f\n",
                nOnset, nStart, fStartPeak, fLevel);
    EXPECT_LT(fStartPeak, fLevel * std::sqrt(2.0) * 0.25)
        << "the music started loud: its first " << nStart << " frames peak at " << fStartPeak;
    // Nothing else in it: the tone's pitch, and peaks no higher than a
    // sine's (where the stream skipped, the jump rings over the peak by up
    // to a fifth).
    for (size_t w = 0; w < envelope.size(); ++w)
    {
        if (!whole[w] || envelope[w] < fLevel * 0.5)
            continue;
        EXPECT_NEAR(SoundTest::Frequency(samples, w * nWindow, nWindow), 1000.0, 30.0) << "window " << w;
        float fPeak = 0.0f;
        for (size_t i = w * nWindow * 2; i < (w + 1) * nWindow * 2; ++i)
            fPeak = std::max(fPeak, std::fabs(samples[i]));
        EXPECT_LT(fPeak, envelope[w] * std::sqrt(2.0) * 1.3) << "window " << w;
    }
}
} // namespace
