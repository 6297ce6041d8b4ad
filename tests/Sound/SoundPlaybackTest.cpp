// Sound objects and the streamed ring played through DirectSound into the
// run's audio capture, and measured there.
#include "Engine/DirectSound.h"
#include "Engine/SceneObject.h"
#include "Engine/SoundObject.h"
#include "Engine/SoundRead.h"
#include "Engine/SoundStream.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"
#include "SoundTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

using namespace SoundTest;

namespace
{
// Counts the loading steps reported while sounds are created, and checks that each one comes with
// 0 of 0: the sounds report that a step happened, not how far along they are. It lives in the body
// of a test, so the fixture takes the pointer back in TearDown.
class CountingHandler : public SoundObject::CLoadingProgressHandler
{
public:
    void OnLoadingProgress(int nCurrent, int nTotal) override
    {
        EXPECT_EQ(nCurrent, 0);
        EXPECT_EQ(nTotal, 0);
        ++m_nCalls;
    }
    int m_nCalls = 0;
};

// Each test opens the device anew: opening it starts a new capture file.
class SoundPlaybackTest : public ::testing::Test
{
protected:
    // If the device does not open, the fatal failure skips the test body, though TearDown still
    // runs.
    void SetUp() override { ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK); }
    void TearDown() override
    {
        // The handler was a local of the test body and is gone by now; a pointer left behind would
        // be called by the next sound that loads.
        SoundObject::SetLoadingProgressHandler(nullptr);
        // The sounds and streams of a test are locals of its body, so they have let go of their
        // buffers before the device is freed.
        FreeDirectSound();
    }

    // Runs frames (sound updates every 10 ms) for the wall-clock time.
    static void RunFrames(DWORD dwMilliseconds)
    {
        // The unsigned difference stays right even if the tick count wraps to 0 during the wait.
        for (const DWORD dwStart = GetTickCount(); GetTickCount() - dwStart < dwMilliseconds;)
        {
            // Counted repeats and attached positions are carried on by this call, so a plain Sleep
            // in its place would stop them.
            SoundObject::UpdateAll();
            Sleep(10);
        }
    }
};

TEST_F(SoundPlaybackTest, ShippedSoundsReportALoadingStepPerRead)
{
    CountingHandler handler;
    SoundObject::SetLoadingProgressHandler(&handler);
    // Holding pointers keeps each sound at its address while the vector grows.
    std::vector<std::unique_ptr<SoundObject>> sounds;
    sounds.emplace_back(new SoundObject);
    // A non-zero id names a built-in sound; further down, id 0 goes with a path to a file. The
    // fourth argument decides whether the sound is 3D, as the Is3D checks show.
    ASSERT_EQ(sounds.back()->Create(200, "fire_loop01.ogg", SoundObject::OggVorbis, false, false), S_OK);
    EXPECT_FALSE(sounds.back()->Is3D());
    EXPECT_NEAR(sounds.back()->GetDuration(), 36.0f, 0.01f);
    for (unsigned id = 204; id <= 212; ++id)
    {
        sounds.emplace_back(new SoundObject);
        ASSERT_EQ(sounds.back()->Create(id, "", SoundObject::OggVorbis, true, false), S_OK);
        // Without a name of its own the sound is called after its id, as in "Sound id 204".
        EXPECT_EQ(sounds.back()->GetName(), "Sound id " + std::to_string(id));
        EXPECT_TRUE(sounds.back()->Is3D());
        EXPECT_GT(sounds.back()->GetDuration(), 0.05f);
        EXPECT_LT(sounds.back()->GetDuration(), 0.5f);
    }
    // One step per read, as the generator counts them for these ten sounds:
    // more than the 53 the loading screen allows, whose line is then full
    // before the last of them has loaded.
    EXPECT_EQ(handler.m_nCalls, 99);
    // The fire loop and the nine ids from 204 to 212. Sounds are listed here for as long as they
    // exist, so destroying them must empty the list again.
    EXPECT_EQ(g_SoundObjects.size(), 10u);
    sounds.clear();
    EXPECT_TRUE(g_SoundObjects.empty());
}

// Plays the loop from one second before its end across the seam, then compares the capture with
// the decoded source: the level may not dip and no step between neighbouring samples may be much
// steeper than those in the source.
TEST_F(SoundPlaybackTest, FireLoopRunsOnAcrossItsSeam)
{
    SoundObject fire;
    ASSERT_EQ(fire.Create(200, "fire_loop01.ogg", SoundObject::OggVorbis, false, false), S_OK);
    // The source's own steepest step: playback across the seam may not add
    // a steeper one (a click) nor a silence (a gap).
    COggSoundRead reader;
    ASSERT_EQ(reader.Open(200, nullptr), S_OK);
    std::vector<BYTE> pcm(reader.GetSize());
    unsigned total = 0, nRead = 0;
    // A read may return less than was asked for, so this goes on until the buffer is full, a read
    // fails or one delivers nothing.
    while (total < pcm.size() && reader.Read(static_cast<unsigned>(pcm.size() - total), pcm.data() + total, &nRead) == S_OK && nRead)
        total += nRead;
    const short* pSamples = reinterpret_cast<const short*>(pcm.data());
    double sourceStep = 0.0;
    // The samples of the two channels alternate, so the previous sample of the same channel is two
    // back. Dividing by 32768 brings the 16-bit steps to the scale of the captured floats.
    for (size_t i = 2; i < total / 2; ++i)
        sourceStep = std::max(sourceStep, std::fabs(double(pSamples[i]) - pSamples[i - 2]) / 32768.0);

    ASSERT_EQ(fire.SetPlayPosition(fire.GetDuration() - 1.0f), S_OK);
    // The bool true loops without end; a number, as in PlayBuffer(3) below, is a count of plays.
    ASSERT_EQ(fire.PlayBuffer(true), S_OK);
    // One second up to the seam and about 1.2 s after it, which leaves some room above the 2.0 s
    // asked for below.
    RunFrames(2200);
    fire.StopBuffer();

    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 2.0; });
    std::vector<Segment> segments = FindSegments(samples, 5.0, 1e-5f);
    ASSERT_FALSE(segments.empty());
    // The longest stretch is the one to measure, should the capture hold shorter bits as well.
    const Segment& played = *std::max_element(segments.begin(), segments.end(),
                                              [](const Segment& a, const Segment& b) { return a.frames < b.frames; });
    // One unbroken stretch: the second before the seam and more after it.
    EXPECT_GT(played.Seconds(), 2.0);
    const double level = Rms(samples, played.start, played.frames, 0);
    double largestStep = 0.0;
    // Windows of 240 frames are 5 ms at the capture's 48000 Hz, short enough for a brief gap at
    // the seam to pull one of them below a fifth of the overall level.
    for (size_t f = played.start; f + 240 < played.start + played.frames; f += 240)
        EXPECT_GT(Rms(samples, f, 240, 0), level * 0.2) << "a dip at " << (f - played.start) / 48000.0 << " s";
    // Starts one frame in, so that the frame before it belongs to the stretch too and the onset of
    // the sound is not taken for a click.
    for (size_t f = played.start + 1; f < played.start + played.frames; ++f)
        for (int c = 0; c < 2; ++c)
            largestStep = std::max(largestStep, double(std::fabs(samples[2 * f + c] - samples[2 * f - 2 + c])));
    // With a steepest source step of 0.10, for example, up to 0.12 passes.
    EXPECT_LE(largestStep, sourceStep * 1.2);
}

TEST_F(SoundPlaybackTest, PlayedThreeTimesLastsThreeTimesAsLong)
{
    const std::string path = TestEnv::RunPath("tone.wav");
    WriteToneWav(path, 44100, 1000.0, 0.4);
    SoundObject tone;
    ASSERT_EQ(tone.Create(0, path, SoundObject::Wave, false, false), S_OK);
    EXPECT_EQ(tone.GetName(), path);
    EXPECT_NEAR(tone.GetDuration(), 0.4f, 1e-4f);
    ASSERT_EQ(tone.PlayBuffer(3), S_OK);
    // The plays need 1.2 s and the repeats are started by the frames run here, so the time has to
    // cover the gaps as well.
    RunFrames(1800);
    EXPECT_FALSE(tone.IsPlaying());
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 1.15; });
    // Three plays of 0.4 s; the repeats start at the next frame, so the
    // gaps are at most a few frames.
    EXPECT_NEAR(LoudSeconds(samples), 1.2, 0.03);
    // LoudSeconds above adds up the sound alone, while the one segment spans the gaps too: up to
    // 1.35 s in all, so the two gaps together have to stay under 0.15 s.
    std::vector<Segment> segments = FindSegments(samples, 100.0);
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_LT(segments[0].Seconds(), 1.2 + 0.15);
    EXPECT_NEAR(Frequency(samples, segments[0].start, segments[0].frames), 1000.0, 30.0);
}

TEST_F(SoundPlaybackTest, PlayingAgainRestartsAndCountZeroPlaysOnce)
{
    const std::string path = TestEnv::RunPath("short.wav");
    WriteToneWav(path, 44100, 500.0, 0.3);
    SoundObject tone;
    ASSERT_EQ(tone.Create(0, path, SoundObject::Wave, false, false), S_OK);
    // A count of 0 is not silence: it gives one play.
    ASSERT_EQ(tone.PlayBuffer(0), S_OK);
    // Twice the length of the tone, so a second play would show up as far more than 0.3 s of
    // sound.
    RunFrames(600);
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 0.28; });
    EXPECT_NEAR(LoudSeconds(samples), 0.3, 0.02);
    // 0.3 s is the full length of the tone, so the position is already past the last sample and is
    // refused. 0.1 s is inside and reads back although nothing is playing.
    EXPECT_EQ(tone.SetPlayPosition(0.3f), E_FAIL);
    EXPECT_EQ(tone.SetPlayPosition(0.1f), S_OK);
    EXPECT_NEAR(tone.GetPlayPosition(), 0.1f, 0.001f);
}

TEST_F(SoundPlaybackTest, PositionedSoundsPanToTheirSide)
{
    const std::string path = TestEnv::RunPath("pan.wav");
    WriteToneWav(path, 44100, 700.0, 0.4);
    SoundObject sound;
    ASSERT_EQ(sound.Create(0, path, SoundObject::Wave, true, false), S_OK);
    // The world is z-up with y pointing ahead, which puts positive x on the listener's right.
    const D3DVECTOR zero = {0, 0, 0}, front = {0, 1, 0}, top = {0, 0, 1};
    ASSERT_EQ(SetListenerParameters(zero, zero, front, top, 0.0f), S_OK);
    const D3DVECTOR right = {2, 0, 0}, left = {-2, 0, 0};
    ASSERT_EQ(sound.SetObjectProperties(1.0f, right, zero, 100.0f), S_OK);
    D3DVECTOR position = sound.GetPosition();
    EXPECT_FLOAT_EQ(position.x, 2.0f);
    ASSERT_EQ(sound.PlayBuffer(false), S_OK);
    // The tone takes 0.4 s, so about 0.2 s of silence follows it and keeps the two plays apart as
    // separate segments.
    RunFrames(600);
    ASSERT_EQ(sound.SetPosition(left), S_OK);
    ASSERT_EQ(sound.PlayBuffer(false), S_OK);
    RunFrames(600);
    std::vector<float> samples = TestEnv::WaitForAudioCapture(
        [](const std::vector<float>& s) { return FindSegments(s, 50.0).size() >= 2; });
    std::vector<Segment> segments = FindSegments(samples, 50.0);
    ASSERT_EQ(segments.size(), 2u);
    const Segment& first = segments[0];
    const Segment& second = segments[1];
    // Channel 0 is left and channel 1 right. Three times the level, about 9.5 dB, is asked of the
    // near side; the second play has to show the reverse.
    EXPECT_GT(Rms(samples, first.start, first.frames, 1), 3.0 * Rms(samples, first.start, first.frames, 0));
    EXPECT_GT(Rms(samples, second.start, second.frames, 0), 3.0 * Rms(samples, second.start, second.frames, 1));
}

TEST_F(SoundPlaybackTest, VolumeRangeMuteAndBadSources)
{
    const std::string path = TestEnv::RunPath("volume.wav");
    WriteToneWav(path, 22050, 440.0, 0.2);
    SoundObject sound;
    ASSERT_EQ(sound.Create(0, path, SoundObject::Wave, false, false), S_OK);
    struct Case
    {
        int min, max, percent, applied;
    };
    // The percentage is clamped to 0..100 and then spread over the range: in 20..80, 50 gives 20 +
    // 60 * 50 / 100 = 50, 100 gives 80 and 0 gives 20. 150 in the full range ends at 100.
    for (const Case& c : {Case{0, 100, 50, 50}, Case{20, 80, 50, 50}, Case{20, 80, 100, 80}, Case{20, 80, 0, 20},
                          Case{0, 100, 0, 0}, Case{0, 100, 150, 100}})
    {
        sound.SetVolumeRange(c.min, c.max);
        sound.SetVolume(c.percent);
        EXPECT_EQ(sound.GetVolume(), c.applied) << c.min << ".." << c.max << " " << c.percent;
    }
    sound.SetVolumeRange(0, 100);
    sound.ToggleMute();
    // While muted the call reports failure and the volume reads 0, but the value is remembered:
    // unmuting applies the 40 and not the volume from before.
    EXPECT_EQ(sound.SetVolume(40), E_FAIL);
    EXPECT_EQ(sound.GetVolume(), 0);
    sound.ToggleMute();
    EXPECT_EQ(sound.GetVolume(), 40);

    // A file that is no sound leaves an empty object that plays nothing.
    const std::string junk = TestEnv::RunPath("junk.wav");
    WriteToneWav(junk, 22050, 440.0, 0.1);
    // Opened with "r+b" so that the rest of the file stays; only the four bytes of the RIFF mark
    // at its start are replaced.
    FILE* f = std::fopen(junk.c_str(), "r+b");
    std::fwrite("JUNK", 1, 4, f);
    std::fclose(f);
    SoundObject empty;
    EXPECT_EQ(empty.Create(0, junk, SoundObject::Wave, false, false), E_FAIL);
    EXPECT_EQ(empty.PlayBuffer(false), E_FAIL);
    EXPECT_FALSE(empty.IsPlaying());
    // Updating a sound without a buffer has to do no harm, since UpdateAll may come across one
    // whose creation failed.
    empty.Update();
    // The file is the good one from above, so it is the type 7 that makes the creation fail.
    EXPECT_EQ(empty.Create(0, path, 7, false, false), E_FAIL);

    // Released resources are released once, whoever asks first.
    sound.ReleaseResources();
    EXPECT_EQ(sound.GetBuffer(), nullptr);
    // The second call finds nothing left to release, and the destructor runs after that as well.
    // SetVolume then fails for want of a buffer, not because of muting.
    sound.ReleaseResources();
    EXPECT_EQ(sound.SetVolume(50), E_FAIL);
}

TEST_F(SoundPlaybackTest, DecodingErrorFailsTheCreation)
{
    // A damaged page in the middle: the header reads, the decoding fails.
    FILE* pIn = std::fopen(TrackPath("stream.ogg").c_str(), "rb");
    ASSERT_NE(pIn, nullptr);
    std::vector<unsigned char> bytes(200000);
    // Cut to what was really read, so that the middle found below lies inside the data even for a
    // file shorter than 200000 bytes.
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), pIn));
    std::fclose(pIn);
    // Flipping bits with a non-zero mask is certain to change each of the 64 bytes, so the
    // checksum of the Ogg page they lie in no longer fits. For 200000 bytes these are 100000 to
    // 100063, well behind the headers at the start.
    for (size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
        bytes[i] ^= 0x55;
    const std::string path = TestEnv::RunPath("damaged.ogg");
    FILE* pOut = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), pOut);
    std::fclose(pOut);
    LogCapture log;
    SoundObject sound;
    EXPECT_EQ(sound.Create(0, path, SoundObject::OggVorbis, false, false), E_FAIL);
    EXPECT_TRUE(log.Contains("  COggSoundRead::Read error: error in the stream\n")) << log.Text();
    // The sound decoded before the damage is not kept: a failed creation leaves no partly filled
    // buffer.
    EXPECT_EQ(sound.GetBuffer(), nullptr);
    EXPECT_EQ(sound.PlayBuffer(false), E_FAIL);
}

TEST_F(SoundPlaybackTest, StreamsEndWhileStillPlaying)
{
    // Destroying a playing stream stops its threads first and returns.
    const DWORD dwStart = GetTickCount();
    // No Stop is called: the destructor has to end the playback. The rounds differ in timing and
    // mode: destroyed right after Play, looped for 100 ms, and played once for 200 ms.
    for (int i = 0; i < 3; ++i)
    {
        COggStream stream;
        ASSERT_TRUE(stream.Init());
        ASSERT_TRUE(stream.Open(0, TrackPath("stream.ogg")));
        ASSERT_TRUE(stream.Play(i == 1));
        Sleep(100 * i);
    }
    // The sleeps add up to 300 ms, so nearly all of this limit is there for starting and ending
    // the threads.
    EXPECT_LT(GetTickCount() - dwStart, 5000u);
}

TEST_F(SoundPlaybackTest, StreamedOggPlaysWholeThroughTheRing)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, TrackPath("stream.ogg")));
    EXPECT_NEAR(stream.GetDuration(), 5.0f, 0.01f);
    // Three seconds of 16-bit stereo at 44100 Hz, 529200 bytes. The track lasts five, so it can
    // only play whole if the ring is refilled while it runs.
    ASSERT_EQ(stream.GetRing()->GetBufferSize(), 44100u * 4u * 3u);
    ASSERT_TRUE(stream.Play(false));
    EXPECT_TRUE(stream.IsPlaying());
    const DWORD dwStart = GetTickCount();
    // The stream runs on its own threads and needs no frames here; the limit keeps one that never
    // ends from hanging the run.
    while (stream.IsPlaying() && GetTickCount() - dwStart < 15000)
        Sleep(20);
    ASSERT_FALSE(stream.IsPlaying()) << "the stream did not end";
    EXPECT_EQ(stream.GetState(), COggStream::Stopped);
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 4.9; });
    std::vector<Segment> segments = FindSegments(samples, 20.0);
    // Start and length of each segment in seconds, shown only if the stream came out in more than
    // one piece.
    std::string pieces;
    for (const Segment& s : segments)
        pieces += " " + std::to_string(s.start / 48000.0) + "+" + std::to_string(s.Seconds());
    ASSERT_EQ(segments.size(), 1u) << "the stream broke up:" << pieces;
    EXPECT_NEAR(segments[0].Seconds(), 5.0, 0.05);
    // Every second of the source in its order: 400, 500, ... 800 Hz.
    for (int s = 0; s < 5; ++s)
        EXPECT_NEAR(Frequency(samples, segments[0].start + 48000 * s + 4800, 38400), 400.0 + 100.0 * s, 8.0)
            << "second " << s;
}

TEST_F(SoundPlaybackTest, LoopedStreamRunsPastItsEndAndStops)
{
    COggStream stream;
    ASSERT_TRUE(stream.Init());
    ASSERT_TRUE(stream.Open(0, TrackPath("steps.ogg")));
    ASSERT_TRUE(stream.Play(true));
    // One and a half times the 3 s of the source, so the stream passes its end once and is stopped
    // in the middle of the second round.
    Sleep(4500);
    EXPECT_EQ(stream.GetState(), COggStream::PlayingLooped);
    EXPECT_TRUE(stream.Stop());
    EXPECT_FALSE(stream.IsPlaying());
    std::vector<float> samples =
        TestEnv::WaitForAudioCapture([](const std::vector<float>& s) { return LoudSeconds(s) > 4.3; });
    std::vector<Segment> segments = FindSegments(samples, 20.0);
    ASSERT_FALSE(segments.empty());
    // 3 s of source, looped without a break: at 3.5 s it is in its first
    // second (440 Hz) again.
    EXPECT_GT(segments[0].Seconds(), 4.3);
    // The window covers 3.2 s to 3.6 s of the capture, which is 0.2 s to 0.6 s of the second
    // round.
    EXPECT_NEAR(Frequency(samples, segments[0].start + 48000 * 3 + 9600, 19200), 440.0, 10.0);
}

TEST(DirectSoundStreamTest, RingAccountsForFreeSpace)
{
    ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK);
    {
        // 16-bit mono at 8000 Hz is 2 bytes a frame and 16000 bytes a second. The ring holds three
        // seconds, hence the 48000 bytes expected below.
        WAVEFORMATEX format = {};
        format.wFormatTag = WAVE_FORMAT_PCM;
        format.nChannels = 1;
        format.nSamplesPerSec = 8000;
        format.wBitsPerSample = 16;
        format.nBlockAlign = 2;
        format.nAvgBytesPerSec = 16000;
        // The inner block destroys the ring before FreeDirectSound takes the device away.
        DirectSoundStream ring;
        EXPECT_FALSE(ring.Create(nullptr, format));
        ASSERT_TRUE(ring.Create(g_pDS, format));
        EXPECT_EQ(ring.GetBufferSize(), 48000u);
        EXPECT_EQ(ring.GetAvailableSize(), 48000u);
        std::vector<BYTE> data(20000, 1);
        EXPECT_TRUE(ring.AddSoundData(data.data(), 20000));
        EXPECT_EQ(ring.GetAvailableSize(), 28000u);
        LogCapture log;
        // One byte more than is free. The data holds just 20000 bytes, so the size has to be
        // checked before anything is copied; the count of written bytes stays as it was.
        EXPECT_FALSE(ring.AddSoundData(data.data(), 28001));
        EXPECT_TRUE(log.Contains("DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n"));
        EXPECT_EQ(ring.GetBytesWritten(), 20000u);
        EXPECT_TRUE(ring.AddSilence());
        // The silence adds 1600 bytes, a tenth of a second in this format.
        EXPECT_EQ(ring.GetBytesWritten(), 21600u);
        // Played once: the watcher stops the ring when the written bytes
        // have had their time.
        ASSERT_TRUE(ring.Play());
        const DWORD dwStart = GetTickCount();
        // 21600 bytes last 1.35 s, so ten seconds are ample. Once finished, the ring has set its
        // count of written bytes back to 0.
        while (!ring.IsFinished() && GetTickCount() - dwStart < 10000)
            Sleep(10);
        EXPECT_TRUE(ring.IsFinished());
        EXPECT_FALSE(ring.IsPlaying());
        EXPECT_EQ(ring.GetBytesWritten(), 0u);
    }
    COggStream noReader;
    // With no track opened there is nothing to read from, and Play has to refuse.
    EXPECT_FALSE(noReader.Play(false));
    FreeDirectSound();
}

TEST(DirectSoundVolumeTest, PercentConversionIsClamped)
{
    struct Case
    {
        int percent, volume;
    };
    // The values follow 5000 * log10(percent / 100): 50 gives -1505 and 10 gives -5000. The
    // logarithm has no value at 0, so 0 and anything below it go to the floor of -10000, and
    // anything above 100 stays at 0.
    for (const Case& c : {Case{0, -10000}, Case{100, 0}, Case{50, -1505}, Case{10, -5000}, Case{150, 0},
                          Case{-20, -10000}})
        EXPECT_EQ(PercentToDSVolume(c.percent), c.volume) << c.percent;
    // The floor is a case of its own: the formula turned round would make 1 percent of -10000, but
    // silence has to read back as 0.
    EXPECT_EQ(DSVolumeToPercent(-10000), 0);
    EXPECT_EQ(DSVolumeToPercent(-1505), 50);
    EXPECT_EQ(DSVolumeToPercent(0), 100);
    // Without a device the listener calls fail and only the record changes.
    const D3DVECTOR p = {1, 2, 3}, zero = {0, 0, 0};
    // The call fails, yet the position is recorded and can be read back.
    EXPECT_EQ(SetListenerParameters(p, zero, zero, zero, 0.0f), E_FAIL);
    EXPECT_FLOAT_EQ(GetListenerPosition().z, 3.0f);
    EXPECT_EQ(SetDistanceFactor(0.5f), E_FAIL);
    EXPECT_EQ(GetSoundDeviceSpeakerConfig(), "unknown speaker config");
    // Relies on no device being open at this point, which holds as long as the tests that open one
    // also free it.
    SoundObject noDevice;
    LogCapture log;
    EXPECT_EQ(noDevice.Create(200, "", SoundObject::OggVorbis, false, false), E_FAIL);
    EXPECT_TRUE(log.Contains("  SoundObject error: No DirectSound interface\n"));
}
} // namespace

namespace
{
TEST(SoundAttachTest, AttachedSoundFollowsItsObject)
{
    ASSERT_EQ(InitDirectSound(GetDesktopWindow()), S_OK);
    {
        const std::string path = TestEnv::RunPath("attach.wav");
        WriteToneWav(path, 22050, 440.0, 0.1);
        SoundObject sound;
        ASSERT_EQ(sound.Create(0, path, SoundObject::Wave, true, false), S_OK);
        Object node("Dummy_crack01");
        D3DXMATRIX world;
        D3DXMatrixTranslation(&world, 5.0f, -3.0f, 2.0f);
        node.SetLocalMatrix(world);
        // The object has to be updated after its matrix is set, here and after the move below,
        // before the sound looks at its position.
        node.Update(nullptr);
        sound.AttachTo(nullptr);
        EXPECT_EQ(sound.GetAttachedObject(), nullptr);
        sound.AttachTo(&node);
        // The position is taken over on attaching: it reads right below without any UpdateAll in
        // between.
        EXPECT_EQ(SoundObject::FindByObject(&node), &sound);
        D3DVECTOR position = sound.GetPosition();
        EXPECT_FLOAT_EQ(position.x, 5.0f);
        EXPECT_FLOAT_EQ(position.y, -3.0f);
        EXPECT_FLOAT_EQ(position.z, 2.0f);
        // DirectSound holds it y-up.
        DS3DBUFFER params = {};
        ASSERT_EQ(sound.GetObjectProperties(&params), S_OK);
        // The y and z axes change places on the way to DirectSound: (5, -3, 2) is stored there as
        // (5, 2, -3).
        EXPECT_FLOAT_EQ(params.vPosition.y, 2.0f);
        EXPECT_FLOAT_EQ(params.vPosition.z, -3.0f);
        D3DXMatrixTranslation(&world, -1.0f, 4.0f, 0.5f);
        node.SetLocalMatrix(world);
        node.Update(nullptr);
        // Moving the object does not move the sound by itself; this call fetches the new position.
        SoundObject::UpdateAll();
        EXPECT_FLOAT_EQ(sound.GetPosition().y, 4.0f);
        // The node is destroyed before the sound, being declared after it, so detaching here
        // leaves the sound with no pointer to an object that is gone.
        sound.Detach();
        EXPECT_EQ(SoundObject::FindByObject(&node), nullptr);
    }
    FreeDirectSound();
}
} // namespace
