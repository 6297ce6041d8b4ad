// The hearth's sounds: the fire loop, the nine crackles the crack bursts place
// at the logs, the user's playlist, and the first seconds of a run, in which
// the picture, the sounds and the music come up together.
#include "TorvellaApp.h"

#include "Engine/Log.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Playlist.h"
#include "Engine/Registry.h"
#include "Engine/Scene.h"
#include "Engine/SceneObject.h"
#include "Engine/StringUtils.h"

#include <cmath>
#include <regex>

namespace
{
const unsigned kFireLoopId = 200;
const unsigned kFirstCrackleId = 204;
const int kCrackleCount = 9;
const double kFadeInSeconds = 3.0;
} // namespace

int CTorvellaApp::InitSounds()
{
    CScreensaverApp::InitSounds();
    if (m_bSoundsLoaded)
    {
        m_pFireLoopSound = LoadSound(kFireLoopId, "fire_loop01.ogg", false, false);
        const float fMinDistance = m_TuningControl.GetValue("SoundCracklingMinDist");
        const float fMaxDistance = m_TuningControl.GetValue("SoundCracklingMaxDist");
        const D3DVECTOR origin = {0.0f, 0.0f, 0.0f};
        for (int i = 1; i <= kCrackleCount; ++i)
        {
            SoundObject* pCrackle =
                LoadSound(kFirstCrackleId + static_cast<unsigned>(i - 1), FormatString("crackles-%i_01.ogg", i), true,
                          false);
            // Each burst moves the crackle to its place before playing it.
            pCrackle->SetObjectProperties(fMinDistance, origin, origin, fMaxDistance);
            m_CrackleSoundPool.Add(pCrackle);
        }
        if (m_pMainScene)
        {
            static const std::regex kCrackPlace("Dummy_crack\\d+");
            for (const auto& entry : m_pMainScene->GetObjectMap())
                if (entry.second->GetType() == ObjectType::GeomObject && std::regex_match(entry.first, kCrackPlace))
                    m_PositionPool.Add(entry.second);
        }
    }
    if (m_bMusicReady && GetIntSetting("UsePlaylist") != 0)
    {
        std::string text;
        ReadRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "PlayList", &text, true);
        CPlaylist playlist;
        playlist.Parse(std::string(), text);
        for (int i = 0; i < playlist.GetCount(); ++i)
        {
            const std::string entry = playlist.GetItem(i);
            // Only the lower-case extension goes to the Ogg stream; the rest,
            // upper-case OGG included, plays through DirectShow.
            const bool bOgg = entry.size() >= 3 && entry.compare(entry.size() - 3, 3, "ogg") == 0;
            m_pMusicPlayer->AddTrack(entry, 0, bOgg ? CMusicPlayer::KindOggStream : CMusicPlayer::KindDirectShow, 0,
                                     100);
        }
    }
    return 0;
}

int CTorvellaApp::RunTestingMode()
{
    // Beside the screenshots; the fire loop, loaded by now, is its clock.
    m_SoundTimeline.Open(GetName() + "SoundTimeline.txt", m_pFireLoopSound);
    return CScreensaverApp::RunTestingMode();
}

void CTorvellaApp::StartSceneSounds()
{
    // The loop starts once and runs for the whole run.
    if (!m_bSoundsLoaded || !m_pFireLoopSound || m_bFireLoopStarted)
        return;
    m_bFireLoopStarted = true;
    m_pFireLoopSound->PlayBuffer(true);
}

void CTorvellaApp::UpdateFadeIn(double fTime)
{
    if (m_bFadeInDone)
        return;
    // The end of the fade is applied once: later frames leave the volumes to
    // whoever changes them next (the monitor going off, the mute).
    const bool bEnd = fTime >= kFadeInSeconds;
    m_bFadeInDone = bEnd;
    // The picture and the music follow the sine, the sound effects rise
    // linearly.
    const float f = bEnd ? 1.0f : static_cast<float>(fTime / kFadeInSeconds);
    const float k = bEnd ? 1.0f : static_cast<float>(std::sin(static_cast<double>(f * 3.1415927f * 0.5f)));
    m_fFadeLevel = k;
    const int nMusicVolume = GetIntSetting("MusicVolumePercentage");
    // While the monitor is off nothing gets louder; switching it on again
    // gives the full volumes back.
    if (!m_bSoundsOffWithMonitor)
    {
        if (m_bSoundsLoaded)
            SetSoundsVolume(bEnd ? 100 : static_cast<int>(f * 100.0f), false);
        if (m_bMusicReady)
            m_pMusicPlayer->SetVolume(bEnd ? nMusicVolume : static_cast<int>(static_cast<float>(nMusicVolume) * k));
    }
    if (m_bMusicReady && m_bMusicStartPending)
    {
        m_bMusicStartPending = false;
        // Started silent, the music rises with the frames that follow.
        if (!bEnd)
            m_pMusicPlayer->SetVolume(0);
        m_pMusicPlayer->Play(false, false);
    }
}
