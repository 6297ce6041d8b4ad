// The screensaver entry that Windows starts: one mode per process, chosen by
// the switch on the command line, and always the exit code 0.
#include "PreviewWnd.h"
#include "ScreensaverEntry.h"
#include "SettingsDlg.h"
#include "SettingsResources.h"

#include "Engine/LanguageTable.h"
#include "Engine/UsageStatistics.h"

#include <commctrl.h>
#include <objbase.h>

namespace
{
// The shell's file dialog (the playlist's Add...) hosts in-process COM
// objects that expect a single-threaded apartment.
void InitComSecurity()
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IMPERSONATE,
                         nullptr, EOAC_NONE, nullptr);
}
} // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE /*hPrevInstance*/, LPSTR /*pszCommandLine*/, int /*nShowCommand*/)
{
    g_Languages.Open("Languages.xml", kSettingsLanguageTableId);
    const ScreensaverCommand command = ParseScreensaverCommandLine(GetCommandLineA());
    switch (command.m_Mode)
    {
    case ScreensaverMode::Run:
        RunRenderer(kProductFullName);
        break;
    case ScreensaverMode::ChangePassword:
        ChangeScreensaverPassword();
        break;
    case ScreensaverMode::Test:
        break;
    case ScreensaverMode::Configure:
    case ScreensaverMode::Preview:
    {
        InitComSecurity();
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&controls);
        // A handle on the command line is 32 bits wide, also for a 64-bit
        // program: the system's handles fit.
        HWND hWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(command.m_nWindow));
        if (command.m_Mode == ScreensaverMode::Configure)
        {
            static CSettingsDlg s_Dialog(kProductFullName);
            s_Dialog.DoModal(hInstance, IDD_SETTINGS, hWindow);
        }
        else
            RunPreview(hWindow);
        CoUninitialize();
        break;
    }
    }
    // Its "end" leaves now, while the process can still wait for it.
    ReleaseSettingsStatisticsClient();
    return 0;
}
