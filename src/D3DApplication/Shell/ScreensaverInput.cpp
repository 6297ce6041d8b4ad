// The renderer's window messages: the input that ends a screensaver run, the
// hotkeys that act instead, the monitor-power notice and the settings
// program's reload request, before the framework sees each message.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/Camera.h"
#include "Engine/ControlledCamera.h"
#include "Engine/Log.h"
#include "Engine/MusicPlayer.h"

namespace
{
// GetKeyState's top bits say the key is down.
bool IsKeyHeld(int nKey)
{
    return (static_cast<unsigned short>(GetKeyState(nKey)) & 0xF000) != 0;
}
} // namespace

void CScreensaverApp::EndRun()
{
    m_bRenderActive = false;
    PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
}

LRESULT CScreensaverApp::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (!m_pd3dDevice)
        return DefWindowProcA(hWnd, uMsg, wParam, lParam);

    const bool bWallpaperRuns = m_bWallpaperMode && m_bDesktopOutputReady;
    const bool bScreensaverRun = !m_bWallpaperMode;
    // The wallpaper's tray, shell and composition messages.
    LRESULT result = 0;
    if (OnWallpaperMessage(hWnd, uMsg, wParam, lParam, &result))
        return result;

    if (!m_bDesktopChild)
    {
        switch (uMsg)
        {
        case WM_DESTROY:
            EndRun();
            break;
        case WM_ACTIVATEAPP:
            if (wParam == 0 && !bWallpaperRuns)
            {
                HWND hForeground = GetForegroundWindow();
                char szTitle[2048] = {};
                if (hForeground && GetWindowTextA(hForeground, szTitle, 2047) > 0)
                    LogPrintf(&g_Log, "WM_ACTIVATE received. New foreground window: %s\n", szTitle);
                EndRun();
            }
            break;
        case WM_SETCURSOR:
            if (bScreensaverRun && !m_bWindowedMode && !m_bCursorInFullScreen)
                SetCursor(nullptr);
            return TRUE;
        case WM_KEYDOWN:
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
            if (bScreensaverRun)
                OnKeyDown(hWnd, uMsg, wParam, lParam);
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == SC_CLOSE || (wParam & 0xFFF0) == SC_SCREENSAVE)
                return 0;
            break;
        case WM_MOUSEMOVE:
            if (bScreensaverRun)
                OnMouseMove(hWnd, uMsg, wParam, lParam);
            break;
        case WM_USER:
            OnMonitorPowerMessage(hWnd, uMsg, wParam, lParam);
            break;
        default:
            break;
        }
    }
    else if (uMsg == WM_DESTROY)
    {
        EndRun();
    }

    if (m_nReloadMessage != 0 && uMsg == m_nReloadMessage)
    {
        ReadSettings();
        ReadAutorunState();
    }
    return CD3DApplication::MsgProc(hWnd, uMsg, wParam, lParam);
}

bool CScreensaverApp::OnKeyDown(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    // With Ctrl held no key is a hotkey: Ctrl+P ends the run like any key.
    if (!IsKeyHeld(VK_LCONTROL) && !IsKeyHeld(VK_RCONTROL))
        for (HotkeyRecord& hotkey : m_Hotkeys)
            if (static_cast<WPARAM>(hotkey.m_nKey) == wParam && static_cast<UINT>(hotkey.m_nMessage) == uMsg &&
                hotkey.m_Action(hotkey.m_pArgument))
                return true;

    if (m_pMainScene && uMsg == WM_KEYDOWN)
    {
        Camera* pCamera = m_pMainScene->GetCurrentCamera();
        if (pCamera && pCamera->GetName() == "ControlledCamera")
            if (auto* pControlled = dynamic_cast<CControlledCamera*>(pCamera))
                if (pControlled->IsControlKey(static_cast<unsigned>(wParam)))
                    return true;
    }

    // Keys that were down while the loading screen showed must not end the
    // run before the user saw anything.
    if (!m_bFrameDrawn)
        return true;
    if (uMsg == WM_KEYDOWN && wParam == VK_SNAPSHOT)
        return false;
    if (!(m_bWallpaperMode && m_bDesktopOutputReady))
        EndRun();
    return false;
}

bool CScreensaverApp::OnMouseMove(HWND /*hWnd*/, UINT /*uMsg*/, WPARAM /*wParam*/, LPARAM lParam)
{
    if (!m_bFrameDrawn)
        return true;
    if (GetIntSetting("DisableOnMouseActivate") != 0 || (m_bWallpaperMode && m_bDesktopOutputReady))
        return false;
    const int x = static_cast<short>(LOWORD(lParam));
    const int y = static_cast<short>(HIWORD(lParam));
    if (m_nFirstMouseX == -1)
        m_nFirstMouseX = x;
    if (m_nFirstMouseY == -1)
        m_nFirstMouseY = y;
    if (x != m_nFirstMouseX || y != m_nFirstMouseY)
        EndRun();
    return false;
}

bool CScreensaverApp::OnMonitorPowerMessage(HWND /*hWnd*/, UINT /*uMsg*/, WPARAM wParam, LPARAM /*lParam*/)
{
    // Nobody hears a monitor that is off; the sound comes back with it.
    if (wParam == 1 || wParam == 0)
        SetSoundsOffWithMonitor(wParam == 1);
    return false;
}

bool CScreensaverApp::OnCameraKey(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    if (uMsg != WM_KEYDOWN || !m_pMainScene)
        return false;
    if (wParam == VK_F1)
    {
        if (Camera* pCamera = m_pMainScene->GetCamera("Camera01"))
            m_pMainScene->SetCurrentCamera(pCamera);
        return true;
    }
    if (wParam == VK_F2)
    {
        m_pMainScene->SetCurrentCamera(CControlledCamera::GetInstance(m_pMainScene->GetCurrentCamera()));
        return true;
    }
    return false;
}

bool CScreensaverApp::SaveTuningValues(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/)
{
    if (!(m_TuningControl.GetValue("EnableControl") > 0.0f))
        return false;
    if (uMsg != WM_KEYDOWN)
        return true;
    if (wParam == VK_ESCAPE)
    {
        if (m_TuningControl.HasChanges() && !m_TuningControl.SaveFile("values.txt"))
            LogPrintf(&g_Log, "Can't save tuning values to values.txt\n");
        EndRun();
    }
    m_TuningControl.OnKey(static_cast<unsigned>(wParam));
    return true;
}

void CScreensaverApp::AddHotkey(int nKey, int nMessage, const std::string& keyText, const std::string& description,
                                std::function<bool(void*)> action, void* pArgument)
{
    m_Hotkeys.push_back(HotkeyRecord{nKey, nMessage, std::move(action), keyText, description, pArgument});
}

bool CScreensaverApp::OnHotkey(int nKey)
{
    switch (nKey)
    {
    case VK_F1:
        ShowHotkeyHelp();
        return true;
    case 'F':
        if (m_bFPSLocked)
            return false;
        m_bFPSChanged = true;
        m_nShowFPS = m_nShowFPS ? 0 : 1;
        return true;
    case 'M':
        if (m_bMuteLocked)
            return false;
        SoundObject::ToggleMuteAll();
        if (m_pMusicPlayer)
            m_pMusicPlayer->ToggleMute();
        return true;
    case 'P':
        // Of the next frame, copied before it is presented.
        RequestScreenshot(GetSettingsMonitor(), m_Name);
        return true;
    case 'S':
        // The settings program starts once the run has ended.
        m_bResetBeforeRelease = true;
        m_bOpenSettings = true;
        return false;
    case 'W':
        return ToggleWidescreenEmulation();
    case VK_F9:
        return true;
    default:
        return false;
    }
}

bool CScreensaverApp::ToggleWidescreenEmulation()
{
    // W is the tuning panel's key while the panel is in use. The control
    // file ships the panel's drawing switch on and its control off, so the
    // drawing switch alone would make W end every run.
    const bool bPanelInUse =
        m_TuningControl.GetValue("Tuning.EnableDraw") >= 0.5f && m_TuningControl.GetValue("EnableControl") > 0.5f;
    if (m_bWideMonitor || bPanelInUse || m_bWideViewport)
        return false;
    m_bWidescreenEmulation = !m_bWidescreenEmulation;
    m_fSceneAspect = m_bWidescreenEmulation ? m_fTargetAspect : GetMonitorAspectRatio();
    if (m_pMainScene)
        m_pMainScene->ForEachObjectWithParam<float>(
            ".*",
            [](Object* pObject, float fAspect) {
                if (pObject->GetType() == ObjectType::Camera)
                    static_cast<Camera*>(pObject)->SetAspect(fAspect);
            },
            m_fSceneAspect);
    m_bWidescreenChanged = true;
    return true;
}
