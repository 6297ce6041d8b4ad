// Music files played through DirectShow (WAV, Ogg Vorbis, MP3) into the run's
// audio capture. No DirectSound device of our own is open meanwhile: the
// graph's renderer opens its own.
#include "Engine/DirectShowObject.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace SoundTest;

namespace
{
class DirectShowTrackTest : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
    void TearDown() override { CoUninitialize(); }
};

// Plays the track once through a graph of its own; false when it has not
// reached its end after 15 s.
bool PlayToEnd(const char* pszTrack)
{
    DirectShowObject track;
    EXPECT_TRUE(track.CreateGraph());
    EXPECT_TRUE(track.Open(TrackPath(pszTrack)));
    EXPECT_NEAR(track.GetDuration(), 3.0f, 0.1f);
    EXPECT_TRUE(track.SetVolume(100));
    EXPECT_TRUE(track.Play(false));
    EXPECT_TRUE(track.IsPlaying());
    const DWORD dwStart = GetTickCount();
    while (track.IsPlaying() && GetTickCount() - dwStart < 15000)
        Sleep(20);
    if (track.IsPlaying())
        return false;
    EXPECT_EQ(track.GetState(), DirectShowObject::Stopped);
    EXPECT_NEAR(track.GetPosition(), 0.0f, 0.01f);
    return true;
}

TEST_P(DirectShowTrackTest, PlaysOnceAndStopsAtItsEnd)
{
    // On a heavily loaded machine Wine's decoder graph now and then stalls
    // mid-stream and its sound stops with it (nothing of ours runs in the
    // graph). Such a run is played once more on a new graph, whose renderer
    // opens the capture anew; a track that never ends fails both times.
    bool bEnded = PlayToEnd(GetParam());
    if (!bEnded)
    {
        std::printf("the graph stalled before the end of %s; playing it again\n", GetParam());
        bEnded = PlayToEnd(GetParam());
    }
    ASSERT_TRUE(bEnded) << "the track did not stop at its end";

    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 2.8; });
    std::vector<Segment> segments = FindSegments(samples, 30.0);
    ASSERT_FALSE(segments.empty());
    const Segment& last = segments.back();
    // All three seconds, the last one whole at 880 Hz (a renderer may drop
    // a few late samples at the very start).
    EXPECT_GT(LoudSeconds(samples), 2.8);
    EXPECT_LT(LoudSeconds(samples), 3.1);
    EXPECT_NEAR(Frequency(samples, last.start + last.frames - 43200, 38400), 880.0, 15.0);
}

INSTANTIATE_TEST_SUITE_P(Formats, DirectShowTrackTest, ::testing::Values("steps.wav", "steps.ogg", "steps.mp3"));

TEST(DirectShowObjectTest, EndsWhilePlaying)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    // The worker waits for the end of the stream; destroying the track must
    // end it without waiting for the stream, and not kill it. The track has
    // 2.7 s left when it is destroyed: a destruction that waits for the end
    // takes about that long, one that stops the worker a small part of it,
    // however loaded the machine is.
    for (int i = 0; i < 2; ++i)
    {
        auto pTrack = std::make_unique<DirectShowObject>();
        ASSERT_TRUE(pTrack->CreateGraph());
        ASSERT_TRUE(pTrack->Open(TrackPath("steps.ogg")));
        ASSERT_TRUE(pTrack->Play(i == 1));
        Sleep(300);
        if (i == 0)
        {
            EXPECT_TRUE(pTrack->Stop());
            EXPECT_FALSE(pTrack->IsPlaying());
        }
        const DWORD dwStart = GetTickCount();
        pTrack.reset();
        EXPECT_LT(GetTickCount() - dwStart, 1350u) << (i == 0 ? "stopped track" : "looping track");
    }
    CoUninitialize();
}

TEST(DirectShowObjectTest, PlayResumesAPausedTrackAndRestartsAPlayingOne)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        DirectShowObject track;
        ASSERT_TRUE(track.CreateGraph());
        ASSERT_TRUE(track.Open(TrackPath("steps.wav")));
        // Silent: the other tests of this program measure what is heard.
        ASSERT_TRUE(track.SetVolume(0));
        ASSERT_TRUE(track.Play(false));
        const DWORD dwStart = GetTickCount();
        while (track.GetPosition() < 1.0f && track.IsPlaying() && GetTickCount() - dwStart < 15000)
            Sleep(20);
        ASSERT_GE(track.GetPosition(), 1.0f) << "the track did not get going";
        ASSERT_TRUE(track.Pause());
        const float fPaused = track.GetPosition();

        ASSERT_TRUE(track.Play(false));
        EXPECT_TRUE(track.IsPlaying());
        EXPECT_GE(track.GetPosition(), fPaused - 0.05f) << "a paused track was rewound";

        ASSERT_TRUE(track.Play(false));
        EXPECT_TRUE(track.IsPlaying());
        EXPECT_LT(track.GetPosition(), fPaused) << "a playing track went on instead of starting again";
    }
    CoUninitialize();
}

TEST(DirectShowObjectTest, RefusesWhatCannotBePlayed)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        DirectShowObject noGraph;
        EXPECT_FALSE(noGraph.Open(TrackPath("steps.wav")));
        EXPECT_FALSE(noGraph.Play(false));
        EXPECT_FALSE(noGraph.SetVolume(50));
        EXPECT_EQ(noGraph.GetDuration(), 0.0f);

        DirectShowObject track;
        ASSERT_TRUE(track.CreateGraph());
        // The whole path or nothing: longer than MAX_PATH is refused unrendered.
        EXPECT_FALSE(track.Open("C:\\" + std::string(300, 'a') + ".mp3"));
        LogCapture log;
        EXPECT_FALSE(track.Open(TestEnv::RunPath("missing.mp3")));
        EXPECT_TRUE(log.Contains("m_pGraphBuilder->RenderFile FAILED: ")) << log.Text();

        DirectShowObject muted;
        ASSERT_TRUE(muted.CreateGraph());
        ASSERT_TRUE(muted.Open(TrackPath("steps.wav")));
        EXPECT_TRUE(muted.SetVolume(80));
        muted.ToggleMute();
        EXPECT_EQ(muted.GetVolume(), 0);
        EXPECT_TRUE(muted.SetVolume(30));
        EXPECT_EQ(muted.GetVolume(), 0);
        muted.ToggleMute();
        EXPECT_EQ(muted.GetVolume(), 30);
    }
    CoUninitialize();
}
} // namespace
