// How the renderer starts and ends around the framework's own creation and
// message loop: the two special switches, one instance per mode, the log,
// crash handling, the tuning file and the settings; after the loop the
// wallpaper's leave-taking and the settings program; at shut-down the
// orderly release of everything set-up made.
#include "D3DApplication/Shell/InstanceNames.h"
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "D3DApplication/Shell/ShellTexts.h"

#include "Engine/CrashHandler.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/DirectSound.h"
#include "Engine/EffectManager.h"
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/MaterialEffect.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Registry.h"
#include "Engine/RenderToDesktop.h"
#include "Engine/StringUtils.h"
#include "Engine/TextureLoading.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <ctime>

namespace
{
// A wallpaper run changed the user's desktop: it is put back before the
// crash report, as far as a process in this state still can.
[[noreturn]] void OnShellCrash()
{
    // Has to precede OnCrash, which does not come back here.
    RenderToDesktop::RestoreAtExit();
    OnCrash();
}

const char* const kPauseEventName = "Zorvane Animated Wallpaper pause event";
const char* const kReloadMessageName = "ZorvaneReloadRegInfoMessage";

// Exit code of an instance ended by a newer one.
const UINT kReplacedExitCode = 9;
const DWORD kQuitWaitMs = 1000;
// Ten tries half a second apart give a terminated instance about five seconds to disappear.
const int kMutexRetries = 10;
const DWORD kMutexRetryMs = 500;
const DWORD kAutorunDelayMs = 5000;
const DWORD kSettingsWaitMs = 60000;

// Empty on failure. When the buffer is too small Windows returns the size it needs, not a path
// length, so a result of MAX_PATH or more is refused as well.
std::string SystemFolder()
{
    char szPath[MAX_PATH] = {};
    const UINT nLength = GetSystemDirectoryA(szPath, MAX_PATH);
    return nLength > 0 && nLength < MAX_PATH ? std::string(szPath, nLength) : std::string();
}

std::string WindowsFolder()
{
    char szPath[MAX_PATH] = {};
    const UINT nLength = GetWindowsDirectoryA(szPath, MAX_PATH);
    return nLength > 0 && nLength < MAX_PATH ? std::string(szPath, nLength) : std::string();
}

std::string ProgramPath()
{
    char szPath[MAX_PATH] = {};
    // A path that doesn't fit is cut off and reported with the full buffer size, so a length equal
    // to MAX_PATH counts as failure rather than as a shortened path.
    const DWORD dwLength = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    return dwLength > 0 && dwLength < MAX_PATH ? std::string(szPath, dwLength) : std::string();
}

// Folders pass this test as well as files.
bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Maker-key switches are on only when their text is exactly "1".
bool IsMakerSwitchOn(const char* pszName)
{
    std::string text;
    return SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, pszName, &text, true)) && text == "1";
}

} // namespace

// The maker key's LogsRootDir wins over the system folder. A folder "D:\Logs" and the name "Saver"
// give "D:\Logs\Saver.log". The crash report in Create calls this with the same name to find the
// log of the crashed run, so both must keep using it.
std::string GetLogFilePath(const std::string& name)
{
    std::string folder;
    ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "LogsRootDir", &folder, true);
    if (folder.empty())
        folder = SystemFolder();
    // The empty test has to stand first, since back() on an empty string is undefined.
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    return folder + name + ".log";
}

// Starts a program by its full path, so that no search can put another file
// in its place, with the path quoted on its command line so that blanks in
// it stay one argument.
bool StartProgram(const std::string& path, const std::string& arguments, PROCESS_INFORMATION* pProcess)
{
    std::string commandLine = "\"" + path + "\"";
    if (!arguments.empty())
        commandLine += " " + arguments;
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    // Without this flag Windows ignores wShowWindow.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    *pProcess = PROCESS_INFORMATION{};
    // The command line parameter is a pointer to writable text, hence the local string and not a
    // constant. On success the caller owns both handles in *pProcess and gives them back with
    // CloseProcessHandles; on failure the structure stays zeroed from above.
    return CreateProcessA(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                          pProcess) != FALSE;
}

// Closing the handles does not end the process. The reset at the end makes a second call on the
// same structure harmless.
void CloseProcessHandles(PROCESS_INFORMATION& process)
{
    if (process.hThread)
        CloseHandle(process.hThread);
    if (process.hProcess)
        CloseHandle(process.hProcess);
    process = PROCESS_INFORMATION{};
}

namespace
{

void CloseAndClear(HANDLE& hHandle)
{
    if (hHandle)
        CloseHandle(hHandle);
    hHandle = nullptr;
}

std::string FileNameOf(const std::string& path)
{
    const size_t nSlash = path.find_last_of("\\/");
    return nSlash == std::string::npos ? path : path.substr(nSlash + 1);
}
} // namespace

// Ignores case by the invariant locale, so the user's language can't change the outcome. Two empty
// paths are not the same, which keeps a failed path query from matching, and a failing
// CompareStringA returns 0 and counts as different.
bool IsSameProgramPath(const std::string& a, const std::string& b)
{
    return !a.empty() && a.size() == b.size() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(),
                                                                static_cast<int>(a.size()), b.c_str(),
                                                                static_cast<int>(b.size())) == CSTR_EQUAL;
}

// Compares file names from the process snapshot first, so that only likely candidates are opened,
// and then the full path. If the own path is unknown there is nothing to compare with and no
// process is touched.
void TerminateOtherInstances()
{
    const std::string ownPath = ProgramPath();
    if (ownPath.empty())
        return;
    const std::string ownName = FileNameOf(ownPath);
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return;
    PROCESSENTRY32 entry = {};
    // Process32First fails unless the structure's size is filled in.
    entry.dwSize = sizeof(entry);
    const DWORD dwOwnId = GetCurrentProcessId();
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
    {
        if (entry.th32ProcessID == dwOwnId || !IsSameProgramPath(FileNameOf(entry.szExeFile), ownName))
            continue;
        // The same file name is not enough: only this very program file.
        HANDLE hProcess =
            OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
        if (!hProcess)
            continue;
        char szPath[MAX_PATH] = {};
        // Goes in as the buffer size and comes back as the length of the path, so it must be set
        // anew for each process.
        DWORD dwLength = MAX_PATH;
        if (QueryFullProcessImageNameA(hProcess, 0, szPath, &dwLength) &&
            IsSameProgramPath(std::string(szPath, dwLength), ownPath))
        {
            LogPrintf(&g_Log, "Terminating the running instance %u\n", static_cast<unsigned>(entry.th32ProcessID));
            TerminateProcess(hProcess, kReplacedExitCode);
        }
        CloseHandle(hProcess);
    }
    CloseHandle(hSnapshot);
}

// Walks one snapshot twice: first for this process, to learn its parent's id, then for the
// parent's file name. A single pass would not do, because the parent may be listed before the
// child. A failed snapshot or a parent that is gone gives false.
bool IsStartedByExplorer()
{
    HANDLE hSnapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (hSnapshot == INVALID_HANDLE_VALUE)
        return false;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    const DWORD dwOwnId = GetCurrentProcessId();
    DWORD dwParentId = 0;
    bool bFound = false;
    for (BOOL bMore = Process32First(hSnapshot, &entry); bMore && !bFound; bMore = Process32Next(hSnapshot, &entry))
        if (entry.th32ProcessID == dwOwnId)
        {
            dwParentId = entry.th32ParentProcessID;
            bFound = true;
        }
    bool bExplorer = false;
    if (bFound)
    {
        entry.dwSize = sizeof(entry);
        for (BOOL bMore = Process32First(hSnapshot, &entry); bMore; bMore = Process32Next(hSnapshot, &entry))
            if (entry.th32ProcessID == dwParentId)
            {
                bExplorer = lstrcmpiA(FileNameOf(entry.szExeFile).c_str(), "explorer.exe") == 0;
                break;
            }
    }
    CloseHandle(hSnapshot);
    return bExplorer;
}

// Makes this process the one instance of its mode in three steps: take the mutex, else ask the
// holder to quit and wait up to a second, else terminate it and retry. Create calls this before it
// makes its own quit event. If this process already held that event, a signal the old instance
// never took would survive it and make OnIdle close the new one.
HRESULT CScreensaverApp::TakeInstanceMutex()
{
    const InstanceNames& names = m_bWallpaperMode ? kWallpaperNames : kScreensaverNames;
    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, names.pszMutex);
    // Has to follow CreateMutexA directly, before another call changes the last error. The mutex
    // is created even when the name exists, so the handle alone doesn't tell who came first.
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return S_OK;

    // Another instance of this mode runs: ask it to close and give it a
    // moment to let go.
    if (HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, names.pszQuitEvent))
    {
        SetEvent(hQuit);
        CloseHandle(hQuit);
    }
    if (m_hInstanceMutex)
    {
        // Ends early when the old instance releases the mutex or exits.
        WaitForSingleObject(m_hInstanceMutex, kQuitWaitMs);
        // The name exists as long as one handle to it is open. If this one stayed open, the next
        // CreateMutexA would report an existing mutex even after the old instance had gone.
        CloseHandle(m_hInstanceMutex);
    }
    m_hInstanceMutex = CreateMutexA(nullptr, TRUE, names.pszMutex);
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return S_OK;

    CloseAndClear(m_hInstanceMutex);
    TerminateOtherInstances();
    for (int i = 0; i < kMutexRetries; ++i)
    {
        m_hInstanceMutex = CreateMutexA(nullptr, TRUE, names.pszMutex);
        if (m_hInstanceMutex && GetLastError() != ERROR_ALREADY_EXISTS)
            return S_OK;
        CloseAndClear(m_hInstanceMutex);
        // TerminateProcess returns before the process is gone, so its handle to the mutex may
        // outlast the first tries.
        SleepPrecise(kMutexRetryMs);
    }
    return E_FAIL;
}

void CScreensaverApp::OpenLog()
{
    if (IsMakerSwitchOn("DisableLogging"))
        return;
    const std::string path = GetLogFilePath(m_Name);
    g_Log.Open(path.c_str());
}

// Handles the special switches, claims the instance, opens the log and crash handling, and fills
// the fields that depend on the settings before the framework's own Create runs. The order
// matters: messages before OpenLog have no log file from this run to go to, and the settings
// fields need ReadSettings first.
HRESULT CScreensaverApp::Create(HINSTANCE hInstance)
{
    SetCrashProductName(m_FullName);
    SetReportSentCallback(WriteErrorReportTime);

    const std::string commandLine = GetCommandLineA();
    // Stands before TakeInstanceMutex on purpose of order: FindSceneFile starts this switch from
    // an instance that may still hold the mutex, and the message needs neither the mutex nor a
    // device. The text is matched with its case, anywhere on the command line.
    if (commandLine.find("/SHOWNORES") != std::string::npos)
    {
        MessageBoxA(nullptr, LocalizeText(ShellText::ResourceMissing).c_str(),
                    LocalizeText(ShellText::ErrorCaption).c_str(), MB_ICONERROR);
        ExitProcess(0);
    }
    if (commandLine.find("/SHOWEXCEPTION") != std::string::npos)
    {
        // The crashed run wrote its log where the maker key says.
        const std::vector<std::string> files = {GetLogFilePath(m_Name), GetCrashDumpPath()};
        ReadSettings();
        ShowCrashReportDialog(files, m_FullName);
    }

    if (FAILED(TakeInstanceMutex()))
        return E_FAIL;

    const InstanceNames& names = m_bWallpaperMode ? kWallpaperNames : kScreensaverNames;
    // An automatic-reset event: the successful wait in OnIdle clears the signal, so one request is
    // acted on once.
    m_hQuitEvent = CreateEventA(nullptr, FALSE, FALSE, names.pszQuitEvent);
    if (m_bWallpaperMode)
    {
        m_hPauseEvent = CreateEventA(nullptr, FALSE, FALSE, kPauseEventName);
    }
    else if (HANDLE hPause = OpenEventA(EVENT_MODIFY_STATE, FALSE, kPauseEventName))
    {
        // A running wallpaper pauses while the screensaver runs.
        SetEvent(hPause);
        CloseHandle(hPause);
    }

    // In testing mode rand is not seeded here and so keeps its fixed starting sequence, which
    // makes runs comparable.
    if (!m_bTestingMode)
        std::srand(static_cast<unsigned>(std::time(nullptr)));

    SYSTEMTIME now = {};
    GetSystemTime(&now);
    m_WindowTitle = (m_bWallpaperMode ? m_WallpaperName : m_FullName) +
                    FormatString(" - (c) %u Zorvane", static_cast<unsigned>(now.wYear));
    // Taken from m_WindowTitle's own buffer: whoever changes that string later must set m_szTitle
    // again. DestroyResources resets m_szTitle before it clears the string.
    m_szTitle = m_WindowTitle.c_str();

    OpenLog();
    LogPrintf(&g_Log, "%s %s (%s %s)\n", (m_bWallpaperMode ? m_WallpaperName : m_FullName).c_str(),
              m_Version.c_str(), __DATE__, __TIME__);
    LogPrintf(&g_Log, "Architecture: %s\n", sizeof(void*) == 8 ? "x64" : "x86");
    LogPrintf(&g_Log, "Build Hash: %s\n", GetBuildHash().c_str());

    // Keeps Windows from showing its own fault dialog in front of the program's crash handling.
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    if (!AreCrashesTakenOver())
    {
        SetUnhandledExceptionFilter(TopLevelExceptionFilter);
        SetCrashCallback(OnShellCrash);
        g_pfnErrorCallback = OnShellCrash;
    }

    m_TuningControl.LoadControlFile();

    std::string installation;
    ReadRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "AppPath", &installation, true);
    LogPrintf(&g_Log, "Installation directory: %s\n", installation.c_str());

    m_TuningControl.SetChangeHandler(this);
    ReadSettings();

    // The monitor count is known only once the framework has enumerated the
    // monitors; it keeps the index inside its tables. A negative one means
    // the first.
    const int nMonitor = GetIntSetting("CurMonitor");
    m_nMainAdapter = nMonitor > 0 ? static_cast<unsigned>(nMonitor) : 0;
    m_bMultiHead = GetIntSetting("EnableMultiMonitorMode") != 0;
    m_bBlackScreens = GetIntSetting("ShowBlackScreens") != 0;
    m_bAntialiasing = GetIntSetting("EnableAntialiasing") != 0;
    const int nQuality = GetIntSetting("AntialiasingQualityLevel");
    // A negative level would become a huge number in the unsigned field, so it is read as 0.
    m_nAntialiasingQuality = nQuality > 0 ? static_cast<unsigned>(nQuality) : 0;

    // Windows gives every program that registers this text the same message number, which is how
    // the reload request gets through. Failure gives 0, and MsgProc checks for that before it
    // compares.
    m_nReloadMessage = RegisterWindowMessageA(kReloadMessageName);
    if (GetIntSetting("DisableMonitorSleep") != 0)
        m_bNoMonitorSleep = true;

    if (m_bWallpaperMode && IsStartedByExplorer())
    {
        // Started with Windows: let the desktop settle first.
        LogPrintf(&g_Log, "Autorun\n");
        SleepPrecise(kAutorunDelayMs);
    }

    // The fields set above are in place by now. Success codes other than S_OK are reported as
    // plain S_OK.
    const HRESULT hr = CD3DApplication::Create(hInstance);
    return FAILED(hr) ? hr : S_OK;
}

void CScreensaverApp::OnIdle()
{
    // A newer instance of this mode asks this one to make way.
    if (m_hQuitEvent && WaitForSingleObject(m_hQuitEvent, 0) == WAIT_OBJECT_0 && m_hMainWnd)
    {
        LogPrintf(&g_Log, "Closing for a new instance\n");
        m_bRenderActive = false;
        PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
    }
    if (m_bWallpaperMode)
        PollWallpaperPause();
}

// Leaves the desktop first and then starts the settings program, which the S hotkey requests
// through m_bOpenSettings. The loop's exit code is kept across both.
int CScreensaverApp::Run()
{
    const int nResult = CD3DApplication::Run();
    TakeLeaveOfDesktop();
    if (m_bOpenSettings)
        StartSettingsProgram();
    return nResult;
}

// For "My Saver" the choice is between "My_Saver.scr" and "My Saver.scr" in the system folder. The
// underscored copy is used only if it exists and drive C is NTFS. The plain path is returned
// unchecked, so StartProgram has to cope with a missing file.
std::string SettingsProgramPath(const std::string& fullName)
{
    const std::string system = SystemFolder();
    const std::string plainPath = system + "\\" + fullName + ".scr";
    // The installer keeps a copy without blanks on NTFS volumes.
    std::string underscored = fullName + ".scr";
    for (char& c : underscored)
        if (c == ' ')
            c = '_';
    char szFileSystem[MAX_PATH] = {};
    // If this fails the buffer stays empty, which is not "NTFS", and the plain path is chosen.
    GetVolumeInformationA("C:\\", nullptr, 0, nullptr, nullptr, nullptr, szFileSystem, MAX_PATH);
    const std::string candidate = system + "\\" + underscored;
    const bool bNtfs = lstrcmpiA(szFileSystem, "NTFS") == 0;
    return bNtfs && FileExists(candidate) ? candidate : plainPath;
}

void CScreensaverApp::StartSettingsProgram()
{
    const std::string path = SettingsProgramPath(m_FullName);

    LogPrintf(&g_Log, "Opening settings window: %s ... ", path.c_str());
    PROCESS_INFORMATION process = {};
    if (StartProgram(path, std::string(), &process))
    {
        LogPrintf(&g_Log, "succeeded\n");
        // Waits for the settings program's first thread to end, but no longer than a minute, so
        // this process doesn't linger while the window stays open.
        WaitForSingleObject(process.hThread, kSettingsWaitMs);
        CloseProcessHandles(process);
        return;
    }
    LogPrintf(&g_Log, "failed (%u)\n", static_cast<unsigned>(GetLastError()));
    const std::string helpPage = WindowsFolder() + "\\" + m_FullName + ".html";
    ShellExecuteA(GetDesktopWindow(), "open", helpPage.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

HRESULT CScreensaverApp::DestroyResources()
{
    if (m_pMusicPlayer)
        m_pMusicPlayer->Stop(false);

    const float fNow = static_cast<float>(m_AppTimer.GetTime());
    // Without a frame or any time passed there is no average, and the division would be by zero.
    // 1200 frames in 20 seconds are logged as 60.0.
    if (m_nFPSFrames > 0 && fNow > m_fFPSStartTime)
    {
        LogPrintf(&g_Log, "\n");
        LogPrintf(&g_Log, "Average FPS: %.1f (lowest: %.1f, highest: %.1f)\n",
                  static_cast<double>(static_cast<float>(m_nFPSFrames) / (fNow - m_fFPSStartTime)),
                  static_cast<double>(m_fLowestFPS), static_cast<double>(m_fHighestFPS));
        LogPrintf(&g_Log, "\n");
    }
    const std::string key = GetProductSettingsKey();
    // Written only after a hotkey changed the value, so an untouched setting is not overwritten.
    // The text stored is "2: 1" for on and "2: 0" for off.
    if (m_bFPSChanged)
        WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "ShowFPS", FormatString("2: %u", m_nShowFPS ? 1u : 0u),
                            true);
    if (m_bWidescreenChanged)
        WriteRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), "WidescreenMode",
                            FormatString("2: %u", m_bWidescreenEmulation ? 1u : 0u), true);

    LogPrintf(&g_Log, "Deleting resources...\n");
    // From here the order counts: the scene's objects go before the scene, the sounds before the
    // DirectSound device their buffers came from, and the managers last.
    DeleteSceneObjects();
    LogPrintf(&g_Log, "Delete m_pMainScene\n");
    delete m_pMainScene;
    m_pMainScene = nullptr;
    LogPrintf(&g_Log, "Delete sounds\n");
    ReleaseSounds();
    LogPrintf(&g_Log, "Releasing DirectSound\n");
    // COM is let go of only by whoever took it: the sound device's opening.
    if (GetDirectSound())
        FreeDirectSound();
    ReleaseManagers();
    LogPrintf(&g_Log, "Deleting resources completed\n");

    m_szTitle = "";
    m_WindowTitle.clear();
    CloseAndClear(m_hQuitEvent);
    CloseAndClear(m_hPauseEvent);
    CloseAndClear(m_hDesktopChangeEvent);
    // A registry key, not a kernel handle, so CloseAndClear can't be used for it.
    if (m_hDesktopKey)
        RegCloseKey(m_hDesktopKey);
    m_hDesktopKey = nullptr;
    return S_OK;
}

void CScreensaverApp::ReleaseManagers()
{
    LogPrintf(&g_Log, "Releasing managers\n");
    if (m_Loading.m_pLogo)
        m_Loading.m_pLogo->Release();
    // Cleared so that a second call can't release the logo twice.
    m_Loading.m_pLogo = nullptr;
    // The buffer pools stay: text caches and the debug collector keep ranges
    // in them until the process ends. Their device buffers go with the
    // device objects' release below.
    EffectManager::DestroyInstance();
    // Textures kept for the whole run belong to the device that goes now.
    ReleaseNormalizationCubeMap();
    ReleaseTextureLoaderResources();
    CDeviceStateManager::GetInstance()->NotifyLostDevice();
}

// Builds a list of full paths in order of preference and returns the first that exists: beside the
// program, then the installation folder, then Program Files. The result is empty when none does.
std::string CScreensaverApp::FindProgramFile(const std::string& fileName)
{
    std::vector<std::string> candidates;
    const std::string ownPath = ProgramPath();
    const size_t nSlash = ownPath.find_last_of('\\');
    // The cut includes the backslash, so the file name can follow directly.
    if (nSlash != std::string::npos)
        candidates.push_back(ownPath.substr(0, nSlash + 1) + fileName);

    std::string installation;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, GetProductSettingsKey().c_str(), "AppPath", &installation,
                                     true)))
    {
        candidates.push_back(installation + "\\" + fileName);
    }
    else
    {
        // The uninstall entries are consulted only when AppPath can't be read; both suffixes are
        // tried, and each entry with a location adds a candidate.
        const std::string uninstall = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + m_FullName;
        for (const char* pszSuffix : {"_is1", " and Animated Wallpaper_is1"})
        {
            std::string location;
            if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, (uninstall + pszSuffix).c_str(), "InstallLocation",
                                             &location, false)) &&
                !location.empty())
                candidates.push_back(location + "\\" + fileName);
        }
    }
    char szProgramFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, szProgramFiles, CSIDL_PROGRAM_FILES, FALSE))
        candidates.push_back(std::string(szProgramFiles) + "\\" + m_ShortName + "\\" + fileName);
    // Not the current folder: whoever starts the program chooses it.

    for (const std::string& candidate : candidates)
        if (FileExists(candidate))
            return candidate;
    return std::string();
}

// Returns the folder of the scene file with its closing backslash, not the file itself. If the
// file is missing, a second process started with /SHOWNORES shows the message while this one exits
// with code 1. An empty result reaches the caller only when that process could not be started.
std::string CScreensaverApp::FindSceneFile()
{
    const std::string path = FindProgramFile(m_ShortName + ".sss");
    if (!path.empty())
        return path.substr(0, path.find_last_of('\\') + 1);

    LogPrintf(&g_Log, "ERROR: Can't find external SSS file\n");
    g_Log.Close();
    PROCESS_INFORMATION process = {};
    const std::string ownPath = ProgramPath();
    if (ownPath.empty() || !StartProgram(ownPath, "/SHOWNORES", &process))
        return std::string();
    CloseProcessHandles(process);
    ExitProcess(1);
    return std::string();
}
