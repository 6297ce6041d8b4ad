// The hearth's sounds on the real sound device, without a window: what the
// set-up loads, the first seconds' volumes frame by frame, the silence while
// the monitor is off, the playlist's tracks and the crack bursts' crackles.
#include "TorvellaApp.h"

#include "../Sound/SoundTestUtil.h"
#include "D3DApplication/Shell/ShellTestSupport.h"
#include "Engine/MusicPlayer.h"
#include "Engine/SceneObject.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// A settings key of this program's own: programs beside it use the real one.
const char* const kFullName = "HearthSoundTest 3D Screensaver";
// Built from kFullName, which MakeApp also gives the application, so a playlist stored under this
// key is the one its set-up finds.
const std::string kProductKey = std::string("Software\\Zorvane\\") + kFullName;

// The application with the hearth's defaults, the given settings over them
// and its sounds set up; what it loaded is released at the end.
class HearthSoundTest : public ::testing::Test
{
protected:
    // The settings are in place before InitSounds runs, because the set-up acts on them. A test
    // that needs a registry value must likewise create it before calling this.
    void MakeApp(std::initializer_list<std::pair<const char*, int>> settings)
    {
        m_pApp.reset(new CTorvellaApp(""));
        m_pApp->m_FullName = kFullName;
        m_pApp->SetDefaultSettings();
        // These come after the defaults, which would otherwise overwrite the values a test asks
        // for.
        for (const auto& setting : settings)
            m_pApp->m_Settings.GetValue(setting.first) = NodeValue(setting.second);
        // DirectSound takes a window handle for its cooperative level, and the test opens no
        // window of its own, so the desktop's handle is used.
        m_pApp->m_hMainWnd = GetDesktopWindow();
        m_pApp->InitSounds();
    }
    void TearDown() override
    {
        if (m_pApp)
            m_pApp->ReleaseSounds();
        // The device goes after the sounds, whose buffers were made from it. The application
        // object itself lives on until the fixture is destroyed, so it outlasts both.
        if (GetDirectSound())
            FreeDirectSound();
    }

    // Every sound of the application has this volume (the device's value,
    // read back through the decibel scale).
    void ExpectSoundsAt(int nPercent, const char* pszWhen)
    {
        // The tolerance of one percent absorbs the rounding of the trip through decibels. With no
        // sounds loaded the loop checks nothing.
        for (SoundObject* pSound : m_pApp->m_SoundObjects)
            EXPECT_NEAR(pSound->GetVolume(), nPercent, 1) << pSound->GetName() << " " << pszWhen;
    }

    std::unique_ptr<CTorvellaApp> m_pApp;
};

TEST_F(HearthSoundTest, SetUpLoadsTheFireLoopAndNineCracklesWithTheMusicPlayer)
{
    // A setting below full volume, so that the later check for 80 tells an applied setting from
    // sounds left at 100.
    MakeApp({{"SoundsVolumePercentage", 80}});
    CTorvellaApp& app = *m_pApp;
    ASSERT_TRUE(app.m_bSoundsLoaded);
    EXPECT_TRUE(app.m_bMusicReady);
    ASSERT_NE(app.m_pMusicPlayer, nullptr);
    // The fire loop and the nine crackles make ten.
    ASSERT_EQ(app.m_SoundObjects.size(), 10u);
    ASSERT_NE(app.m_pFireLoopSound, nullptr);
    EXPECT_EQ(app.m_pFireLoopSound, app.m_SoundObjects[0]);
    EXPECT_NE(app.m_pFireLoopSound->GetBuffer(), nullptr);
    EXPECT_FALSE(app.m_pFireLoopSound->Is3D());
    ASSERT_EQ(app.m_CrackleSoundPool.GetCount(), 9u);
    for (SoundObject* pCrackle : app.m_CrackleSoundPool.GetItems())
    {
        EXPECT_NE(pCrackle->GetBuffer(), nullptr) << pCrackle->GetName();
        EXPECT_TRUE(pCrackle->Is3D()) << pCrackle->GetName();
    }
    ExpectSoundsAt(80, "after loading");
    // A second set-up finds everything done.
    app.CScreensaverApp::InitSounds();
    // The qualified call above runs the base class's set-up directly, without virtual dispatch.
    // Still ten means it appended nothing to the list.
    EXPECT_EQ(app.m_SoundObjects.size(), 10u);

    app.StartSceneSounds();
    EXPECT_TRUE(app.m_pFireLoopSound->IsPlaying());
    // Stopped by hand, so that only a second start by StartSceneSounds could make the loop play
    // again.
    app.m_pFireLoopSound->StopBuffer();
    app.StartSceneSounds();
    EXPECT_FALSE(app.m_pFireLoopSound->IsPlaying()) << "the loop is started once only";
}

// Frames of the first seconds: the effects rise linearly, the picture and the
// music along the sine; the full volumes are set once, so that what silences
// the sounds afterwards keeps them silent.
TEST_F(HearthSoundTest, FirstSecondsFadeInAndTheEndIsAppliedOnce)
{
    MakeApp({{"SoundsVolumePercentage", 80}, {"MusicVolumePercentage", 100}});
    CTorvellaApp& app = *m_pApp;
    ASSERT_TRUE(app.m_bSoundsLoaded);
    ASSERT_TRUE(app.m_bMusicReady);
    struct Frame
    {
        double t;
        int nSounds; // percent of the sound setting
        int nMusic;
        float fFade;
    };
    // The fade lasts 3 s. At 0.75 s a quarter has passed: the sounds stand at 80 x 0.25 = 20, and
    // the sine of a quarter of 90 degrees is 0.3827, which gives the music 38. At 1.5 s the sine
    // is 0.7071 and the music 70, not 71: the fraction is dropped, not rounded.
    const Frame frames[] = {
        {0.0, 0, 0, 0.0f},
        {0.75, 20, 38, 0.3826834f},
        {1.5, 40, 70, 0.7071068f},
        {2.96, 78, 99, 0.9997807f},
    };
    for (const Frame& frame : frames)
    {
        app.UpdateFadeIn(frame.t);
        const std::string when = "at " + std::to_string(frame.t) + " s";
        ExpectSoundsAt(frame.nSounds, when.c_str());
        EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), frame.nMusic) << when;
        EXPECT_NEAR(app.m_fFadeLevel, frame.fFade, 1e-4f) << when;
    }
    // The first frame at the end of the fade sets the full volumes.
    app.UpdateFadeIn(3.0);
    ExpectSoundsAt(80, "at 3 s");
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 100) << "the music reaches its full volume";
    EXPECT_EQ(app.m_fFadeLevel, 1.0f);

    // The fade is already over here, so the frames that follow, one of them much later, must not
    // write a volume again.
    app.SetSoundsOffWithMonitor(true);
    for (double t : {3.04, 3.08, 60.0})
        app.UpdateFadeIn(t);
    ExpectSoundsAt(0, "with the monitor off");
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 0);
    // Both settings come back from this call alone, with no frame in between.
    app.SetSoundsOffWithMonitor(false);
    ExpectSoundsAt(80, "with the monitor on again");
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 100);
}

TEST_F(HearthSoundTest, AMonitorOffDuringTheFadeKeepsEverythingSilent)
{
    MakeApp({{"SoundsVolumePercentage", 100}, {"MusicVolumePercentage", 60}});
    CTorvellaApp& app = *m_pApp;
    app.UpdateFadeIn(0.5);
    app.SetSoundsOffWithMonitor(true);
    // Two frames inside the fade, the first one past its end, where the full volumes would be set,
    // and one after that. None of them may undo the silence.
    for (double t : {1.0, 2.0, 3.2, 4.0})
        app.UpdateFadeIn(t);
    ExpectSoundsAt(0, "with the monitor off");
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 0);
    EXPECT_EQ(app.m_fFadeLevel, 1.0f) << "the picture still fades in";
    app.SetSoundsOffWithMonitor(false);
    ExpectSoundsAt(100, "with the monitor on again");
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 60);
}

TEST_F(HearthSoundTest, WithSoundDisabledOnlyTheMusicHasTheDevice)
{
    MakeApp({{"DisableSound", 1}, {"DisableMusic", 0}});
    CTorvellaApp& app = *m_pApp;
    EXPECT_FALSE(app.m_bSoundsLoaded);
    EXPECT_TRUE(app.m_bMusicReady);
    // The music alone is enough to bring up DirectSound.
    EXPECT_NE(GetDirectSound(), nullptr);
    EXPECT_EQ(app.m_pFireLoopSound, nullptr);
    EXPECT_EQ(app.m_CrackleSoundPool.GetCount(), 0u);
    EXPECT_TRUE(app.m_SoundObjects.empty());
    // A sound asked for anyway is an object that plays nothing.
    SoundObject* pSound = app.LoadSound(200, "fire_loop01.ogg", false, false);
    ASSERT_NE(pSound, nullptr);
    EXPECT_EQ(pSound->GetBuffer(), nullptr);
    // Neither the start nor the fade may rely on the fire loop, whose pointer is null here.
    app.StartSceneSounds();
    app.UpdateFadeIn(1.0);
    app.UpdateFadeIn(3.0);
    // No music volume was given to MakeApp, so 100 is the default setting.
    EXPECT_EQ(app.m_pMusicPlayer->GetFullVolume(), 100);
}

TEST_F(HearthSoundTest, OnlyNamesEndingInAWaveExtensionOfOneCaseAreReadAsWave)
{
    MakeApp({{"SoundsVolumePercentage", 100}});
    CTorvellaApp& app = *m_pApp;
    const std::string folder = TestEnv::RunFolder();
    struct Case
    {
        const char* pszName;
        bool bLoads;
    };
    // The names differ in more than case, since Windows file names ignore case and one file would
    // otherwise replace another. The content is the same kind of tone in all three, so only the
    // extension decides.
    const Case cases[] = {{"tone.wav", true}, {"TONE2.WAV", true}, {"tone3.Wav", false}};
    for (const Case& c : cases)
    {
        const std::string path = folder + "\\" + c.pszName;
        SoundTest::WriteToneWav(path, 22050, 440.0, 0.2);
        SoundObject* pSound = app.LoadSound(path, false, false);
        // LoadSound returns an object either way; a missing buffer is the sign of a file that was
        // not read.
        EXPECT_EQ(pSound->GetBuffer() != nullptr, c.bLoads) << c.pszName;
    }
}

TEST_F(HearthSoundTest, PlaylistEntriesBecomeTracksByTheirExactExtension)
{
    const std::string folder = TestEnv::RunFolder();
    const std::string wave = folder + "\\music.wav";
    SoundTest::WriteToneWav(wave, 22050, 440.0, 1.0);
    const std::string ogg = SoundTest::TrackPath("steps.ogg");
    const std::string missing = folder + "\\missing.ogg";
    // One path to a line. The value has to exist before MakeApp, and it stays in scope until the
    // test ends.
    const CScopedMachineValue playlist(kProductKey, "PlayList", ogg + "\n" + missing + "\n" + wave + "\n");
    MakeApp({{"UsePlaylist", 1}});
    CMusicPlayer* pPlayer = m_pApp->m_pMusicPlayer;
    ASSERT_NE(pPlayer, nullptr);
    // The order is kept and the gap closes: the ogg file is track 0 and the wave file, third in
    // the list, is track 1.
    ASSERT_EQ(pPlayer->GetTrackCount(), 2) << "the missing file is left out";
    EXPECT_NE(pPlayer->GetTrack(0)->GetOggStream(), nullptr) << "lower-case ogg streams";
    EXPECT_EQ(pPlayer->GetTrack(1)->GetOggStream(), nullptr);
    EXPECT_NE(pPlayer->GetTrack(1)->GetDirectShowObject(), nullptr) << "anything else plays through DirectShow";
    EXPECT_EQ(pPlayer->GetState(), 0) << "the music is not started at set-up";
}

TEST_F(HearthSoundTest, NoPlaylistWithoutItsSwitch)
{
    const std::string ogg = SoundTest::TrackPath("steps.ogg");
    const CScopedMachineValue playlist(kProductKey, "PlayList", ogg + "\n");
    // The stored list names a usable file, so a count of zero can only come from the switch.
    MakeApp({{"UsePlaylist", 0}});
    EXPECT_EQ(m_pApp->m_pMusicPlayer->GetTrackCount(), 0);
}

// The channels burst when their clocks pass their thresholds, each at the
// next place with the next crackle there; the others wait.
TEST_F(HearthSoundTest, CrackBurstsPlayTheNextCrackleAtTheNextPlace)
{
    MakeApp({{"SoundsVolumePercentage", 100}});
    CTorvellaApp& app = *m_pApp;
    ASSERT_EQ(app.m_CrackleSoundPool.GetCount(), 9u);
    TuningControl& tuning = app.m_TuningControl;
    // The test sets its own ranges, so the clock times below can be chosen to fall surely inside
    // or outside them.
    const float ranges[3][2] = {{3.0f, 5.0f}, {4.0f, 7.0f}, {5.0f, 10.0f}};
    for (int i = 0; i < 3; ++i)
    {
        // The tuning names count channels from 1, the arrays from 0.
        tuning.GetValue("Cracks." + std::to_string(i + 1) + ".TimeMin") = ranges[i][0];
        tuning.GetValue("Cracks." + std::to_string(i + 1) + ".TimeMax") = ranges[i][1];
    }
    Object place("Dummy_crack01");
    D3DXMATRIX world;
    D3DXMatrixTranslation(&world, 100.0f, -200.0f, 300.0f);
    place.SetWorldMatrix(world);
    // The pool gets the address of a local object, which must outlive the UpdateCracks calls
    // below. As the only place, it is the next one for each burst.
    app.m_PositionPool.Add(&place);
    CLocalTimer* clocks[3] = {&app.m_CrackTimer1, &app.m_CrackTimer2, &app.m_CrackTimer3};
    for (CLocalTimer* pClock : clocks)
        pClock->SetTime(0.0f);

    // With the clocks at zero this call starts no crackle, but it leaves each channel a threshold
    // within its range.
    app.UpdateCracks();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_GE(app.m_CrackThresholds[i], ranges[i][0]) << "channel " << i + 1;
        EXPECT_LE(app.m_CrackThresholds[i], ranges[i][1]) << "channel " << i + 1;
    }
    for (SoundObject* pCrackle : app.m_CrackleSoundPool.GetItems())
        EXPECT_FALSE(pCrackle->IsPlaying()) << "nothing is due yet";

    // Only channel 2 is due.
    clocks[1]->SetTime(7.5f);
    // Channel 1 cannot be due below its minimum of 3, while 7.5 is past channel 2's maximum of 7
    // whatever threshold was drawn. Channel 3 is still near zero.
    clocks[0]->SetTime(2.9f);
    app.UpdateCracks();
    int nPlaying = 0;
    for (SoundObject* pCrackle : app.m_CrackleSoundPool.GetItems())
        if (pCrackle->IsPlaying())
        {
            ++nPlaying;
            const D3DVECTOR position = pCrackle->GetPosition();
            // The crackle sits exactly at the translation of the place's world matrix; three
            // different values would show up swapped axes or a lost sign.
            EXPECT_FLOAT_EQ(position.x, 100.0f);
            EXPECT_FLOAT_EQ(position.y, -200.0f);
            EXPECT_FLOAT_EQ(position.z, 300.0f);
        }
    EXPECT_EQ(nPlaying, 1);
    EXPECT_LT(clocks[1]->GetTime(), 1.0) << "the channel's clock starts again";
    // As a float 2.9 lies just above the double 2.9, so this holds even if no time has passed.
    EXPECT_GE(clocks[0]->GetTime(), 2.9) << "a channel that is not due keeps its clock";
    EXPECT_GE(app.m_CrackThresholds[1], ranges[1][0]);
    EXPECT_LE(app.m_CrackThresholds[1], ranges[1][1]);

    // All three in one frame take three crackles, each used once so far.
    for (CLocalTimer* pClock : clocks)
        pClock->SetTime(20.0f);
    // 20 s is past the largest maximum, 10, so all three channels are due whatever their
    // thresholds.
    app.UpdateCracks();
    int nUsed = 0;
    for (int nCount : app.m_CrackleSoundPool.GetUseCounts())
    {
        // Nine crackles for four bursts: the least-used choice has no need to repeat one.
        EXPECT_LE(nCount, 1);
        nUsed += nCount;
    }
    // One burst from channel 2 alone and three from this frame.
    EXPECT_EQ(nUsed, 4);
}
} // namespace
