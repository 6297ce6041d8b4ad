// Creation, filling and playing of sound objects; volume and 3D placement are
// in SoundObject3D.cpp.
#include "Engine/SoundObject.h"

#include "Engine/Log.h"
#include "Engine/SoundRead.h"
#include "Engine/StringUtils.h"

#include <algorithm>
#include <vector>

std::vector<SoundObject*> g_SoundObjects;
SoundObject::CLoadingProgressHandler* g_pSoundLoadingProgressHandler = nullptr;
SoundObject::CAttenuationModel* g_pSoundAttenuationModel = nullptr;

namespace
{
// Decoding in steps of this size keeps the loading screen moving.
const unsigned kFillStepBytes = 100000;
} // namespace

SoundObject::SoundObject()
{
    g_SoundObjects.push_back(this);
}

SoundObject::~SoundObject()
{
    g_SoundObjects.erase(std::remove(g_SoundObjects.begin(), g_SoundObjects.end(), this), g_SoundObjects.end());
    ReleaseResources();
}

void SoundObject::ReleaseResources()
{
    delete m_pReader;
    m_pReader = nullptr;
    if (m_p3DBuffer)
    {
        m_p3DBuffer->Release();
        m_p3DBuffer = nullptr;
    }
    if (m_pDSBuffer)
    {
        m_pDSBuffer->Release();
        m_pDSBuffer = nullptr;
    }
    m_bPlaying = 0;
    m_bPausedForDistance = false;
}

void SoundObject::SetLoadingProgressHandler(CLoadingProgressHandler* pHandler)
{
    g_pSoundLoadingProgressHandler = pHandler;
}

HRESULT SoundObject::Create(unsigned nResourceId, const std::string& name, int nKind, bool b3D,
                            bool bFrequencyControl)
{
    if (!g_pDS)
    {
        LogPrintf(&g_Log, "  SoundObject error: No DirectSound interface\n");
        return E_FAIL;
    }
    HRESULT hr = CreateStaticBuffer(nResourceId, name, nKind, b3D, bFrequencyControl);
    if (FAILED(hr))
        return hr;
    m_nSourceId = nResourceId;
    m_SourceName = name;
    hr = FillBuffer();
    if (m_pReader)
        m_pReader->Close();
    if (FAILED(hr))
    {
        // A buffer that could not be filled would play garbage or nothing:
        // the object stays empty and says so.
        ReleaseResources();
        return hr;
    }
    m_Name = name.empty() ? FormatString("Sound id %u", nResourceId) : name;
    return S_OK;
}

HRESULT SoundObject::CreateStaticBuffer(unsigned nResourceId, const std::string& name, int nKind, bool b3D,
                                        bool bFrequencyControl)
{
    if (!g_pDS || !g_pDSListener)
    {
        LogPrintf(&g_Log, "  SoundObject::CreateStaticBuffer error: No DirectSoundListener interface\n");
        return E_FAIL;
    }
    ReleaseResources();

    if (nKind == Wave)
        m_pReader = new CWaveSoundRead;
    else if (nKind == OggVorbis)
        m_pReader = new COggSoundRead;
    else
        return E_FAIL;
    HRESULT hr = m_pReader->Open(nResourceId, name.c_str());
    if (FAILED(hr))
    {
        ReleaseResources();
        return hr;
    }

    // A wave format may carry extra bytes behind the structure, which
    // DirectSound reads: hand it the whole format, not the 18-byte copy.
    WAVEFORMATEX format = m_pReader->GetFormat();
    const WAVEFORMATEX* pFormat = &format;
    if (auto* pWave = dynamic_cast<CWaveSoundRead*>(m_pReader))
        pFormat = pWave->GetFullFormat();

    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
    if (b3D)
        desc.dwFlags |= DSBCAPS_CTRL3D;
    if (bFrequencyControl)
        desc.dwFlags |= DSBCAPS_CTRLFREQUENCY;
    desc.dwBufferBytes = m_pReader->GetSize();
    desc.lpwfxFormat = const_cast<WAVEFORMATEX*>(pFormat);
    desc.guid3DAlgorithm = DS3DALG_DEFAULT;
    hr = g_pDS->CreateSoundBuffer(&desc, &m_pDSBuffer, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  SoundObject::CreateStaticBuffer error: g_pDS->CreateSoundBuffer for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
        m_pDSBuffer = nullptr;
        ReleaseResources();
        return hr;
    }
    m_nByteSize = desc.dwBufferBytes;
    m_nBlockAlign = std::max<unsigned>(format.nBlockAlign, 1u);
    m_fDuration = static_cast<float>(m_nByteSize) / static_cast<float>(format.nAvgBytesPerSec);
    m_pDSBuffer->GetFrequency(&m_dwFrequency);

    if (b3D)
    {
        if (hr == DS_NO_VIRTUALIZATION)
            LogPrintf(&g_Log,
                      "  SoundObject::CreateStaticBuffer warning: CreateSoundBuffer returned DS_NO_VIRTUALIZATION\n");
        hr = m_pDSBuffer->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&m_p3DBuffer));
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "  SoundObject::CreateStaticBuffer error: QueryInterface for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
            m_p3DBuffer = nullptr;
            ReleaseResources();
            return hr;
        }
        m_3DParams = DS3DBUFFER{};
        m_3DParams.dwSize = sizeof(DS3DBUFFER);
        hr = m_p3DBuffer->GetAllParameters(&m_3DParams);
        if (FAILED(hr))
            LogPrintf(&g_Log, "  SoundObject::CreateStaticBuffer error: GetAllParameters for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
        m_3DParams.dwMode = DS3DMODE_NORMAL;
        hr = m_p3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
        if (FAILED(hr))
            LogPrintf(&g_Log, "  SoundObject::CreateStaticBuffer error: SetAllParameters for %s returned %s\n",
                      m_Name.c_str(), GetSoundErrorName(hr));
        if (g_pSoundAttenuationModel)
            m_pAttenuationModel = g_pSoundAttenuationModel;
    }
    return S_OK;
}

HRESULT SoundObject::FillBuffer()
{
    if (!m_pReader || !m_pDSBuffer)
        return E_FAIL;
    // Zeroed, so that whatever the source does not deliver plays as silence.
    std::vector<BYTE> data(m_nByteSize, 0);
    unsigned nOffset = 0;
    while (nOffset < m_nByteSize)
    {
        unsigned nRead = 0;
        HRESULT hr = m_pReader->Read(std::min(kFillStepBytes, m_nByteSize - nOffset), data.data() + nOffset, &nRead);
        if (FAILED(hr))
            return hr;
        if (g_pSoundLoadingProgressHandler)
            g_pSoundLoadingProgressHandler->OnLoadingProgress(0, 0);
        if (nRead == 0)
            break;
        nOffset += nRead;
    }
    m_pReader->Reset();

    void* pPart1 = nullptr;
    void* pPart2 = nullptr;
    DWORD dwBytes1 = 0;
    DWORD dwBytes2 = 0;
    HRESULT hr = m_pDSBuffer->Lock(0, m_nByteSize, &pPart1, &dwBytes1, &pPart2, &dwBytes2, 0);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  SoundObject::FillBuffer error: m_pDSBuffer->Lock for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
        return hr;
    }
    std::copy_n(data.data(), std::min<size_t>(dwBytes1, data.size()), static_cast<BYTE*>(pPart1));
    return m_pDSBuffer->Unlock(pPart1, dwBytes1, pPart2, dwBytes2);
}

HRESULT SoundObject::RestoreBuffers()
{
    if (!m_pDSBuffer)
        return E_FAIL;
    DWORD dwStatus = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&dwStatus);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  SoundObject::RestoreBuffers error: m_pDSBuffer->GetStatus for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
        return hr;
    }
    if (!(dwStatus & DSBSTATUS_BUFFERLOST))
        return S_OK;
    while ((hr = m_pDSBuffer->Restore()) == DSERR_BUFFERLOST)
        Sleep(10);
    if (FAILED(hr))
        return hr;
    // The reader was closed after the first filling: open the source again.
    if (!m_pReader || FAILED(hr = m_pReader->Open(m_nSourceId, m_SourceName.c_str())))
        return FAILED(hr) ? hr : E_FAIL;
    hr = FillBuffer();
    m_pReader->Close();
    return hr;
}

HRESULT SoundObject::PlayFromStart(bool bLoop)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    DWORD dwStatus = 0;
    HRESULT hr = m_pDSBuffer->GetStatus(&dwStatus);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  SoundObject::PlayBuffer error: m_pDSBuffer->GetStatus for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
        return hr;
    }
    if (dwStatus & DSBSTATUS_BUFFERLOST)
    {
        hr = RestoreBuffers();
        if (FAILED(hr))
            return hr;
    }
    // A sound that already plays starts over; its looping mode stays.
    if ((dwStatus & DSBSTATUS_PLAYING) || m_bPausedForDistance)
        hr = m_pDSBuffer->SetCurrentPosition(0);
    else
        hr = m_pDSBuffer->Play(0, 0, bLoop ? DSBPLAY_LOOPING : 0);
    if (FAILED(hr))
        LogPrintf(&g_Log, "  SoundObject::PlayBuffer error: Play for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
    return hr;
}

HRESULT SoundObject::PlayBuffer(bool bLoop)
{
    HRESULT hr = PlayFromStart(bLoop);
    if (FAILED(hr))
        return hr;
    m_nRepeatsRemaining = 1;
    m_bLooping = bLoop;
    m_bPlaying = 1;
    return hr;
}

HRESULT SoundObject::PlayBuffer(int nCount)
{
    HRESULT hr = PlayFromStart(false);
    if (FAILED(hr))
        return hr;
    m_nRepeatsRemaining = nCount;
    m_bLooping = false;
    m_bPlaying = 1;
    return hr;
}

HRESULT SoundObject::StopBuffer()
{
    if (!m_pDSBuffer)
        return E_FAIL;
    if (!m_bPausedForDistance)
    {
        HRESULT hr = m_pDSBuffer->Stop();
        if (FAILED(hr))
            return hr;
    }
    m_bPlaying = 0;
    m_bPausedForDistance = false;
    return m_pDSBuffer->SetCurrentPosition(0);
}

bool SoundObject::IsPlaying()
{
    if (m_bPlaying && m_bPausedForDistance)
        return true;
    DWORD dwStatus = 0;
    return m_pDSBuffer && SUCCEEDED(m_pDSBuffer->GetStatus(&dwStatus)) && (dwStatus & DSBSTATUS_PLAYING);
}

HRESULT SoundObject::SetPlayPosition(float fSeconds)
{
    if (!m_pDSBuffer || !(fSeconds < m_fDuration) || fSeconds < 0.0f)
        return E_FAIL;
    DWORD dwPosition = static_cast<DWORD>(fSeconds / m_fDuration * static_cast<float>(m_nByteSize));
    // On a sample frame, or the channels of a stereo sound would swap.
    dwPosition -= dwPosition % m_nBlockAlign;
    HRESULT hr = m_pDSBuffer->SetCurrentPosition(dwPosition);
    if (m_bPausedForDistance)
    {
        m_fPausedPlayPosition = fSeconds;
        m_dwPauseTime = timeGetTime();
    }
    return hr;
}

float SoundObject::GetPlayPosition()
{
    DWORD dwPlay = 0;
    if (!m_pDSBuffer || m_nByteSize == 0 || FAILED(m_pDSBuffer->GetCurrentPosition(&dwPlay, nullptr)))
        return -1.0f;
    return static_cast<float>(dwPlay) / static_cast<float>(m_nByteSize) * m_fDuration;
}

void SoundObject::Update()
{
    if (m_pAttachedObject)
        UpdatePosition();
    if (m_nRepeatsRemaining > 0 && !IsPlaying())
    {
        --m_nRepeatsRemaining;
        if (m_nRepeatsRemaining > 0)
            PlayBuffer(m_nRepeatsRemaining);
    }
    if (m_pAttenuationModel)
        ApplyDistanceModel();
}

void SoundObject::UpdateAll()
{
    // A copy: an update may not change the list, but a careless handler
    // deleting a sound must not break the walk.
    std::vector<SoundObject*> sounds = g_SoundObjects;
    for (SoundObject* pSound : sounds)
        if (std::find(g_SoundObjects.begin(), g_SoundObjects.end(), pSound) != g_SoundObjects.end())
            pSound->Update();
}

DSBCAPS SoundObject::GetCaps()
{
    DSBCAPS caps = {};
    caps.dwSize = sizeof(DSBCAPS);
    if (m_pDSBuffer)
        m_pDSBuffer->GetCaps(&caps);
    return caps;
}

DWORD SoundObject::GetBufferFrequency()
{
    DWORD dwFrequency = 0;
    if (m_pDSBuffer && FAILED(m_pDSBuffer->GetFrequency(&dwFrequency)))
        dwFrequency = 0;
    return dwFrequency;
}

HRESULT SoundObject::SetFrequency(DWORD dwFrequency)
{
    if (!m_pDSBuffer)
        return E_FAIL;
    const DSCAPS& caps = GetSoundDeviceCaps();
    dwFrequency = std::max(dwFrequency, caps.dwMinSecondarySampleRate);
    dwFrequency = std::min(dwFrequency, caps.dwMaxSecondarySampleRate);
    return m_pDSBuffer->SetFrequency(dwFrequency);
}

bool SoundObject::IsSoftwareMixed()
{
    return !(GetCaps().dwFlags & DSBCAPS_LOCHARDWARE);
}
