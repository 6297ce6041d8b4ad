// The shell's sound plumbing: the sound device and the music player, the
// application's sound objects at the user's volume, the listener that follows
// the camera, the wallpaper's sound and music switches, the silence while the
// monitor is off, and the release of it all.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/Camera.h"
#include "Engine/DirectSound.h"
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Registry.h"
#include "Engine/Scene.h"
#include "Engine/StringUtils.h"

namespace
{
const char* const kSourceName = "ScreensaverAppInclude";

// A stopped sound that starts from its beginning when played next.
void StopAndRewind(SoundObject* pSound)
{
    if (pSound->IsPlaying())
        pSound->StopBuffer();
    else
        pSound->SetPlayPosition(0.0f);
}
} // namespace

int CScreensaverApp::InitSounds()
{
    if (m_bWantSounds)
    {
        m_bWantSounds = false;
        if (GetIntSetting("DisableSound") == 0)
        {
            if (SUCCEEDED(InitDirectSound(m_hMainWnd)))
            {
                m_bSoundsLoaded = true;
                ScaleListenerToScene();
            }
            else
            {
                LogPrintf(&g_Log, "Warning: DirectSound init failed!\n");
                m_Settings.GetValue("DisableSound") = NodeValue(1);
            }
        }
    }
    if (m_bWantMusic)
    {
        m_bWantMusic = false;
        m_pMusicPlayer = new CMusicPlayer();
        if (GetIntSetting("DisableMusic") != 0)
            return 0;
        if (!m_bSoundsLoaded && FAILED(InitDirectSound(m_hMainWnd)))
        {
            LogPrintf(&g_Log, "Warning: DirectSound init failed!\n");
            m_Settings.GetValue("DisableMusic") = NodeValue(1);
            return 0;
        }
        m_bMusicReady = true;
    }
    return 0;
}

// Two dummies of the scene stand one metre apart: the listener hears the
// scene's units at that scale.
void CScreensaverApp::ScaleListenerToScene()
{
    if (!m_pMainScene)
        return;
    Object* pFirst = m_pMainScene->GetObject("Dummy_meter01", ObjectType::Object);
    Object* pSecond = m_pMainScene->GetObject("Dummy_meter02", ObjectType::Object);
    if (!pFirst || !pSecond)
        return;
    const D3DXMATRIX& a = pFirst->GetWorldMatrix();
    const D3DXMATRIX& b = pSecond->GetWorldMatrix();
    const D3DXVECTOR3 difference(a._41 - b._41, a._42 - b._42, a._43 - b._43);
    const float fDistance = D3DXVec3Length(&difference);
    // Both at one place would make an infinite scale.
    if (!(fDistance > 0.0f))
    {
        LogFailedCheck(kSourceName, __LINE__);
        return;
    }
    if (FAILED(SetDistanceFactor(1.0f / fDistance)))
        LogFailedCheck(kSourceName, __LINE__);
    else
        LogPrintf(&g_Log, " SetDistanceFactor: %f\n", static_cast<double>(1.0f / fDistance));
}

SoundObject* CScreensaverApp::LoadSound(unsigned nId, const std::string& name, bool b3D, bool bFrequencyControl)
{
    auto* pSound = new SoundObject();
    if (m_bSoundsLoaded)
    {
        if (!name.empty())
            LogPrintf(&g_Log, "Loading sound %s\n", name.c_str());
        const std::string extension = name.size() > 4 ? name.substr(name.size() - 4) : std::string();
        const int nKind = (extension == ".wav" || extension == ".WAV") ? SoundObject::Wave : SoundObject::OggVorbis;
        if (FAILED(pSound->Create(nId, name, nKind, b3D, bFrequencyControl)))
            LogFailedCheck(kSourceName, __LINE__);
        else if (FAILED(pSound->SetVolume(GetIntSetting("SoundsVolumePercentage"))))
            LogFailedCheck(kSourceName, __LINE__);
    }
    // The first play of a fresh device comes late and clipped: the first
    // sound plays once, silent, so the device is running before any sound
    // is heard.
    if (m_SoundObjects.empty() && pSound->GetBuffer())
    {
        const int nVolume = pSound->GetVolume();
        pSound->SetVolume(0);
        pSound->PlayBuffer(false);
        StopAndRewind(pSound);
        pSound->SetVolume(nVolume);
    }
    m_SoundObjects.push_back(pSound);
    return pSound;
}

SoundObject* CScreensaverApp::LoadSound(const std::string& name, bool b3D, bool bFrequencyControl)
{
    return LoadSound(0, name, b3D, bFrequencyControl);
}

void CScreensaverApp::SetSoundsVolume(int nPercent, bool bOnly3D)
{
    const int nSetting = GetIntSetting("SoundsVolumePercentage");
    const int nVolume = static_cast<int>(static_cast<float>(nPercent) / 100.0f * static_cast<float>(nSetting));
    for (SoundObject* pSound : m_SoundObjects)
        if (pSound && (!bOnly3D || pSound->Is3D()))
            pSound->SetVolume(nVolume);
}

void CScreensaverApp::SetSoundsOffWithMonitor(bool bOff)
{
    m_bSoundsOffWithMonitor = bOff;
    SetSoundsVolume(bOff ? 0 : 100, false);
    if (m_pMusicPlayer)
        m_pMusicPlayer->SetVolume(bOff ? 0 : GetIntSetting("MusicVolumePercentage"));
}

void CScreensaverApp::ReleaseSounds()
{
    for (SoundObject*& pSound : m_SoundObjects)
    {
        if (!pSound)
            continue;
        StopAndRewind(pSound);
        pSound->ReleaseResources();
        delete pSound;
        pSound = nullptr;
    }
    m_SoundObjects.clear();
    if (m_pMusicPlayer)
    {
        m_pMusicPlayer->Stop(false);
        for (int i = 0; i < m_pMusicPlayer->GetTrackCount(); ++i)
            m_pMusicPlayer->GetTrack(i)->Release();
        // The player's own library binding frees BASS when it goes.
        delete m_pMusicPlayer;
        m_pMusicPlayer = nullptr;
    }
}

void CScreensaverApp::UpdateSoundListener()
{
    SoundObject::UpdateAll();
    Camera* pCamera = m_pMainScene ? m_pMainScene->GetCurrentCamera() : nullptr;
    if (!pCamera)
        return;
    // The direction and up vector bring the camera's matrices up to date
    // before the position is read.
    const D3DXVECTOR3 front = pCamera->GetDirection();
    const D3DXVECTOR3 top = pCamera->GetUpVector();
    const D3DXVECTOR3 position = *pCamera->GetPosition();
    const D3DVECTOR still = {0.0f, 0.0f, 0.0f};
    SetListenerParameters(position, still, front, top, 0.0f);
}
