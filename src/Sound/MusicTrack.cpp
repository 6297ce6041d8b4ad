// One music track: the same operations over whichever engine plays it.
#include "Engine/MusicPlayer.h"

#include "Engine/DirectShowObject.h"
#include "Engine/SoundObject.h"
#include "Engine/SoundStream.h"

void CMusicPlayer::CTrack::Play(bool bLoop)
{
    if (m_pSoundObject)
        m_pSoundObject->PlayBuffer(bLoop);
    else if (m_pDirectShowObject)
        m_pDirectShowObject->Play(bLoop);
    else if (m_pOggStream)
        m_pOggStream->Play(bLoop);
    else if (m_hBassStream)
    {
        m_pBass->ChannelFlags(m_hBassStream, bLoop ? CBassLibrary::SampleLoop : 0, CBassLibrary::SampleLoop);
        m_pBass->ChannelPlay(m_hBassStream, TRUE);
    }
}

void CMusicPlayer::CTrack::Stop()
{
    if (m_pSoundObject)
        m_pSoundObject->StopBuffer();
    else if (m_pDirectShowObject)
        m_pDirectShowObject->Stop();
    else if (m_pOggStream)
        m_pOggStream->Stop();
    else if (m_hBassStream)
        m_pBass->ChannelStop(m_hBassStream);
}

bool CMusicPlayer::CTrack::IsPlaying()
{
    if (m_pSoundObject)
        return m_pSoundObject->IsPlaying();
    if (m_pDirectShowObject)
        return m_pDirectShowObject->IsPlaying();
    if (m_pOggStream)
        return m_pOggStream->IsPlaying();
    if (m_hBassStream)
        return m_pBass->ChannelIsActive(m_hBassStream) == CBassLibrary::ActivePlaying;
    return false;
}

float CMusicPlayer::CTrack::BassBytesToSeconds(CBassLibrary::QWORD bytes)
{
    if (bytes == CBassLibrary::BadPosition)
        return 0.0f;
    double seconds = m_pBass->ChannelBytes2Seconds(m_hBassStream, bytes);
    return seconds > 0.0 ? static_cast<float>(seconds) : 0.0f;
}

float CMusicPlayer::CTrack::GetPosition()
{
    if (m_pDirectShowObject)
        return m_pDirectShowObject->GetPosition();
    if (m_pOggStream)
        return m_pOggStream->GetPosition();
    if (m_hBassStream)
        return BassBytesToSeconds(m_pBass->ChannelGetPosition(m_hBassStream, CBassLibrary::PosByte));
    return 0.0f;
}

float CMusicPlayer::CTrack::GetDuration()
{
    if (m_pSoundObject)
        return m_pSoundObject->GetDuration();
    if (m_pDirectShowObject)
        return m_pDirectShowObject->GetDuration();
    if (m_pOggStream)
        return m_pOggStream->GetDuration();
    if (m_hBassStream)
        return BassBytesToSeconds(m_pBass->ChannelGetLength(m_hBassStream, CBassLibrary::PosByte));
    return 0.0f;
}

void CMusicPlayer::CTrack::SetVolume(int nPercent)
{
    if (m_nVolumeMin != 0 || m_nVolumeMax != 100)
        nPercent = static_cast<int>(static_cast<float>(m_nVolumeMax - m_nVolumeMin) * static_cast<float>(nPercent) *
                                        0.01f +
                                    static_cast<float>(m_nVolumeMin));
    m_nVolume = nPercent;
    if (m_pSoundObject)
        m_pSoundObject->SetVolume(nPercent);
    else if (m_pDirectShowObject)
        m_pDirectShowObject->SetVolume(nPercent);
    else if (m_pOggStream)
        m_pOggStream->SetVolume(nPercent);
    else if (m_hBassStream)
        m_pBass->SetStreamVolume(nPercent); // every BASS stream at once
}

void CMusicPlayer::CTrack::SetVolumeRange(int nMin, int nMax)
{
    m_nVolumeMin = nMin;
    m_nVolumeMax = nMax;
}

void CMusicPlayer::CTrack::ToggleMute()
{
    if (m_pSoundObject)
        m_pSoundObject->ToggleMute();
    else if (m_pDirectShowObject)
        m_pDirectShowObject->ToggleMute();
    else if (m_pOggStream)
        m_pOggStream->ToggleMute();
    // A BASS stream has no volume of its own: the player mutes the library.
}

void CMusicPlayer::CTrack::Release()
{
    Stop();
    delete m_pSoundObject;
    m_pSoundObject = nullptr;
    delete m_pDirectShowObject;
    m_pDirectShowObject = nullptr;
    delete m_pOggStream;
    m_pOggStream = nullptr;
    if (m_hBassStream)
    {
        m_pBass->StreamFree(m_hBassStream);
        m_hBassStream = 0;
    }
}
