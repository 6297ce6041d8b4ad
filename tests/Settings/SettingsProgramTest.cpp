// The settings program as built, started the way Windows starts it: each
// switch in a copy of the program in a folder of its own.
#include "SettingsResources.h"

#include "Engine/Registry.h"

#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"
#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Takes off the program's name and then its folder, keeping the last backslash: "C:\b\tests\t.exe"
// becomes "C:\b\tests" and then "C:\b\". The test program therefore has to lie exactly one folder
// below the build folder.
std::string BuildFolder()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath);
    path = path.substr(0, path.find_last_of('\\'));
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string TestsFolder()
{
    return BuildFolder() + "tests\\";
}

std::string ProgramPath()
{
    return BuildFolder() + "Torvella 3D Settings\\Torvella 3D Screensaver.scr";
}

// A file that does not exist gives an empty string. The wait for the stub's record relies on this,
// as it reads until there is some text.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of the run with a copy of the program in it.
std::string ProgramCopy(const std::string& name)
{
    // A folder of its own decides what the program finds beside it, so each test sets up exactly
    // the neighbours it needs. An existing copy is overwritten.
    const std::string folder = TestEnv::RunPath(name);
    CreateDirectoryA(folder.c_str(), nullptr);
    CopyFileA(ProgramPath().c_str(), (folder + "\\Torvella 3D Screensaver.scr").c_str(), FALSE);
    return folder;
}

// A started program together with its two handles, which the destructor closes. Test bStarted
// before anything else, since the handles mean nothing when the start failed.
struct Process
{
    PROCESS_INFORMATION info = {};
    bool bStarted = false;

    Process(const std::string& program, const std::string& arguments)
    {
        // Without a separate application name Windows takes the program from the start of the
        // command line, and the paths here contain blanks, hence the quotes. CreateProcessA wants
        // a buffer it may write to, so the line is a string of its own and not a constant.
        std::string command = "\"" + program + "\" " + arguments;
        STARTUPINFOA si = {};
        si.cb = sizeof(si);
        bStarted = CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &info) !=
                   FALSE;
    }
    ~Process()
    {
        if (!bStarted)
            return;
        // A test that stops at a failed ASSERT leaves its program running. It is ended here so
        // that no window or process stays behind for the next test.
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info.hProcess, 99);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    // The exit code, or -1 when it did not end in time.
    long Wait(DWORD dwMs = 60000)
    {
        // A wait that fails counts as one that ran out, so -1 means that no exit code was
        // obtained.
        if (WaitForSingleObject(info.hProcess, dwMs) != WAIT_OBJECT_0)
            return -1;
        DWORD dwCode = 0;
        GetExitCodeProcess(info.hProcess, &dwCode);
        return long(dwCode);
    }
    // A wait of zero only asks for the state and returns at once.
    bool IsRunning() const { return WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
};

// The first two members are what to look for and the third is the answer, passed through the
// LPARAM of EnumWindows. It has to start as null, which then means not found.
struct FoundWindow
{
    DWORD dwProcess;
    const char* pszClass;
    HWND hWnd;
};

BOOL CALLBACK FindProcessWindow(HWND hWnd, LPARAM lParam)
{
    FoundWindow& found = *reinterpret_cast<FoundWindow*>(lParam);
    DWORD dwProcess = 0;
    GetWindowThreadProcessId(hWnd, &dwProcess);
    char szClass[64] = {};
    GetClassNameA(hWnd, szClass, sizeof(szClass));
    // The class alone would match the dialogs of other programs, so the process has to match too.
    // Hidden windows are passed over, as a dialog may exist before it is shown. FALSE ends the
    // enumeration at the first match.
    if (dwProcess == found.dwProcess && lstrcmpA(szClass, found.pszClass) == 0 && IsWindowVisible(hWnd))
    {
        found.hWnd = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The process's visible top-level window of the class, waited for.
HWND WaitForWindow(const Process& process, const char* pszClass)
{
    // 600 turns of 50 ms give the program about 30 seconds to show its window.
    for (int i = 0; i < 600; ++i)
    {
        FoundWindow found = {process.info.dwProcessId, pszClass, nullptr};
        EnumWindows(FindProcessWindow, reinterpret_cast<LPARAM>(&found));
        if (found.hWnd)
            return found.hWnd;
        Sleep(50);
    }
    return nullptr;
}

BOOL CALLBACK CollectText(HWND hWnd, LPARAM lParam)
{
    // Text beyond 511 characters is cut off. The bar after each piece keeps a search from matching
    // across two controls.
    char sz[512] = {};
    GetWindowTextA(hWnd, sz, sizeof(sz));
    *reinterpret_cast<std::string*>(lParam) += std::string(sz) + "|";
    return TRUE;
}

TEST(SettingsProgram, TheTestSwitchEndsAtOnce)
{
    Process process(ProgramPath(), "/t");
    // There is no renderer to find or window to close in this mode, so the program has to end by
    // itself with 0.
    ASSERT_TRUE(process.bStarted);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(SettingsProgram, TheRunSwitchStartsTheRendererBesideItAndWaitsForIt)
{
    const std::string folder = ProgramCopy("launch");
    // The stub takes the renderer's name beside the launcher, where the search looks first.
    ASSERT_TRUE(CopyFileA((TestsFolder() + "SettingsRendererStub.exe").c_str(),
                          (folder + "\\Torvella 3D Screensaver.exe").c_str(), FALSE));
    const std::string record = folder + "\\record.txt";
    // The process id keeps two test runs on one machine from releasing each other's stub.
    const std::string eventName = "TorvellaStubRelease" + std::to_string(GetCurrentProcessId());
    // Created unset and with manual reset, so the stub is held until SetEvent, and a release that
    // comes before its wait is not lost.
    HANDLE hRelease = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
    // The child gets a copy of this environment when it is created, so both variables have to be
    // set before the launcher starts.
    SetEnvironmentVariableA("TORVELLA_STUB_RECORD", record.c_str());
    SetEnvironmentVariableA("TORVELLA_STUB_RELEASE", eventName.c_str());
    Process process(folder + "\\Torvella 3D Screensaver.scr", "/s");
    ASSERT_TRUE(process.bStarted);
    std::string text;
    // Text in the record proves that the stub is running. Only then does it mean something that
    // the launcher is still there: checked earlier, it might just not have got that far.
    for (int i = 0; i < 600 && text.empty(); ++i, Sleep(50))
        text = ReadFile(record);
    EXPECT_TRUE(process.IsRunning()) << "the launcher waits while the renderer runs";
    SetEvent(hRelease);
    EXPECT_EQ(process.Wait(), 0);
    CloseHandle(hRelease);
    // The record starts with the quoted path of the renderer, without /s or any other argument,
    // and its second line is the folder without a backslash at the end.
    EXPECT_EQ(text, "\"" + folder + "\\Torvella 3D Screensaver.exe\"\n" + folder + "\n");
}

TEST(SettingsProgram, WithoutTheRendererItSaysSoAndEndsWithZero)
{
    const std::string folder = ProgramCopy("alone");
    Process process(folder + "\\Torvella 3D Screensaver.scr", "/S");
    ASSERT_TRUE(process.bStarted);
    // "#32770" is the window class of Windows dialogs, and message boxes have it too.
    HWND hBox = WaitForWindow(process, "#32770");
    ASSERT_TRUE(hBox);
    std::string texts;
    // The message stands in a child control of the box, not in the box's own window text, which is
    // the caption.
    EnumChildWindows(hBox, CollectText, reinterpret_cast<LPARAM>(&texts));
    EXPECT_NE(texts.find("Can't find the main file! Please reinstall screensaver."), std::string::npos) << texts;
    char szCaption[64] = {};
    GetWindowTextA(hBox, szCaption, sizeof(szCaption));
    EXPECT_STREQ(szCaption, "Error!");
    // The same command the OK button gives. It is posted, so the test does not wait inside a call
    // into the other process.
    PostMessageA(hBox, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(SettingsProgram, ThePasswordSwitchCallsTheSystemsPasswordChange)
{
    const std::string folder = ProgramCopy("password");
    // The recording library is put beside the program under the system library's name, and the
    // override below makes Wine load it instead of its own.
    ASSERT_TRUE(CopyFileA((TestsFolder() + "MPR.dll").c_str(), (folder + "\\MPR.dll").c_str(), FALSE));
    const std::string record = folder + "\\mpr.txt";
    // Wine takes WINEDLLOVERRIDES from the environment its first program
    // started with, not from the one a child is given; its per-program
    // overrides in the registry do the same for this program alone.
    const char kOverrideKey[] = "Software\\Wine\\AppDefaults\\Torvella 3D Screensaver.scr\\DllOverrides";
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kOverrideKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    // The size counts the closing zero: six letters and one more make 7.
    RegSetValueExA(hKey, "mpr", 0, REG_SZ, reinterpret_cast<const BYTE*>("native"), 7);
    RegCloseKey(hKey);
    SetEnvironmentVariableA("TORVELLA_MPR_RECORD", record.c_str());
    Process process(folder + "\\Torvella 3D Screensaver.scr", "/a 1234");
    ASSERT_TRUE(process.bStarted);
    EXPECT_EQ(process.Wait(), 0);
    // No owner window: the number on the command line is not passed on.
    EXPECT_EQ(ReadFile(record), "SCRSAVE " + std::string(sizeof(void*) == 8 ? "0000000000000000" : "00000000") +
                                    " 0 " + std::string(sizeof(void*) == 8 ? "0000000000000000" : "00000000") + "\n");
    // The override is kept in the user's registry and would outlast the test, so later starts of a
    // program with this name would get it too.
    RegDeleteKeyA(HKEY_CURRENT_USER, kOverrideKey);
}

TEST(SettingsProgram, ThePreviewFillsTheHostUntilTheHostGoes)
{
    // Twice the picture's width: it is stretched, not kept in proportion.
    HWND hHost = CreateWindowA("Static", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 304, 112, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    ASSERT_TRUE(hHost);
    // The host's handle is passed as a decimal number, the form in which the /p switch reads it.
    Process process(ProgramPath(), "/p " + std::to_string(reinterpret_cast<INT_PTR>(hHost)));
    ASSERT_TRUE(process.bStarted);
    // Wine does not show a child window drawn by another process (the
    // picture itself is checked in the dialog tests' own process): here the
    // child must cover the host's whole client area.
    HWND hChild = nullptr;
    // Created, then shown once its picture is loaded.
    for (int i = 0; i < 600 && !(hChild && IsWindowVisible(hChild)); ++i, Sleep(50))
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        hChild = GetWindow(hHost, GW_CHILD);
    }
    ASSERT_TRUE(hChild);
    DWORD dwOwner = 0;
    GetWindowThreadProcessId(hChild, &dwOwner);
    // The child has to come from the program that was started, not from the host's side.
    EXPECT_EQ(dwOwner, process.info.dwProcessId);
    RECT rc = {};
    GetWindowRect(hChild, &rc);
    // GetWindowRect gives screen coordinates. They equal the host's client area here because the
    // host has no border and stands at 0, 0.
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 304);
    EXPECT_EQ(rc.bottom, 112);
    EXPECT_TRUE(IsWindowVisible(hChild));
    // Lets the preview run for another 200 ms or so with its host alive and answering before the
    // host is taken away.
    for (int i = 0; i < 20; ++i)
    {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    // Destroying the host destroys its child windows as well, and the program has to take that as
    // its end and return 0.
    DestroyWindow(hHost);
    EXPECT_EQ(process.Wait(), 0) << "the preview ends with its host";
}

TEST(SettingsProgram, ThePreviewOfAWindowThatIsGoneEndsAtOnce)
{
    // The number stands for a handle that names no window. The program must neither wait for a
    // host nor open a window of its own.
    Process process(ProgramPath(), "/p 12345");
    ASSERT_TRUE(process.bStarted);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(SettingsProgram, TheConfigureSwitchShowsTheSettingsDialog)
{
    Process process(ProgramPath(), "/c");
    ASSERT_TRUE(process.bStarted);
    HWND hDialog = WaitForWindow(process, "#32770");
    ASSERT_TRUE(hDialog);
    char szCaption[128] = {};
    GetWindowTextA(hDialog, szCaption, sizeof(szCaption));
    // Only part of the caption is compared, so text around the name and version does not matter.
    EXPECT_NE(std::string(szCaption).find("Torvella 3D Screensaver 3.2"), std::string::npos) << szCaption;
    // This is the command a click on Cancel sends, so the dialog closes in its usual way and the
    // exit code is the program's own.
    PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(process.Wait(), 0);
}

TEST(SettingsProgram, EachConfigureRunReportsASessionOfItsOwn)
{
    // The program as installed speaks HTTPS: to a server of the test's with
    // a certificate the prefix trusts.
    const ReportTest::CMakerKeySnapshot snapshot;
    const ReportTest::CTestServer server("https", "settings-statistics",
                                         "--cert \"" + ReportTest::CTrustedCertificate::Get() + "\"");
    ASSERT_NE(server.Port(), 0u);
    // The program reads the host and port from the registry, so both have to be written before it
    // starts. The port is the one the server was given for this run.
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsHost", "localhost", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsPort", std::to_string(server.Port()), true);
    ReportTest::CMakerKeySnapshot::Delete("DisableAnalytics");
    for (size_t nRun = 1; nRun <= 2; ++nRun)
    {
        Process process(ProgramPath(), "/c");
        ASSERT_TRUE(process.bStarted);
        HWND hDialog = WaitForWindow(process, "#32770");
        // The server keeps the events of both runs, so the second run has to wait for two in all.
        // Cancel comes only after that, as the event might otherwise not be out when the program
        // ends.
        ASSERT_TRUE(hDialog);
        // The dialog's opening is reported before the run ends.
        ASSERT_EQ(server.WaitForEvents("ScreenView", nRun).size(), nRun);
        PostMessageA(hDialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_EQ(process.Wait(), 0);
    }
    const std::vector<nlohmann::json> views = server.WaitForEvents("ScreenView", 2);
    // Sets keep equal ids once. Two runs must leave two session ids but a single client id, so the
    // session changes with each start while the client id is kept between them.
    std::set<std::string> sessions, clients;
    for (const nlohmann::json& view : views)
    {
        std::map<std::string, std::string> values = ReportTest::MapOf(ReportTest::QueryOf(view["path"].get<std::string>()));
        sessions.insert(values["sid"]);
        clients.insert(values["cid"]);
    }
    EXPECT_EQ(sessions.size(), 2u) << "both runs sent the session id " << *sessions.begin();
    EXPECT_EQ(clients.size(), 1u) << "one installation";
}
} // namespace
