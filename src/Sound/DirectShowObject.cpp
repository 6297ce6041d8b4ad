#include "Engine/DirectShowObject.h"

#include "Engine/DirectSound.h"
#include "Engine/Log.h"
#include "Sound/SoundLock.h"

namespace
{
// The worker waits for the end of the stream in slices of this length, so
// that it notices a stop or a request to end without being killed.
const LONG kCompletionSliceMs = 50;
const DWORD kPlayOutMs = 500;

// Wine's audio renderer reports the end of the stream once the last data is
// in its buffer, about a quarter of a second before it is heard, and neither
// the position nor the clock tells the difference. Windows' renderer reports
// it once the data has played, so there the end is acted on at once: a wait
// would only put silence between the rounds of a looping track.
bool IsEndReportedBeforeHeard()
{
    static const bool bEarly = [] {
        HMODULE hNtdll = GetModuleHandleA("ntdll.dll");
        return hNtdll && GetProcAddress(hNtdll, "wine_get_version");
    }();
    return bEarly;
}

template <class T> void ReleaseInterface(T*& p)
{
    if (p)
    {
        p->Release();
        p = nullptr;
    }
}
} // namespace

DirectShowObject::DirectShowObject()
{
    InitializeCriticalSection(&m_Lock);
}

DirectShowObject::~DirectShowObject()
{
    if (IsPlaying())
        Stop();
    ReleaseGraph();
    DeleteCriticalSection(&m_Lock);
}

bool DirectShowObject::CreateGraph()
{
    CSoundLockGuard guard(m_Lock);
    if (m_nState != NoGraph)
        return true;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_pGraphBuilder));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "CoCreateInstance(CLSID_FilterGraph) FAILED: %x\n", static_cast<unsigned>(hr));
        m_pGraphBuilder = nullptr;
        return false;
    }
    hr = m_pGraphBuilder->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_pMediaControl));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pGraphBuilder->QueryInterface(IID_IMediaControl) FAILED: %x\n", static_cast<unsigned>(hr));
        m_pMediaControl = nullptr;
    }
    hr = m_pGraphBuilder->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_pMediaEvent));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pGraphBuilder->QueryInterface(IID_IMediaEvent) FAILED: %x\n", static_cast<unsigned>(hr));
        m_pMediaEvent = nullptr;
    }
    hr = m_pGraphBuilder->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_pMediaPosition));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pGraphBuilder->QueryInterface(IID_IMediaPosition) FAILED: %x\n",
                  static_cast<unsigned>(hr));
        m_pMediaPosition = nullptr;
    }
    hr = m_pGraphBuilder->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_pBasicAudio));
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pGraphBuilder->QueryInterface(IID_IBasicAudio) FAILED: %x\n", static_cast<unsigned>(hr));
        m_pBasicAudio = nullptr;
    }
    m_nState = Stopped;
    return true;
}

bool DirectShowObject::Open(const std::string& path)
{
    if (!m_pGraphBuilder)
        return false;
    WCHAR szPath[MAX_PATH + 1] = {};
    // The whole path or nothing: a cut path could name another file.
    int nChars = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, szPath, MAX_PATH + 1);
    if (nChars == 0 || path.empty())
        return false;
    HRESULT hr = m_pGraphBuilder->RenderFile(szPath, nullptr);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pGraphBuilder->RenderFile FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    IVideoWindow* pVideoWindow = nullptr;
    if (SUCCEEDED(m_pGraphBuilder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&pVideoWindow))))
    {
        pVideoWindow->put_AutoShow(OAFALSE);
        pVideoWindow->Release();
    }
    return true;
}

bool DirectShowObject::Play(bool bLoop)
{
    {
        CSoundLockGuard guard(m_Lock);
        if (!m_pMediaControl)
            return false;
        // A stop rewinds: a playing track starts again from the beginning,
        // a paused one goes on where it was.
        if (m_nState == Playing)
            StopLocked();
        HRESULT hr = m_pMediaControl->Run();
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
            return false;
        }
        m_bLooping = bLoop;
        m_nState = Playing;
    }
    CThreadT<1>::Resume();
    return true;
}

bool DirectShowObject::Stop()
{
    CSoundLockGuard guard(m_Lock);
    return StopLocked();
}

bool DirectShowObject::StopLocked()
{
    if (!m_pMediaControl)
        return false;
    if (m_nState == Stopped)
        return true;
    HRESULT hr = m_pMediaControl->Stop();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    RewindLocked();
    // The worker sees the state and goes idle by itself.
    m_nState = Stopped;
    return true;
}

bool DirectShowObject::Pause()
{
    CSoundLockGuard guard(m_Lock);
    if (!m_pMediaControl)
        return false;
    HRESULT hr = m_pMediaControl->Pause();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pMediaControl->Pause FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_nState = Paused;
    return true;
}

bool DirectShowObject::Resume()
{
    CSoundLockGuard guard(m_Lock);
    if (!m_pMediaControl)
        return false;
    HRESULT hr = m_pMediaControl->Run();
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pMediaControl->Run FAILED: %x\n", static_cast<unsigned>(hr));
        return false;
    }
    m_nState = Playing;
    return true;
}

void DirectShowObject::Rewind()
{
    CSoundLockGuard guard(m_Lock);
    RewindLocked();
}

void DirectShowObject::RewindLocked()
{
    if (!m_pMediaPosition)
        return;
    HRESULT hr = m_pMediaPosition->put_CurrentPosition(0);
    if (FAILED(hr))
        LogPrintf(&g_Log, "m_pMediaPosition->put_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
}

float DirectShowObject::GetPosition()
{
    if (!m_pMediaPosition)
        return 0.0f;
    REFTIME position = 0;
    HRESULT hr = m_pMediaPosition->get_CurrentPosition(&position);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pMediaPosition->get_CurrentPosition FAILED: %x\n", static_cast<unsigned>(hr));
        return 0.0f;
    }
    return static_cast<float>(position);
}

float DirectShowObject::GetDuration()
{
    if (!m_pMediaPosition)
        return 0.0f;
    REFTIME duration = 0;
    HRESULT hr = m_pMediaPosition->get_Duration(&duration);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pMediaPosition->get_Duration FAILED: %x\n", static_cast<unsigned>(hr));
        return 0.0f;
    }
    return static_cast<float>(duration);
}

bool DirectShowObject::SetVolume(int nPercent)
{
    if (!m_pBasicAudio)
        return false;
    return m_Mute.SetVolume(nPercent, [this](int nApplied) {
        HRESULT hr = m_pBasicAudio->put_Volume(PercentToDSVolume(nApplied));
        if (FAILED(hr))
            LogPrintf(&g_Log, "m_pBasicAudio->put_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return SUCCEEDED(hr);
    });
}

int DirectShowObject::GetVolume()
{
    if (!m_pBasicAudio)
        return 0;
    long lVolume = 0;
    HRESULT hr = m_pBasicAudio->get_Volume(&lVolume);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "m_pBasicAudio->get_Volume FAILED: %x\n", static_cast<unsigned>(hr));
        return 0;
    }
    return lVolume == DSBVOLUME_MIN ? 0 : DSVolumeToPercent(lVolume);
}

void DirectShowObject::ToggleMute()
{
    if (!m_pBasicAudio)
        return;
    m_Mute.Toggle([this] { return GetVolume(); }, [this] { m_pBasicAudio->put_Volume(DSBVOLUME_MIN); },
                  [this](int nPercent) { return SetVolume(nPercent); });
}

bool DirectShowObject::IsPlaying()
{
    CSoundLockGuard guard(m_Lock);
    return m_nState == Playing;
}

int DirectShowObject::GetState()
{
    CSoundLockGuard guard(m_Lock);
    return m_nState;
}

void DirectShowObject::ReleaseGraph()
{
    // The worker calls into the graph: it ends before the graph goes.
    StopThread();
    CSoundLockGuard guard(m_Lock);
    ReleaseInterface(m_pBasicAudio);
    ReleaseInterface(m_pMediaPosition);
    ReleaseInterface(m_pMediaEvent);
    ReleaseInterface(m_pMediaControl);
    ReleaseInterface(m_pGraphBuilder);
    m_nState = NoGraph;
}

bool DirectShowObject::PlayOut()
{
    // Where the end comes early, what the renderer holds is given time to be
    // heard before the graph is stopped or rewound, or every track loses its
    // last notes.
    if (!IsEndReportedBeforeHeard())
        return true;
    for (DWORD dwWaited = 0; dwWaited < kPlayOutMs; dwWaited += 10)
    {
        if (GetState() != Playing)
            return true;
        if (WaitForStop(10))
            return false;
    }
    return true;
}

DWORD DirectShowObject::Run()
{
    if (!m_pMediaEvent)
        return 1;
    for (;;)
    {
        if (GetState() != Playing)
        {
            if (!Suspend())
                return 0;
            continue;
        }
        LONG lEventCode = 0;
        HRESULT hr = m_pMediaEvent->WaitForCompletion(kCompletionSliceMs, &lEventCode);
        if (IsStopRequested())
            return 0;
        // Not finished within the slice, or the graph is not running (a
        // stop or pause came in between): look at the state again.
        if (hr == E_ABORT || hr == VFW_E_WRONG_STATE)
            continue;
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "m_pMediaEvent->WaitForCompletion FAILED: %x\n", static_cast<unsigned>(hr));
            return 1;
        }
        if (lEventCode == EC_COMPLETE && !PlayOut())
            return 0;
        CSoundLockGuard guard(m_Lock);
        if (m_nState != Playing)
            continue;
        if (lEventCode != EC_COMPLETE)
        {
            // The graph gave up (a decoding or device error): the track is
            // over, so that whoever waits for its end goes on.
            StopLocked();
            continue;
        }
        if (m_bLooping && m_pMediaControl)
        {
            // Seek while paused: a running graph at its end does not always
            // take a seek as a restart.
            m_pMediaControl->Pause();
            RewindLocked();
            m_pMediaControl->Run();
            continue;
        }
        RewindLocked();
        if (!m_bLooping && m_pMediaControl)
        {
            hr = m_pMediaControl->Stop();
            if (FAILED(hr))
                LogPrintf(&g_Log, "m_pMediaControl->Stop FAILED: %x\n", static_cast<unsigned>(hr));
            else
                RewindLocked();
            // Over either way: waiting again would only see the same end.
            m_nState = Stopped;
        }
    }
}
