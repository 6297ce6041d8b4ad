#include "Engine/MusicPlayer.h"

#include "Engine/DirectShowObject.h"
#include "Engine/Log.h"
#include "Engine/Playlist.h"
#include "Engine/SoundObject.h"
#include "Engine/SoundStream.h"

void CMusicPlayer::CCommandQueue::Push(int nCommand, int nPriority)
{
    if (nPriority == 1)
    {
        // A priority entry cancels what was waiting before it.
        size_t nDrop = 0;
        while (nDrop < m_Entries.size() && m_Entries[nDrop].nPriority == 0)
            ++nDrop;
        m_Entries.erase(m_Entries.begin(), m_Entries.begin() + static_cast<std::ptrdiff_t>(nDrop));
        m_Entries.push_back({nCommand, nPriority});
        m_bInterrupted = true;
        return;
    }
    m_Entries.push_back({nCommand, nPriority});
}

int CMusicPlayer::CCommandQueue::Pop()
{
    if (m_Entries.empty())
        return 0;
    int nCommand = m_Entries.front().nCommand;
    m_Entries.erase(m_Entries.begin());
    m_bInterrupted = !m_Entries.empty() && m_Entries.front().nPriority == 1;
    return nCommand;
}

CMusicPlayer::CMusicPlayer() : CMusicPlayer(std::string())
{
}

CMusicPlayer::CMusicPlayer(const std::string& bassFolder)
    : m_pBass(new CBassLibrary(bassFolder)), m_FadeInClock(GetGlobalTimer()), m_FadeOutClock(GetGlobalTimer())
{
}

CMusicPlayer::~CMusicPlayer()
{
    Stop(false);
    for (CTrack* pTrack : m_Tracks)
        delete pTrack;
    m_Tracks.clear();
}

bool CMusicPlayer::AddTrack(const std::string& path, unsigned nResourceId, int nKind, int nVolumeMin,
                            int nVolumeMax)
{
    std::unique_ptr<CTrack> pTrack(new CTrack(m_pBass.get()));
    bool bComplete = false;
    if (m_pBass->IsInUse())
    {
        HRSRC hResource = FindResourceA(nullptr, nResourceId ? MAKEINTRESOURCEA(nResourceId) : path.c_str(),
                                        MAKEINTRESOURCEA(10) /* RT_RCDATA */);
        if (hResource)
        {
            HGLOBAL hData = LoadResource(nullptr, hResource);
            DWORD dwSize = SizeofResource(nullptr, hResource);
            const void* pData = hData ? LockResource(hData) : nullptr;
            if (!pData)
            {
                LogPrintf(&g_Log, "  CMusicPlayer::AddTrack::LockResource error: returned NULL\n");
                return false;
            }
            DWORD hStream = m_pBass->StreamCreateFile(TRUE, pData, 0, dwSize, 0);
            FreeResource(hData);
            if (hStream)
            {
                pTrack->SetBassStream(hStream);
                bComplete = true;
            }
        }
        if (!bComplete)
        {
            DWORD hStream = m_pBass->StreamCreateFile(FALSE, path.c_str(), 0, 0, 0);
            if (hStream)
            {
                pTrack->SetBassStream(hStream);
                bComplete = true;
            }
            else
                LogPrintf(&g_Log, "BASS_StreamCreateFile FAILED with error: %d!\n", m_pBass->GetErrorCode());
        }
    }
    if (!bComplete)
    {
        if (nKind == KindDirectShow)
        {
            auto* pObject = new DirectShowObject;
            pTrack->SetDirectShowObject(pObject);
            bComplete = pObject->CreateGraph() && pObject->Open(path);
        }
        else if (nKind == KindOggStream)
        {
            auto* pStream = new COggStream;
            pTrack->SetOggStream(pStream);
            bComplete = pStream->Init() && pStream->Open(nResourceId, path);
        }
        else
        {
            auto* pSound = new SoundObject;
            pTrack->SetSoundObject(pSound);
            bComplete = SUCCEEDED(pSound->Create(nResourceId, path, nKind, false, false));
        }
    }
    if (!bComplete)
        return false;
    pTrack->SetVolumeRange(nVolumeMin, nVolumeMax);
    // Silent until a volume command.
    pTrack->SetVolume(0);
    m_Tracks.push_back(pTrack.release());
    return true;
}

bool CMusicPlayer::AddPlaylist(const std::string& path, int nVolumeMin, int nVolumeMax)
{
    CPlaylist playlist;
    bool bLoaded = playlist.Load(path);
    for (int i = 0; i < playlist.GetCount(); ++i)
    {
        const std::string entry = playlist.GetItem(i);
        const bool bOgg = entry.size() >= 3 && entry.compare(entry.size() - 3, 3, "ogg") == 0;
        AddTrack(entry, 0, bOgg ? KindOggStream : KindDirectShow, nVolumeMin, nVolumeMax);
    }
    return bLoaded;
}

bool CMusicPlayer::BeginSequence(bool bLoop, bool bFade)
{
    if (m_Tracks.empty())
    {
        Update();
        return false;
    }
    if (m_nCurrentIndex == -1)
        m_nCurrentIndex = 0;
    m_bLoop = bLoop;
    m_bFade = bFade;
    // Whatever waited in the queue is dropped.
    m_Queue.Push(CmdReady, 1);
    return true;
}

void CMusicPlayer::Play(bool bLoop, bool bFade)
{
    const bool bPlayingCommand = m_nState == CmdPlay || m_nState == CmdPlayLooped;
    if (!BeginSequence(bLoop, bFade))
        return;
    if (bPlayingCommand)
    {
        if (bFade)
        {
            m_Queue.Push(CmdFadeOut);
            m_Queue.Push(CmdFloorVolume);
        }
        m_Queue.Push(CmdStop);
    }
    static const int kLoopFade[] = {CmdFloorVolume, CmdPlayLooped, CmdFadeIn, CmdFullVolume, CmdWaitForFadeOutPoint};
    static const int kOnceFade[] = {CmdFloorVolume, CmdPlay,          CmdFadeIn,       CmdFullVolume, CmdWaitForFadeOutPoint,
                                    CmdFadeOut,     CmdFloorVolume,   CmdStop,         CmdNext};
    static const int kLoop[] = {CmdFloorVolume, CmdPlayLooped, CmdFullVolume};
    static const int kOnce[] = {CmdFloorVolume, CmdPlay, CmdFullVolume, CmdWaitForEnd, CmdStop, CmdNext};
    auto pushAll = [this](const int* pCommands, size_t nCount) {
        for (size_t i = 0; i < nCount; ++i)
            m_Queue.Push(pCommands[i]);
    };
    if (bLoop && bFade)
        pushAll(kLoopFade, std::size(kLoopFade));
    else if (bFade)
        pushAll(kOnceFade, std::size(kOnceFade));
    else if (bLoop)
        pushAll(kLoop, std::size(kLoop));
    else
        pushAll(kOnce, std::size(kOnce));
    Update();
}

void CMusicPlayer::Stop(bool bFade)
{
    if (m_nState != CmdWaitForEnd && m_nState != CmdWaitForFadeOutPoint)
        return;
    m_Queue.Push(CmdReady, 1);
    if (bFade)
    {
        m_Queue.Push(CmdFadeOut);
        m_Queue.Push(CmdFloorVolume);
    }
    m_Queue.Push(CmdStop);
    Update();
}

void CMusicPlayer::StopImmediately()
{
    if (m_nState == CmdWaitForEnd || m_nState == CmdWaitForFadeOutPoint)
    {
        m_Queue.Push(CmdReady, 1);
        m_Queue.Push(CmdStop);
        Update();
    }
    m_FadeInClock.SetTime(0.0f);
}

void CMusicPlayer::Next(bool bLoop, bool bFade)
{
    if (!BeginSequence(bLoop, bFade))
        return;
    CTrack* pCurrent = GetTrack(m_nCurrentIndex);
    if (pCurrent && pCurrent->IsPlaying())
        Stop(bFade);
    m_Queue.Push(CmdNext);
    Update();
}

CMusicPlayer::CTrack* CMusicPlayer::GetTrack(int nIndex)
{
    return nIndex >= 0 && nIndex < GetTrackCount() ? m_Tracks[static_cast<size_t>(nIndex)] : nullptr;
}

CMusicPlayer::CTrack* CMusicPlayer::GetPlayingTrack()
{
    return GetTrack(m_nPlayingIndex);
}

void CMusicPlayer::SetVolume(int nPercent)
{
    m_nFullVolume = nPercent;
    if (CTrack* pTrack = GetPlayingTrack())
        pTrack->SetVolume(nPercent);
}

void CMusicPlayer::ToggleMute()
{
    if (m_pBass->IsInUse())
        m_pBass->ToggleStreamMute();
    for (CTrack* pTrack : m_Tracks)
        pTrack->ToggleMute();
}

void CMusicPlayer::Execute(int nCommand)
{
    CTrack* pPlaying = GetPlayingTrack();
    switch (nCommand)
    {
    case CmdStop:
        if (pPlaying)
            pPlaying->Stop();
        m_nPlayingIndex = -1;
        m_nState = CmdReady;
        break;
    case CmdPlay:
    case CmdPlayLooped:
        m_nPlayingIndex = m_nCurrentIndex;
        if (CTrack* pTrack = GetPlayingTrack())
            pTrack->Play(nCommand == CmdPlayLooped);
        m_nState = CmdReady;
        break;
    case CmdFloorVolume:
        if (pPlaying)
            pPlaying->SetVolume(m_nFloorVolume);
        m_nState = CmdReady;
        break;
    case CmdFullVolume:
        if (pPlaying)
            pPlaying->SetVolume(m_nFullVolume);
        m_nState = CmdReady;
        break;
    case CmdFadeOut:
        m_FadeOutClock.SetTime(0.0f);
        break;
    case CmdFadeIn:
        m_FadeInClock.SetTime(0.0f);
        break;
    case CmdNext:
        m_nCurrentIndex = m_nCurrentIndex + 1 < GetTrackCount() ? m_nCurrentIndex + 1 : 0;
        if (m_Queue.IsEmpty())
            Play(m_bLoop, m_bFade);
        else
            m_nState = CmdReady;
        break;
    case CmdReady:
    default:
        break;
    }
}

void CMusicPlayer::Update()
{
    if (m_nCurrentIndex == -1)
        return;
    for (;;)
    {
        if (!m_Queue.IsInterrupted() && m_nState != CmdReady)
        {
            if (m_nState == CmdWaitForEnd)
            {
                CTrack* pPlaying = GetPlayingTrack();
                if (!pPlaying || !pPlaying->IsPlaying())
                    m_nState = CmdReady;
            }
            break;
        }
        if (m_Queue.IsEmpty())
            break;
        m_nState = m_Queue.Pop();
        Execute(m_nState);
    }

    CTrack* pPlaying = GetPlayingTrack();
    if (m_nState == CmdWaitForFadeOutPoint)
    {
        if (!pPlaying || !pPlaying->IsPlaying() || pPlaying->GetPosition() > pPlaying->GetDuration() - m_fFadeOutTime)
            m_nState = CmdReady;
    }
    if (m_nState == CmdFadeIn && pPlaying)
    {
        const float t = static_cast<float>(m_FadeInClock.GetTime());
        const float k = t / m_fFadeInTime;
        if (t < m_fFadeInTime)
            pPlaying->SetVolume(static_cast<int>((1.0f - k) * static_cast<float>(m_nFloorVolume) +
                                                 k * static_cast<float>(m_nFullVolume)));
        else
            m_nState = CmdReady;
    }
    if (m_nState == CmdFadeOut && pPlaying)
    {
        const float t = static_cast<float>(m_FadeOutClock.GetTime());
        const float k = 1.0f - t / m_fFadeOutTime;
        if (t < m_fFadeOutTime)
            pPlaying->SetVolume(static_cast<int>(static_cast<float>(m_nFloorVolume) * (1.0f - k) +
                                                 static_cast<float>(m_nFullVolume) * k));
        else
            m_nState = CmdReady;
    }
}
