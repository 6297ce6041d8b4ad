// A small application on the framework for the tests of a whole run: it
// draws a red left half and a green right half under the framework's fade,
// and starts from the command line as the renderer does.
//   /NAME=<text>   screenshot name (GetName)
//   /FADE=<level>  fade level kept for the whole run (default 1: no fade)
//   /FAILINIT      InitApplication fails
//   /SPLASH        a splash picture fades out over the first ten frames
// When the test has made the events "TorvellaTestingModeShown" and
// "TorvellaTestingModeCaptured", the first presented frame waits on the
// screen until the test has captured it; "TorvellaTestingModePaced", when it
// exists, is set once the frames after it have run for two seconds of scene
// time and there are at least ten of them.
#include "Engine/D3DApplication.h"
#include "Engine/Log.h"
#include "Engine/RenderToTexture.h"
#include "Engine/Timer.h"

#include <cstdlib>
#include <string>

namespace
{
std::string SwitchValue(const std::string& commandLine, const std::string& name)
{
    const size_t nAt = commandLine.find(name);
    if (nAt == std::string::npos)
        return std::string();
    const size_t nStart = nAt + name.size();
    const size_t nEnd = commandLine.find(' ', nStart);
    return commandLine.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
}

class CTestingModeApp : public CD3DApplication
{
public:
    explicit CTestingModeApp(const std::string& commandLine) : CD3DApplication(commandLine)
    {
        m_szTitle = "Testing mode application";
        m_Name = SwitchValue(commandLine, "/NAME=");
        if (m_Name.empty())
            m_Name = "TestingModeApp";
        const std::string fade = SwitchValue(commandLine, "/FADE=");
        if (!fade.empty())
            m_fFixedFade = static_cast<float>(std::atof(fade.c_str()));
        m_bFailInit = commandLine.find("/FAILINIT") != std::string::npos;
        m_bSplash = commandLine.find("/SPLASH") != std::string::npos;
    }

    HRESULT InitDeviceObjects() override
    {
        if (m_bSplash)
        {
            m_pSplash = new CRenderToTexture();
            return m_pSplash->Create(m_pd3dDevice, false, 64, 64, false, true);
        }
        return S_OK;
    }

    HRESULT InitApplication() override
    {
        if (m_bFailInit)
            return E_FAIL;
        m_bWindowedMode = true;
        return S_OK;
    }

    HRESULT UpdateFrame() override
    {
        m_fFadeLevel = m_bSplash ? (m_nFrameCount < 10 ? 0.5f : 1.0f) : m_fFixedFade;
        return S_OK;
    }

    HRESULT Render() override
    {
        const LONG w = static_cast<LONG>(m_BackBufferDesc.Width), h = static_cast<LONG>(m_BackBufferDesc.Height);
        const D3DRECT left = {0, 0, w / 2, h};
        const D3DRECT right = {w / 2, 0, w, h};
        m_pd3dDevice->Clear(1, &left, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0);
        m_pd3dDevice->Clear(1, &right, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0);
        return S_OK;
    }

    // Frame 1 is rendered and not yet presented. While the test holds the
    // run, the same picture is rendered and presented again and again, so
    // that it stays on the screen however late the X server shows it (and
    // whatever an expose paints over it) until the test has captured it.
    void AfterRender() override
    {
        if (m_nFrameCount >= 2)
        {
            // The scene time of this frame, as the scene sees it.
            const double now = m_pGlobalTimer->GetTime();
            if (m_nCounted++ == 0)
                m_FirstCounted = now;
            m_LastCounted = now;
            if (!m_bPacedSignalled && m_nCounted >= kPacedFrames && now - m_FirstCounted >= kPacedSceneSeconds)
            {
                SignalEvent("TorvellaTestingModePaced");
                m_bPacedSignalled = true;
            }
            return;
        }
        if (m_nFrameCount != 1)
            return;
        HANDLE hShown = OpenEventA(EVENT_MODIFY_STATE, FALSE, "TorvellaTestingModeShown");
        HANDLE hCaptured = OpenEventA(SYNCHRONIZE, FALSE, "TorvellaTestingModeCaptured");
        if (hShown && hCaptured)
        {
            const DWORD dwStart = GetTickCount();
            bool bSignalled = false;
            // The test gives up long before this; it only keeps a forgotten
            // hold from running for ever.
            while (GetTickCount() - dwStart < 120000)
            {
                m_pd3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
                if (!bSignalled)
                    bSignalled = SetEvent(hShown) != FALSE;
                if (WaitForSingleObject(hCaptured, 40) == WAIT_OBJECT_0)
                    break;
                MSG msg;
                while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
                    DispatchMessageA(&msg);
                Render();
                DrawFadeQuad(m_pd3dDevice, m_FadeColor, m_BackBufferDesc.Width, m_BackBufferDesc.Height);
            }
        }
        if (hShown)
            CloseHandle(hShown);
        if (hCaptured)
            CloseHandle(hCaptured);
    }

    // How many frames followed the captured one, and over how much scene
    // time from the first of them to the last: the loop on the real clock
    // must not render faster than its limit.
    HRESULT FinalCleanup() override
    {
        LogPrintf(&g_Log, "Frames rendered: %u over %.3f s of scene time\n", m_nCounted,
                  m_nCounted > 0 ? m_LastCounted - m_FirstCounted : 0.0);
        return S_OK;
    }

    std::string GetName() override { return m_Name; }

private:
    // What the frames after the held one must come to before the test is
    // told the loop has run: enough of them for a rate 10 % off the limit
    // to show.
    static constexpr unsigned kPacedFrames = 10;
    static constexpr double kPacedSceneSeconds = 2.0;

    static void SignalEvent(const char* pszName)
    {
        HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, pszName);
        if (hEvent)
        {
            SetEvent(hEvent);
            CloseHandle(hEvent);
        }
    }

    std::string m_Name;
    float m_fFixedFade = 1.0f;
    bool m_bFailInit = false;
    bool m_bSplash = false;
    unsigned m_nCounted = 0;
    double m_FirstCounted = 0.0;
    double m_LastCounted = 0.0;
    bool m_bPacedSignalled = false;
};
} // namespace

int main()
{
    g_Log.Open("TestingModeApp.log");
    CTestingModeApp app(GetCommandLineA());
    if (FAILED(app.Create(GetModuleHandleA(nullptr))))
        return 3;
    return app.Run();
}
