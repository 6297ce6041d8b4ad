// What the framework needs of the shell and the reports before those are
// built out: the usage statistics switch and start, and the error callback
// that ends the program.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/GoogleAnalytics4.h"
#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/RenderToDesktop.h"
#include "Engine/Timer.h"

#include <dxerr9.h>

bool IsAnalyticsDisabled()
{
    HKEY hKey = nullptr;
    const REGSAM sam = KEY_QUERY_VALUE | (Is64BitWindows() ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MakerKey, 0, sam, &hKey) != ERROR_SUCCESS)
        return false;
    // Whatever the value holds: its presence is the user's choice.
    const bool bDisabled = RegQueryValueExA(hKey, "DisableAnalytics", nullptr, nullptr, nullptr, nullptr) ==
                           ERROR_SUCCESS;
    RegCloseKey(hKey);
    return bDisabled;
}

void StartAnalytics(CD3DApplication* pApp)
{
    pApp->m_pAnalytics = std::make_shared<GoogleAnalytics4>();
    pApp->m_PageLocation = "/" + pApp->GetShortName();
    pApp->m_fLastKeepAlive = static_cast<float>(pApp->m_pKeepAliveTimer->GetTime());
    pApp->m_pAnalytics->SetProperties(pApp->GetBuildHash(), pApp->GetName(), pApp->GetVersion());
    pApp->m_pAnalytics->SendPageView(pApp->m_PageLocation);
}

void OnCrash()
{
    g_Log.SetMaxLines(-1);
    // A wallpaper run changed the user's desktop: put it back, as far as a
    // process in this state still can.
    RenderToDesktop::RestoreAtExit();
    ExitProcess(1);
}

float CD3DApplication::CPowerHost::GetAppTime()
{
    return DXUtil::AppTimer(DXUtil::AppTimerGetTime);
}

void CD3DApplication::CPowerHost::BlankScreens()
{
    if (!m_App.m_pd3dDevice)
        return;
    std::function<void()> copy;
    if (m_App.m_bMultiHead)
        copy = [this] { m_App.CopyToOtherHeads(); };
    PresentBlackFrame(m_App.m_pd3dDevice, copy);
}

void CD3DApplication::CPowerHost::StopClocks()
{
    DXUtil::AppTimer(DXUtil::AppTimerStop);
    m_App.m_pGlobalTimer->Stop();
}

void CD3DApplication::CPowerHost::StartClocks()
{
    DXUtil::AppTimer(DXUtil::AppTimerStart);
    m_App.m_pGlobalTimer->Start();
}
