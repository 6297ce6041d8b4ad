// What the framework needs of the shell and the reports before those are
// built out: the usage statistics start and the power host's calls.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/GoogleAnalytics4.h"
#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/Timer.h"
#include "Engine/UsageStatistics.h"

#include <dxerr9.h>

// Fills the client with the program's data, then sends the start-up timing and the first page
// view. The presentation parameters, monitor table and both timers must exist by then.
void StartAnalytics(CD3DApplication* pApp)
{
    std::string name = pApp->GetName();
    for (char& c : name)
        if (c == ' ')
            c = '_';
    std::shared_ptr<GoogleAnalytics4> pClient = CreateStatisticsClient();
    // Stored before the null test, so m_pAnalytics is empty too when no client could be made.
    pApp->m_pAnalytics = pClient;
    if (!pClient)
        return;
    pClient->SetAppName(name);
    const std::string hash = pApp->GetBuildHash();
    // Only the part after the last underscore goes into the version: "main_ab12" with version 1.2
    // gives "1.2.ab12". Without an underscore the whole hash is used.
    const size_t nUnderscore = hash.find_last_of('_');
    pClient->SetAppVersion(pApp->GetVersion() + "." +
                           (nUnderscore == std::string::npos ? hash : hash.substr(nUnderscore + 1)));
    pClient->SetScreenResolution(FormatString("%ux%u", pApp->m_PresentParams.BackBufferWidth,
                                              pApp->m_PresentParams.BackBufferHeight));
    const std::string language = pApp->GetLanguage();
    pClient->SetUserLanguage(language);
    pClient->SetUserProperty("language", language);
    pClient->SetUserProperty("is_wallpaper", pApp->m_bWallpaperMode ? "True" : "False");
    std::vector<RECT> monitors;
    for (UINT i = 0; i < pApp->m_Display.m_nMonitorCount; ++i)
        monitors.push_back(pApp->m_Display.m_Monitors[i].m_rcDesktop);
    SetSystemProperties(*pClient, monitors);
    pApp->m_PageLocation = FormatString("%s/%s", name.c_str(), pApp->m_bWallpaperMode ? "Wallpaper" : "Screensaver");
    // The timer counts seconds and the timing is sent in milliseconds: 1.5 becomes 1500.
    pClient->SendTiming(static_cast<int>(pApp->m_pGlobalTimer->GetTime() * 1000.0));
    pClient->SendPageView(pApp->m_PageLocation);
    // The keep-alive interval starts from this first page view.
    pApp->m_fLastKeepAlive = static_cast<float>(pApp->m_pKeepAliveTimer->GetTime());
}

float CD3DApplication::CPowerHost::GetAppTime()
{
    return DXUtil::AppTimer(DXUtil::AppTimerGetTime);
}

void CD3DApplication::CPowerHost::BlankScreens()
{
    if (!m_App.m_pd3dDevice)
        return;
    // Stays empty with a single head, so PresentBlackFrame has to accept an empty function.
    std::function<void()> copy;
    if (m_App.m_bMultiHead)
        copy = [this] { m_App.CopyToOtherHeads(); };
    PresentBlackFrame(m_App.m_pd3dDevice, copy);
}

// Stops both clocks, the one GetAppTime reads and the global timer. StartClocks must restart the
// same two, or they drift apart.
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
