#include "Engine/SoundStream.h"

#include "Engine/Log.h"
#include "Sound/SoundLock.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

DirectSoundStream::DirectSoundStream()
{
    InitializeCriticalSection(&m_Lock);
}

DirectSoundStream::~DirectSoundStream()
{
    // The watcher reads the buffer: it ends before the buffer goes.
    StopThread();
    if (m_pSoundBuffer)
    {
        m_pSoundBuffer->Stop();
        m_pSoundBuffer->Release();
        m_pSoundBuffer = nullptr;
    }
    DeleteCriticalSection(&m_Lock);
}

bool DirectSoundStream::Create(IDirectSound8* pDirectSound, const WAVEFORMATEX& format)
{
    if (!pDirectSound)
        return false;
    CSoundLockGuard guard(m_Lock);
    m_Format = format;
    m_Format.cbSize = 0;
    m_Desc = DSBUFFERDESC{};
    m_Desc.dwSize = sizeof(DSBUFFERDESC);
    m_Desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_CTRLVOLUME | DSBCAPS_STATIC;
    m_Desc.dwBufferBytes = m_Format.nAvgBytesPerSec * 3;
    m_Desc.lpwfxFormat = &m_Format;
    m_Desc.guid3DAlgorithm = DS3DALG_DEFAULT;
    HRESULT hr = pDirectSound->CreateSoundBuffer(&m_Desc, &m_pSoundBuffer, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "pDirectSound->CreateSoundBuffer FAILED: %x\n", static_cast<unsigned>(hr));
        m_pSoundBuffer = nullptr;
        return false;
    }
    m_Caps = DSBCAPS{};
    m_Caps.dwSize = sizeof(DSBCAPS);
    hr = m_pSoundBuffer->GetCaps(&m_Caps);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->GetCaps FAILED: %x\n", static_cast<unsigned>(hr));
        m_pSoundBuffer->Release();
        m_pSoundBuffer = nullptr;
        return false;
    }
    m_nState = Stopped;
    return true;
}

DWORD DirectSoundStream::GetAvailableSize()
{
    CSoundLockGuard guard(m_Lock);
    if (!m_pSoundBuffer)
        return 0;
    DWORD dwPlay = 0;
    HRESULT hr = m_pSoundBuffer->GetCurrentPosition(&dwPlay, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->GetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    if (dwPlay < m_dwWriteOffset)
        return m_Caps.dwBufferBytes + dwPlay - m_dwWriteOffset;
    if (m_dwWriteOffset < dwPlay)
        return dwPlay - m_dwWriteOffset;
    return m_Caps.dwBufferBytes;
}

bool DirectSoundStream::AddSoundData(const BYTE* pData, DWORD dwSize)
{
    CSoundLockGuard guard(m_Lock);
    if (!m_pSoundBuffer || !pData || dwSize == 0)
        return false;
    if (GetAvailableSize() < dwSize)
    {
        LogPrintf(&g_Log, "DirectSoundStream::AddSoundData: GetAvailableSize() < dwSize\n");
        return false;
    }
    void* pPart1 = nullptr;
    void* pPart2 = nullptr;
    DWORD dwBytes1 = 0;
    DWORD dwBytes2 = 0;
    HRESULT hr = m_pSoundBuffer->Lock(m_dwWriteOffset, dwSize, &pPart1, &dwBytes1, &pPart2, &dwBytes2, 0);
    if (hr == DSERR_BUFFERLOST)
    {
        m_pSoundBuffer->Restore();
        hr = m_pSoundBuffer->Lock(0, dwSize, &pPart1, &dwBytes1, &pPart2, &dwBytes2, DSBLOCK_FROMWRITECURSOR);
    }
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->Lock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    std::memcpy(pPart1, pData, dwBytes1);
    if (pPart2 && dwBytes1 < dwSize)
        std::memcpy(pPart2, pData + dwBytes1, std::min(dwBytes2, dwSize - dwBytes1));
    hr = m_pSoundBuffer->Unlock(pPart1, dwBytes1, pPart2, dwBytes2);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->Unlock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_BytesWritten += dwSize;
    m_dwWriteOffset = (m_dwWriteOffset + dwSize) % m_Caps.dwBufferBytes;
    return true;
}

bool DirectSoundStream::AddSilence()
{
    const DWORD dwSize = static_cast<DWORD>(m_Format.nAvgBytesPerSec * 0.1);
    std::vector<BYTE> silence;
    try
    {
        silence.assign(dwSize, 0);
    }
    catch (const std::bad_alloc&)
    {
        LogPrintf(&g_Log, "AddSilence::malloc FAILED\n");
        return false;
    }
    return AddSoundData(silence.data(), dwSize);
}

bool DirectSoundStream::ClearFreeSpace()
{
    CSoundLockGuard guard(m_Lock);
    const DWORD dwFree = GetAvailableSize();
    if (!m_pSoundBuffer || dwFree == 0)
        return false;
    void* pPart1 = nullptr;
    void* pPart2 = nullptr;
    DWORD dwBytes1 = 0;
    DWORD dwBytes2 = 0;
    HRESULT hr = m_pSoundBuffer->Lock(m_dwWriteOffset, dwFree, &pPart1, &dwBytes1, &pPart2, &dwBytes2, 0);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->Lock FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    std::memset(pPart1, 0, dwBytes1);
    if (pPart2)
        std::memset(pPart2, 0, dwBytes2);
    m_pSoundBuffer->Unlock(pPart1, dwBytes1, pPart2, dwBytes2);
    return true;
}

WAVEFORMATEX DirectSoundStream::GetFormat()
{
    WAVEFORMATEX format = {};
    if (!m_pSoundBuffer)
        return format;
    HRESULT hr = m_pSoundBuffer->GetFormat(&format, sizeof(format), nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->GetFormat FAILED: %x\n", static_cast<unsigned>(hr));
        format = WAVEFORMATEX{};
    }
    return format;
}

bool DirectSoundStream::Play()
{
    {
        CSoundLockGuard guard(m_Lock);
        if (!m_pSoundBuffer)
        {
            LogPrintf(&g_Log, "DirectSoundStream == Can't play!\n");
            return false;
        }
        HRESULT hr = m_pSoundBuffer->Play(0, 0, DSBPLAY_LOOPING);
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "m_pSoundBuffer->Play FAILED: %x\n", static_cast<unsigned>(hr));
            return false;
        }
        m_bEnded = false;
        m_dwStartTime = timeGetTime();
        m_nState = Playing;
    }
    CThreadT<1>::Resume();
    return true;
}

bool DirectSoundStream::Stop()
{
    CSoundLockGuard guard(m_Lock);
    return StopLocked();
}

bool DirectSoundStream::StopLocked()
{
    if (!m_pSoundBuffer || m_nState != Playing)
        return false;
    HRESULT hr = m_pSoundBuffer->Stop();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    hr = m_pSoundBuffer->SetCurrentPosition(0);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->SetCurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_dwWriteOffset = 0;
    m_BytesWritten = 0;
    m_nState = Stopped;
    return true;
}

bool DirectSoundStream::IsPlaying()
{
    CSoundLockGuard guard(m_Lock);
    return m_pSoundBuffer && m_nState == Playing;
}

bool DirectSoundStream::IsEnded()
{
    CSoundLockGuard guard(m_Lock);
    return m_bEnded;
}

bool DirectSoundStream::IsFinished()
{
    CSoundLockGuard guard(m_Lock);
    return m_bEnded && !(m_pSoundBuffer && m_nState == Playing);
}

ULONGLONG DirectSoundStream::GetBytesWritten()
{
    CSoundLockGuard guard(m_Lock);
    return m_BytesWritten;
}

bool DirectSoundStream::SetVolume(int nPercent)
{
    if (!m_pSoundBuffer)
        return false;
    return m_Mute.SetVolume(nPercent, [this](int nApplied) {
        HRESULT hr = m_pSoundBuffer->SetVolume(PercentToDSVolume(nApplied));
        if (FAILED(hr))
            LogPrintf(&g_Log, "m_pSoundBuffer->SetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return SUCCEEDED(hr);
    });
}

int DirectSoundStream::GetVolume()
{
    if (!m_pSoundBuffer)
        return 0;
    LONG lVolume = 0;
    HRESULT hr = m_pSoundBuffer->GetVolume(&lVolume);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pSoundBuffer->GetVolume FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    return DSVolumeToPercent(lVolume);
}

void DirectSoundStream::ToggleMute()
{
    if (!m_pSoundBuffer)
        return;
    m_Mute.Toggle([this] { return GetVolume(); }, [this] { m_pSoundBuffer->SetVolume(DSBVOLUME_MIN); },
                  [this](int nPercent) { return SetVolume(nPercent); });
}

DWORD DirectSoundStream::Run()
{
    for (;;)
    {
        bool bIdle;
        {
            CSoundLockGuard guard(m_Lock);
            if (!m_pSoundBuffer)
                return 1;
            bIdle = m_nState != Playing;
            if (!bIdle)
            {
                // The end is judged by the time since Play: the play cursor
                // of a looping buffer cannot tell a lap from the end.
                const double played =
                    static_cast<double>(m_Format.nAvgBytesPerSec) * (timeGetTime() - m_dwStartTime) * 0.001;
                if (!m_bEnded && played >= static_cast<double>(m_BytesWritten))
                {
                    m_bEnded = true;
                    StopLocked();
                }
            }
        }
        if (bIdle ? !Suspend() : WaitForStop(50))
            return 0;
    }
}
