// The music player: its command queue, the optional BASS library (a stub of
// our own that records the calls), track changes with fades, and the fade
// curves as they are heard.
#include "Engine/DirectSound.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Timer.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>

using namespace SoundTest;

namespace
{
std::string StubFolder()
{
    std::string path = std::string("Z:") + TORVELLA_BASS_STUB_DIR;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

// The stub, loaded by the test too (the same module the player loads).
class BassStub
{
public:
    BassStub() : m_hModule(LoadLibraryA((StubFolder() + "\\bass.dll").c_str()))
    {
        EXPECT_NE(m_hModule, nullptr);
        Call<void (*)()>("BassStub_ClearCalls")();
        Call<void (*)(int)>("BassStub_SetInitFails")(0);
    }
    ~BassStub() { FreeLibrary(m_hModule); }
    std::string Calls() { return Call<const char* (*)()>("BassStub_GetCalls")(); }
    void Clear() { Call<void (*)()>("BassStub_ClearCalls")(); }
    void SetInitFails() { Call<void (*)(int)>("BassStub_SetInitFails")(1); }
    // The global stream volumes set, in order.
    std::vector<int> Volumes()
    {
        std::vector<int> volumes;
        std::istringstream lines(Calls());
        std::string line;
        while (std::getline(lines, line))
            if (line.rfind("BASS_SetConfig 5 ", 0) == 0)
                volumes.push_back(std::stoi(line.substr(17)));
        return volumes;
    }
    int Count(const std::string& text)
    {
        const std::string calls = Calls();
        int n = 0;
        for (size_t at = calls.find(text); at != std::string::npos; at = calls.find(text, at + 1))
            ++n;
        return n;
    }

private:
    template <class T> T Call(const char* pszName)
    {
        return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m_hModule, pszName)));
    }
    HMODULE m_hModule;
};

std::string StubTrack(const std::string& name, double seconds)
{
    const std::string path = TestEnv::RunPath(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fprintf(f, "STUB %.3f", seconds);
    std::fclose(f);
    return path;
}

// Frames of the player for the wall-clock time.
void RunFrames(CMusicPlayer& player, DWORD dwMilliseconds)
{
    for (const DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwMilliseconds;)
    {
        GetGlobalTimer()->Update();
        player.Update();
        Sleep(10);
    }
}

TEST(MusicCommandQueueTest, PriorityEntriesDropWhatWaits)
{
    CMusicPlayer::CCommandQueue queue;
    EXPECT_EQ(queue.Pop(), 0);
    queue.Push(4);
    queue.Push(1);
    EXPECT_FALSE(queue.IsInterrupted());
    queue.Push(11, 1);
    EXPECT_TRUE(queue.IsInterrupted());
    EXPECT_EQ(queue.GetSize(), 1u);
    queue.Push(6);
    queue.Push(0);
    EXPECT_EQ(queue.Pop(), 11);
    EXPECT_FALSE(queue.IsInterrupted());
    // A priority entry behind another priority entry keeps it.
    queue.Push(11, 1);
    queue.Push(8, 1);
    EXPECT_EQ(queue.GetSize(), 2u);
    EXPECT_EQ(queue.Pop(), 11);
    EXPECT_TRUE(queue.IsInterrupted());
    EXPECT_EQ(queue.Pop(), 8);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(MusicPlayerTest, WithoutTheLibraryEveryTrackGoesToItsEngine)
{
    LogCapture log;
    CMusicPlayer player(TestEnv::RunFolder());
    EXPECT_TRUE(log.Contains("Loading bass library FAILED!\n"));
    EXPECT_FALSE(player.IsBassInUse());
    // Every track failing leaves the player idle.
    EXPECT_FALSE(player.AddTrack(TestEnv::RunPath("none.mp3"), CMusicPlayer::KindDirectShow, 0, 100));
    EXPECT_FALSE(player.AddTrack(TestEnv::RunPath("none.ogg"), CMusicPlayer::KindOggStream, 0, 100));
    EXPECT_FALSE(player.AddPlaylist(TestEnv::RunPath("none.m3u"), 0, 100));
    EXPECT_EQ(player.GetTrackCount(), 0);
    player.Play(false, true);
    RunFrames(player, 50);
    EXPECT_EQ(player.GetCurrentIndex(), -1);
    EXPECT_EQ(player.GetState(), 0);
}

TEST(MusicPlayerTest, LibraryAndPluginsLoadByFullPath)
{
    BassStub stub;
    LogCapture log;
    {
        CMusicPlayer player(StubFolder());
        EXPECT_TRUE(player.IsBassInUse());
        EXPECT_TRUE(log.Contains("Using bass library 2041100\n"));
        EXPECT_EQ(stub.Count("BASS_Init -1 44100 0 0 0"), 1);
        EXPECT_EQ(stub.Count("BASS_PluginLoad " + StubFolder() + "\\basswma.dll 0"), 1);
        EXPECT_EQ(stub.Count("BASS_PluginLoad " + StubFolder() + "\\bass_aac.dll 0"), 1);
        EXPECT_FALSE(log.Contains("FAILED to load basswma.dll"));
        EXPECT_TRUE(log.Contains("Bass: FAILED to load bassmidi.dll with error: 2!\n"));
        EXPECT_TRUE(log.Contains("Bass: FAILED to load bass_aac.dll with error: 2!\n"));
    }
    EXPECT_EQ(stub.Count("BASS_Free"), 1);
}

TEST(MusicPlayerTest, FailedInitFallsBackToTheEngines)
{
    BassStub stub;
    stub.SetInitFails();
    LogCapture log;
    CMusicPlayer player(StubFolder());
    EXPECT_FALSE(player.IsBassInUse());
    EXPECT_TRUE(log.Contains("Bass init FAILED with error: 8!\n"));
    // Not a media file: DirectShow cannot render it either.
    EXPECT_FALSE(player.AddTrack(StubTrack("a.stub", 1.0), CMusicPlayer::KindDirectShow, 0, 100));
    EXPECT_EQ(stub.Count("BASS_StreamCreateFile"), 0);
}

TEST(MusicPlayerTest, ResourceTheLibraryCannotOpenFallsBackToTheFile)
{
    BassStub stub;
    CMusicPlayer player(StubFolder());
    const std::string path = StubTrack("fallback.stub", 1.0);
    LogCapture log;
    ASSERT_TRUE(player.AddTrack(path, 206, CMusicPlayer::KindDirectShow, 0, 100));
    EXPECT_EQ(stub.Count("BASS_StreamCreateFile memory 0 "), 1);
    EXPECT_EQ(stub.Count("BASS_StreamCreateFile file " + path), 1);
    ASSERT_NE(player.GetTrack(0), nullptr);
    EXPECT_NE(player.GetTrack(0)->GetBassStream(), 0u);
    EXPECT_EQ(player.GetTrack(0)->GetVolume(), 0);
    EXPECT_EQ(player.GetTrack(1), nullptr);
    EXPECT_FALSE(player.AddTrack(TestEnv::RunPath("none.stub"), 0, 5, 0, 100));
    EXPECT_TRUE(log.Contains("BASS_StreamCreateFile FAILED with error: 2!\n"));
}

TEST(MusicPlayerTest, TracksFollowEachOtherAndTheListWraps)
{
    BassStub stub;
    CMusicPlayer player(StubFolder());
    ASSERT_TRUE(player.AddTrack(StubTrack("one.stub", 0.3), CMusicPlayer::KindDirectShow, 0, 100));
    ASSERT_TRUE(player.AddTrack(StubTrack("two.stub", 0.3), CMusicPlayer::KindDirectShow, 20, 80));
    stub.Clear();
    player.Play(false, false);
    EXPECT_EQ(player.GetState(), CMusicPlayer::CmdWaitForEnd);
    EXPECT_EQ(player.GetPlayingIndex(), 0);
    // Each track from silence straight to full volume, one after the other.
    RunFrames(player, 1200);
    const std::string calls = stub.Calls();
    const size_t first = calls.find("BASS_ChannelPlay 1 1");
    const size_t second = calls.find("BASS_ChannelPlay 2 1");
    const size_t again = calls.find("BASS_ChannelPlay 1 1", first + 1);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos) << calls;
    ASSERT_NE(again, std::string::npos) << calls;
    EXPECT_LT(first, second);
    EXPECT_LT(second, again);
    EXPECT_NE(calls.find("BASS_ChannelStop 1", first), std::string::npos);
    EXPECT_NE(calls.find("BASS_ChannelFlags 1 0 4"), std::string::npos);
    // The second track's range 20..80 maps full volume to 80.
    std::vector<int> volumes = stub.Volumes();
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), 10000), volumes.end());
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), 8000), volumes.end());

    // Next during a wait for the end goes to the other track at once.
    const int playing = player.GetPlayingIndex();
    player.Next(false, false);
    EXPECT_NE(player.GetPlayingIndex(), playing);
    player.StopImmediately();
    EXPECT_EQ(player.GetPlayingIndex(), -1);
}

TEST(MusicPlayerTest, FadesRiseAndFallWithTheClock)
{
    BassStub stub;
    CMusicPlayer player(StubFolder());
    ASSERT_TRUE(player.AddTrack(StubTrack("fade.stub", 1.2), CMusicPlayer::KindDirectShow, 0, 100));
    player.SetFadeInTime(0.3f);
    player.SetFadeOutTime(0.4f);
    player.SetVolume(60);
    stub.Clear();
    player.Play(false, true);
    EXPECT_EQ(player.GetState(), CMusicPlayer::CmdFadeIn);
    // Stopping while fading in does nothing.
    player.Stop(true);
    EXPECT_EQ(player.GetState(), CMusicPlayer::CmdFadeIn);
    RunFrames(player, 1600);
    std::vector<int> volumes = stub.Volumes();
    ASSERT_GE(volumes.size(), 6u);
    EXPECT_EQ(volumes.front(), 0);
    const auto top = std::find(volumes.begin(), volumes.end(), 6000);
    ASSERT_NE(top, volumes.end()) << "never reached the full volume of 60";
    // Up in steps to 60, then down from 60 towards the floor.
    EXPECT_TRUE(std::is_sorted(volumes.begin(), top));
    EXPECT_GE(std::count_if(volumes.begin(), top, [](int v) { return v > 0 && v < 6000; }), 3);
    // Down to the floor (then the list starts over from silence).
    std::vector<int> after(top, std::find(top, volumes.end(), 0) + (std::find(top, volumes.end(), 0) != volumes.end()));
    EXPECT_TRUE(std::is_sorted(after.rbegin(), after.rend()));
    EXPECT_GE(std::count_if(after.begin(), after.end(), [](int v) { return v > 0 && v < 6000; }), 3);
    EXPECT_EQ(after.back(), 0);

    // Muting sets the global volume to 0 and unmuting restores it.
    stub.Clear();
    player.ToggleMute();
    player.GetTrack(0)->SetVolume(50);
    player.ToggleMute();
    EXPECT_EQ(stub.Volumes(), (std::vector<int>{0, 5000}));
}

// The library has one stream volume for all its streams: however many BASS
// tracks the list holds, muting silences it once and unmuting brings back the
// volume it had, or the one set while muted.
TEST(MusicPlayerTest, UnmutingAListOfTracksBringsBackTheLibrarysVolume)
{
    BassStub stub;
    for (int nTracks = 1; nTracks <= 3; ++nTracks)
    {
        CMusicPlayer player(StubFolder());
        for (int i = 0; i < nTracks; ++i)
            ASSERT_TRUE(player.AddTrack(StubTrack("mute" + std::to_string(i) + ".stub", 5.0),
                                        CMusicPlayer::KindDirectShow, 0, 100));
        player.GetTrack(0)->SetVolume(70);
        stub.Clear();
        player.ToggleMute();
        player.ToggleMute();
        EXPECT_EQ(stub.Volumes(), (std::vector<int>{0, 7000})) << nTracks << " tracks";

        stub.Clear();
        player.ToggleMute();
        player.GetTrack(nTracks - 1)->SetVolume(40);
        player.ToggleMute();
        EXPECT_EQ(stub.Volumes(), (std::vector<int>{0, 4000})) << nTracks << " tracks";
    }
}

// As heard: percent maps to hundredths of a decibel logarithmically, so a
// linear fade in percent sounds as an amplitude of (t/T)^2.5.
TEST(MusicFadeSoundTest, FadeInAndOutFollowTheirCurves)
{
    ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK);
    {
        // A looped sound object: its position reads 0, so the player waits
        // at the fade-out point until told to stop.
        const std::string path = TestEnv::RunPath("fade.wav");
        WriteToneWav(path, 44100, 1000.0, 3.0);
        CMusicPlayer player(TestEnv::RunFolder());
        ASSERT_TRUE(player.AddTrack(path, CMusicPlayer::KindWave, 0, 100));
        player.SetFadeInTime(2.0f);
        player.SetFadeOutTime(2.0f);
        player.Play(true, true);
        RunFrames(player, 2600);
        EXPECT_EQ(player.GetState(), CMusicPlayer::CmdWaitForFadeOutPoint);
        player.Stop(true);
        EXPECT_EQ(player.GetState(), CMusicPlayer::CmdFadeOut);
        RunFrames(player, 2400);
        EXPECT_EQ(player.GetPlayingIndex(), -1);
    }
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 4.0; });
    std::vector<Segment> segments = FindSegments(samples, 50.0, 1e-4f);
    ASSERT_FALSE(segments.empty());
    const Segment& s = segments[0];
    // Envelope in 20 ms windows, relative to the level held between fades.
    std::vector<double> envelope;
    for (size_t f = s.start; f + 960 <= s.start + s.frames; f += 960)
        envelope.push_back(Rms(samples, f, 960, 0));
    ASSERT_GT(envelope.size(), 150u);
    const double full = *std::max_element(envelope.begin(), envelope.end());
    auto firstAbove = [&](double share) {
        for (size_t i = 0; i < envelope.size(); ++i)
            if (envelope[i] >= share * full)
                return i * 0.02;
        return -1.0;
    };
    auto lastAbove = [&](double share) {
        for (size_t i = envelope.size(); i-- > 0;)
            if (envelope[i] >= share * full)
                return i * 0.02;
        return -1.0;
    };
    // (t/T)^2.5 over T = 2 s: 10 % at 0.80 s, 50 % at 1.52 s, 90 % at 1.92 s.
    EXPECT_NEAR(firstAbove(0.5) - firstAbove(0.1), 0.72, 0.12);
    EXPECT_NEAR(firstAbove(0.9) - firstAbove(0.5), 0.40, 0.12);
    // The fade-out mirrors it.
    EXPECT_NEAR(lastAbove(0.5) - lastAbove(0.9), 0.40, 0.12);
    EXPECT_NEAR(lastAbove(0.1) - lastAbove(0.5), 0.72, 0.12);
    FreeDirectSound();
}
} // namespace
