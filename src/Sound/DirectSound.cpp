#include "Engine/DirectSound.h"

#include "Engine/Log.h"

#include <dxerr9.h>

#include <algorithm>
#include <cmath>

IDirectSound8* g_pDS = nullptr;
IDirectSoundBuffer* g_pDSBPrimary = nullptr;
IDirectSound3DListener8* g_pDSListener = nullptr;

namespace
{
DSCAPS g_DeviceCaps = {};
DS3DLISTENER g_ListenerParams = {};
D3DVECTOR g_ListenerPosition = {};
LONG g_lPrimaryVolume = 0;
bool g_bPrimaryMuted = false;

void LogDeviceCaps(const DSCAPS& caps)
{
    LogPrintf(&g_Log, " Sound device parameters:\n");
    static const struct
    {
        DWORD dwFlag;
        const char* pszText;
    } kFlags[] = {
        {DSCAPS_EMULDRIVER, "  is being emulated through the waveform-audio functions\n"},
        {DSCAPS_PRIMARY16BIT, "  supports primary sound buffers with 16-bit samples\n"},
        {DSCAPS_PRIMARYSTEREO, "  supports stereo primary buffers\n"},
        {DSCAPS_SECONDARY16BIT, "  supports hardware-mixed secondary sound buffers with 16-bit samples\n"},
        {DSCAPS_SECONDARYSTEREO, "  supports hardware-mixed stereo secondary buffers\n"},
    };
    for (const auto& flag : kFlags)
        if (caps.dwFlags & flag.dwFlag)
            LogPrintf(&g_Log, "%s", flag.pszText);
    LogPrintf(&g_Log, "  supports sample rates from %u Hz to %u Hz\n", static_cast<unsigned>(caps.dwMinSecondarySampleRate),
              static_cast<unsigned>(caps.dwMaxSecondarySampleRate));
    LogPrintf(&g_Log, "  number of unallocated static buffers %u\n",
              static_cast<unsigned>(caps.dwFreeHwMixingStaticBuffers));
    LogPrintf(&g_Log, "  maximum number of static buffers %u\n", static_cast<unsigned>(caps.dwMaxHwMixingStaticBuffers));
    LogPrintf(&g_Log, "  number of unallocated 3-D buffers %u\n", static_cast<unsigned>(caps.dwFreeHw3DStaticBuffers));
    LogPrintf(&g_Log, "  maximum number of static 3-D buffers %u\n", static_cast<unsigned>(caps.dwMaxHw3DStaticBuffers));
}

HRESULT CreatePrimaryBuffer()
{
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof(DSBUFFERDESC);
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
    desc.guid3DAlgorithm = DS3DALG_DEFAULT;
    HRESULT hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (SUCCEEDED(hr))
        return hr;
    LogPrintf(&g_Log, "  InitDirectSound error: CreateSoundBuffer with DSBCAPS_CTRLVOLUME returned %s\n",
              GetSoundErrorName(hr));
    // Some devices refuse volume control on the primary buffer; the mute
    // toggle then has no effect, but everything else works.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
    hr = g_pDS->CreateSoundBuffer(&desc, &g_pDSBPrimary, nullptr);
    if (FAILED(hr))
        LogPrintf(&g_Log, "  InitDirectSound error: CreateSoundBuffer returned %s\n", GetSoundErrorName(hr));
    return hr;
}

template <class T> void ReleaseGlobal(T*& p, const char* pszText)
{
    if (!p)
        return;
    p->Release();
    p = nullptr;
    LogPrintf(&g_Log, "%s", pszText);
}
} // namespace

const char* GetSoundErrorName(HRESULT hr)
{
    return DXGetErrorString9A(hr);
}

BOOL CALLBACK SoundDeviceEnumCallback(LPGUID, LPCSTR pszDescription, LPCSTR pszModule, LPVOID)
{
    LogPrintf(&g_Log, " Sound device: %s\n", pszDescription ? pszDescription : "");
    LogPrintf(&g_Log, " Device module: %s\n", pszModule ? pszModule : "");
    return TRUE;
}

HRESULT InitDirectSound(HWND hWnd)
{
    HRESULT hr = CoInitialize(nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  InitDirectSound error: CoInitialize returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    DirectSoundEnumerateA(SoundDeviceEnumCallback, nullptr);

    hr = DirectSoundCreate8(nullptr, &g_pDS, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  InitDirectSound error: DirectSoundCreate8 returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    g_DeviceCaps = GetSoundDeviceBufferCaps();
    LogDeviceCaps(g_DeviceCaps);
    LogPrintf(&g_Log, "%s\n", GetSoundDeviceSpeakerConfig().c_str());

    hr = g_pDS->SetCooperativeLevel(hWnd, DSSCL_PRIORITY);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  InitDirectSound error: SetCooperativeLevel returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    hr = CreatePrimaryBuffer();
    if (FAILED(hr))
        return hr;
    hr = g_pDSBPrimary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&g_pDSListener));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  InitDirectSound error: QueryInterface( IID_IDirectSound3DListener8 ) returned %s\n",
                  GetSoundErrorName(hr));
        return hr;
    }
    g_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    g_pDSListener->GetAllParameters(&g_ListenerParams);
    g_ListenerPosition = D3DVECTOR{};

    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.nSamplesPerSec = 44100;
    format.nAvgBytesPerSec = 176400;
    format.nBlockAlign = 4;
    format.wBitsPerSample = 16;
    hr = g_pDSBPrimary->SetFormat(&format);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  InitDirectSound error: SetFormat returned %s\n", GetSoundErrorName(hr));
        return hr;
    }
    g_pDSBPrimary->GetVolume(&g_lPrimaryVolume);
    return S_OK;
}

int FreeDirectSound()
{
    if (g_bPrimaryMuted && g_pDSBPrimary)
        g_pDSBPrimary->SetVolume(g_lPrimaryVolume);
    g_bPrimaryMuted = false;
    ReleaseGlobal(g_pDSBPrimary, " Release g_pDSBPrimary\n");
    ReleaseGlobal(g_pDSListener, " Release g_pDSListener\n");
    ReleaseGlobal(g_pDS, " Release g_pDS\n");
    g_DeviceCaps = DSCAPS{};
    CoUninitialize();
    return 0;
}

IDirectSound8* GetDirectSound()
{
    return g_pDS;
}

const DSCAPS& GetSoundDeviceCaps()
{
    return g_DeviceCaps;
}

DSCAPS GetSoundDeviceBufferCaps()
{
    DSCAPS caps = {};
    caps.dwSize = sizeof(DSCAPS);
    HRESULT hr = g_pDS ? g_pDS->GetCaps(&caps) : E_FAIL;
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  GetSoundDeviceBufferCaps error: GetCaps returned %s\n", GetSoundErrorName(hr));
        caps = DSCAPS{};
        caps.dwSize = sizeof(DSCAPS);
    }
    return caps;
}

std::string GetSoundDeviceSpeakerConfig()
{
    static const char* const kUnknown = "unknown speaker config";
    if (!g_pDS)
        return kUnknown;
    DWORD dwConfig = 0;
    HRESULT hr = g_pDS->GetSpeakerConfig(&dwConfig);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  GetSoundDeviceSpeakerConfig error: GetSpeakerConfig returned %s\n",
                  GetSoundErrorName(hr));
        return kUnknown;
    }
    switch (DSSPEAKER_CONFIG(dwConfig))
    {
    case DSSPEAKER_DIRECTOUT:
        return "The audio is passed through directly, without being configured for speakers.";
    case DSSPEAKER_HEADPHONE:
        return "The audio is played through headphones.";
    case DSSPEAKER_MONO:
        return "The audio is played through a single speaker.";
    case DSSPEAKER_QUAD:
        return "The audio is played through quadraphonic speakers.";
    case DSSPEAKER_STEREO:
    {
        std::string text = "The audio is played through stereo speakers.\n";
        switch (DSSPEAKER_GEOMETRY(dwConfig))
        {
        case DSSPEAKER_GEOMETRY_MIN:
        case DSSPEAKER_GEOMETRY_NARROW:
        case DSSPEAKER_GEOMETRY_WIDE:
        case DSSPEAKER_GEOMETRY_MAX:
            text += "The speakers are directed over an arc of " + std::to_string(DSSPEAKER_GEOMETRY(dwConfig)) +
                    " degrees.";
            break;
        default:
            break;
        }
        return text;
    }
    case DSSPEAKER_SURROUND:
        return "The audio is played through surround speakers.";
    case DSSPEAKER_5POINT1:
        return "The audio is played through a speaker arrangement of five surround speakers with a subwoofer.";
    case DSSPEAKER_7POINT1:
        return "The audio is played through a speaker arrangement of seven surround speakers with a subwoofer.";
    default:
        return kUnknown;
    }
}

HRESULT SetDistanceFactor(float fMetersPerUnit)
{
    g_ListenerParams.flDistanceFactor = fMetersPerUnit;
    if (!g_pDSListener)
        return E_FAIL;
    HRESULT hr = g_pDSListener->SetDistanceFactor(fMetersPerUnit, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_Log, "  SetDistanceFactor error: SetDistanceFactor returned %s\n", GetSoundErrorName(hr));
    return hr;
}

HRESULT SetRolloffFactor(float fRolloff)
{
    g_ListenerParams.flRolloffFactor = fRolloff;
    if (!g_pDSListener)
        return E_FAIL;
    HRESULT hr = g_pDSListener->SetRolloffFactor(fRolloff, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_Log, "  SetRolloffFactor error: SetRolloffFactor returned %s\n", GetSoundErrorName(hr));
    return hr;
}

float GetDistanceFactor()
{
    if (!g_pDSListener)
        return 0.0f;
    float fFactor = 0.0f;
    HRESULT hr = g_pDSListener->GetDistanceFactor(&fFactor);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  GetDistanceFactor error: GetDistanceFactor returned %s\n", GetSoundErrorName(hr));
        return 0.0f;
    }
    return fFactor;
}

HRESULT SetListenerParameters(const D3DVECTOR& position, const D3DVECTOR& velocity, const D3DVECTOR& front,
                              const D3DVECTOR& top, float fDopplerFactor)
{
    g_ListenerPosition = position;
    g_ListenerParams.dwSize = sizeof(DS3DLISTENER);
    g_ListenerParams.vPosition = SwapSoundAxes(position);
    g_ListenerParams.vVelocity = SwapSoundAxes(velocity);
    g_ListenerParams.vOrientFront = SwapSoundAxes(front);
    g_ListenerParams.vOrientTop = SwapSoundAxes(top);
    g_ListenerParams.flDopplerFactor = fDopplerFactor;
    if (!g_pDSListener)
        return E_FAIL;
    return g_pDSListener->SetAllParameters(&g_ListenerParams, DS3D_IMMEDIATE);
}

D3DVECTOR GetListenerPosition()
{
    return g_ListenerPosition;
}

void TogglePrimaryMute()
{
    if (!g_pDSBPrimary)
        return;
    if (g_bPrimaryMuted)
    {
        g_pDSBPrimary->SetVolume(g_lPrimaryVolume);
        g_bPrimaryMuted = false;
    }
    else
    {
        g_pDSBPrimary->SetVolume(DSBVOLUME_MIN);
        g_bPrimaryMuted = true;
    }
}

int PercentToDSVolume(int nPercent)
{
    // Outside 0..100 the logarithm would give a gain above unity or no number.
    nPercent = std::clamp(nPercent, 0, 100);
    if (nPercent == 0)
        return DSBVOLUME_MIN;
    float fLog = std::log10(static_cast<float>(nPercent) / 100.0f);
    return static_cast<int>(std::floor(5000.0f * fLog + 0.5f));
}

int DSVolumeToPercent(int nVolume)
{
    if (nVolume == DSBVOLUME_MIN)
        return 0;
    return static_cast<int>(std::floor(100.0 * std::pow(10.0, nVolume / 5000.0) + 0.5));
}
