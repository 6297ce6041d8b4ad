#include "Engine/SoundStream.h"

#include "Engine/Log.h"
#include "Engine/SoundRead.h"
#include "Sound/SoundLock.h"

COggStream::COggStream()
{
    // The lock exists from the start, so that every operation may take it
    // whether Init ran or not.
    InitializeCriticalSection(&m_Lock);
}

COggStream::~COggStream()
{
    Release();
    DeleteCriticalSection(&m_Lock);
}

void COggStream::Release()
{
    // The worker uses reader, ring and read buffer: it ends before they go.
    StopThread();
    CSoundLockGuard guard(m_Lock);
    m_nState = None;
    if (m_pRing)
        m_pRing->Stop();
    if (m_pReader && FAILED(m_pReader->Reset()))
        LogPrintf(&g_Log, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(E_FAIL));
    if (m_pReader)
        m_pReader->Close();
    delete m_pReader;
    m_pReader = nullptr;
    delete m_pRing;
    m_pRing = nullptr;
    if (m_hReadBuffer)
    {
        LocalUnlock(m_hReadBuffer);
        LocalFree(m_hReadBuffer);
        m_hReadBuffer = nullptr;
        m_pReadBuffer = nullptr;
    }
}

bool COggStream::Init()
{
    CSoundLockGuard guard(m_Lock);
    if (!m_hReadBuffer)
    {
        m_hReadBuffer = LocalAlloc(LMEM_FIXED, ReadBufferSize);
        if (!m_hReadBuffer)
        {
            LogPrintf(&g_Log, "m_pOggStream->Init FAILED, LocalAlloc returned NULL\n");
            return false;
        }
        m_pReadBuffer = static_cast<BYTE*>(LocalLock(m_hReadBuffer));
        if (!m_pReadBuffer)
        {
            LogPrintf(&g_Log, "m_pOggStream->Init FAILED, LocalLock returned NULL\n");
            LocalFree(m_hReadBuffer);
            m_hReadBuffer = nullptr;
            return false;
        }
    }
    m_nState = Stopped;
    return true;
}

bool COggStream::Open(unsigned nResourceId, const std::string& name)
{
    CSoundLockGuard guard(m_Lock);
    delete m_pReader;
    m_pReader = new COggSoundRead;
    HRESULT hr = m_pReader->Open(nResourceId, name.c_str());
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pOggStream->Open %u %s FAILED: %x\n", nResourceId, name.c_str(), static_cast<unsigned>(hr));
        delete m_pReader;
        m_pReader = nullptr;
        return false;
    }
    if (!g_pDS)
        return false;
    delete m_pRing;
    m_pRing = new DirectSoundStream;
    if (!m_pRing->Create(g_pDS, m_pReader->GetFormat()))
    {
        delete m_pRing;
        m_pRing = nullptr;
        return false;
    }
    return true;
}

bool COggStream::FillBuffer()
{
    CSoundLockGuard guard(m_Lock);
    if (!m_pReader || !m_pRing || !m_pReadBuffer || m_pRing->GetAvailableSize() < ReadBufferSize)
        return false;
    if (m_pReader->GetRemaining() == 0)
    {
        if (m_nState != PlayingLooped)
        {
            // The ring's watcher judges the end by time; a little silence
            // behind the last data lets it stop the ring before it laps.
            m_pRing->AddSilence();
            // The watcher stops the ring within a few of its passes; until
            // then the ring laps, and must lap over silence, not old data.
            m_pRing->ClearFreeSpace();
            m_nState = Draining;
            return true;
        }
        m_pReader->Reset();
    }
    unsigned nRead = 0;
    HRESULT hr = m_pReader->Read(ReadBufferSize, m_pReadBuffer, &nRead);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pOggStream->Read FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    return nRead > 0 && m_pRing->AddSoundData(m_pReadBuffer, nRead);
}

bool COggStream::Play(bool bLoop)
{
    {
        CSoundLockGuard guard(m_Lock);
        if (!m_pReader || !m_pRing)
            return false;
        if (m_nState == PlayingOnce || m_nState == Draining || m_nState == PlayingLooped)
        {
            m_pRing->Stop();
            if (FAILED(m_pReader->Reset()))
                LogPrintf(&g_Log, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(E_FAIL));
            m_nState = Stopped;
        }
        m_pReader->Reset();
        // Two pieces queued before the ring starts, so it never starts dry.
        FillBuffer();
        FillBuffer();
        m_nState = bLoop ? PlayingLooped : PlayingOnce;
        m_pRing->Play();
    }
    CThreadT<1>::Resume();
    return true;
}

bool COggStream::Stop()
{
    CSoundLockGuard guard(m_Lock);
    if (m_pRing)
        m_pRing->Stop();
    if (m_pReader && FAILED(m_pReader->Reset()))
        LogPrintf(&g_Log, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(E_FAIL));
    m_nState = Stopped;
    return true;
}

bool COggStream::Pause()
{
    CSoundLockGuard guard(m_Lock);
    if (m_pRing)
        m_pRing->Stop();
    m_nState = m_nState == PlayingLooped ? PausedLooped : PausedOnce;
    return true;
}

bool COggStream::Resume()
{
    {
        CSoundLockGuard guard(m_Lock);
        if (m_pRing)
            m_pRing->Play();
        m_nState = m_nState == PausedLooped ? PlayingLooped : PlayingOnce;
    }
    CThreadT<1>::Resume();
    return true;
}

bool COggStream::IsPlaying()
{
    CSoundLockGuard guard(m_Lock);
    return m_nState == PlayingOnce || m_nState == Draining || m_nState == PlayingLooped;
}

int COggStream::GetState()
{
    CSoundLockGuard guard(m_Lock);
    return m_nState;
}

void COggStream::SetState(int nState)
{
    CSoundLockGuard guard(m_Lock);
    m_nState = nState;
}

float COggStream::GetPosition()
{
    CSoundLockGuard guard(m_Lock);
    return m_pReader ? static_cast<float>(m_pReader->GetTimePosition()) : 0.0f;
}

float COggStream::GetDuration()
{
    CSoundLockGuard guard(m_Lock);
    return m_pReader ? static_cast<float>(m_pReader->GetTimeTotal()) : 0.0f;
}

void COggStream::Rewind()
{
    CSoundLockGuard guard(m_Lock);
    if (m_pReader && FAILED(m_pReader->Reset()))
        LogPrintf(&g_Log, "m_pOggStream->Reset FAILED: %x\n", static_cast<unsigned>(E_FAIL));
}

bool COggStream::SetVolume(int nPercent)
{
    return m_pRing && m_pRing->SetVolume(nPercent);
}

int COggStream::GetVolume()
{
    return m_pRing ? m_pRing->GetVolume() : 0;
}

void COggStream::ToggleMute()
{
    if (m_pRing)
        m_pRing->ToggleMute();
}

DWORD COggStream::Run()
{
    if (!m_pReadBuffer && !Init())
        return 1;
    int nFailures = 0;
    while (nFailures < MaxFailures)
    {
        const int nState = GetState();
        if (nState == None || nState == Stopped || nState == PausedOnce || nState == PausedLooped)
        {
            if (!Suspend())
                return 0;
            continue;
        }
        if (nState == Draining || !m_pRing || m_pRing->GetAvailableSize() <= RefillThreshold)
        {
            if (WaitForStop(10))
                return 0;
        }
        else
        {
            // Refill while there is room and the stream still wants data;
            // only failures in a row count, a good fill forgives the past.
            while (nFailures < MaxFailures && m_pRing->GetAvailableSize() > RefillThreshold)
            {
                const int nFillState = GetState();
                if (nFillState != PlayingOnce && nFillState != PlayingLooped)
                    break;
                if (FillBuffer())
                    nFailures = 0;
                else
                    ++nFailures;
                // The watcher stopped a ring that ran dry: start it again
                // once enough is queued.
                if (m_pRing->IsEnded() && !m_pRing->IsPlaying() &&
                    m_pRing->GetBufferSize() - m_pRing->GetAvailableSize() > RefillThreshold)
                    m_pRing->Play();
                if (IsStopRequested())
                    return 0;
            }
        }
        {
            CSoundLockGuard guard(m_Lock);
            if (m_nState == PlayingOnce || m_nState == Draining || m_nState == PlayingLooped)
            {
                const bool bDataLeft = m_pReader && m_pReader->GetRemaining() > 0;
                if (!m_pRing->IsPlaying() && !(bDataLeft && m_pRing->IsEnded()))
                    m_nState = Stopped;
            }
        }
    }
    LogPrintf(&g_Log, "OggStream::Run NumFails >= 10\n");
    Stop();
    return 0;
}
