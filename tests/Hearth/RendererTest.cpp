// The renderer program as built: the resources it carries and a whole
// screensaver run in the testing mode, in a working folder of its own.
#include "Harness/ChildProcess.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The renderer is built into "Torvella 3D" beside the tests' folder.
std::string BuildFolder()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath);
    path = path.substr(0, path.find_last_of('\\')); // the tests' folder
    return path.substr(0, path.find_last_of('\\') + 1);
}

std::string RendererPath()
{
    return BuildFolder() + "Torvella 3D\\Torvella 3D Screensaver.exe";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class CDataModule
{
public:
    explicit CDataModule(const std::string& path)
        : m_hModule(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE))
    {
    }
    ~CDataModule()
    {
        if (m_hModule)
            FreeLibrary(m_hModule);
    }
    CDataModule(const CDataModule&) = delete;
    CDataModule& operator=(const CDataModule&) = delete;

    bool IsLoaded() const { return m_hModule != nullptr; }

    // The bytes of a resource (RT_RCDATA unless told); false when it is
    // missing.
    bool ReadData(const char* pszName, std::string* pData, const char* pszType = MAKEINTRESOURCEA(10)) const
    {
        HRSRC hResource = FindResourceA(m_hModule, pszName, pszType);
        HGLOBAL hData = hResource ? LoadResource(m_hModule, hResource) : nullptr;
        const char* pBytes = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
        if (!pBytes)
            return false;
        pData->assign(pBytes, SizeofResource(m_hModule, hResource));
        return true;
    }

private:
    HMODULE m_hModule;
};

TEST(Renderer, CarriesItsVersionBuildHashAndWhatItReadsFromItself)
{
    const std::string path = RendererPath();
    DWORD dwHandle = 0;
    const DWORD dwSize = GetFileVersionInfoSizeA(path.c_str(), &dwHandle);
    ASSERT_GT(dwSize, 0u) << path;
    std::vector<BYTE> version(dwSize);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, dwSize, version.data()));
    VS_FIXEDFILEINFO* pInfo = nullptr;
    UINT nLength = 0;
    ASSERT_TRUE(VerQueryValueA(version.data(), "\\", reinterpret_cast<void**>(&pInfo), &nLength));
    EXPECT_EQ(HIWORD(pInfo->dwFileVersionMS), 3);
    EXPECT_EQ(LOWORD(pInfo->dwFileVersionMS), 2);

    CDataModule module(path);
    ASSERT_TRUE(module.IsLoaded());
    std::string hash;
    ASSERT_TRUE(module.ReadData("BUILDHASH", &hash));
    // The commit the build took, or "unknown" outside a repository.
    EXPECT_EQ(hash, ReadFile(BuildFolder() + "Torvella 3D\\BuildHash.txt"));
    const bool bCommit = hash.size() == 40 && hash.find_first_not_of("0123456789abcdef") == std::string::npos;
    EXPECT_TRUE(bCommit || hash == "unknown") << hash;

    std::string data;
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(111), &data));
    EXPECT_NE(data.find("<TextBlock Tag=\"Screensaver\">"), std::string::npos);
    EXPECT_TRUE(module.ReadData("DIFFUSE.XML", &data));
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(106), &data, "CONTROLFILE"));

    // The loading screen's logo (a JPEG), the program icon and the help fonts.
    ASSERT_TRUE(module.ReadData(MAKEINTRESOURCEA(103), &data));
    ASSERT_GT(data.size(), 1000u);
    EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
    EXPECT_TRUE(module.ReadData(MAKEINTRESOURCEA(100), &data, MAKEINTRESOURCEA(14))); // RT_GROUP_ICON
    EXPECT_TRUE(module.ReadData("NEWFONT.FNT", &data));
    EXPECT_TRUE(module.ReadData("RUSFONT.FNT", &data));
}

// A REG_SZ value of the maker key that exists only while the object lives.
class CScopedMakerValue
{
public:
    CScopedMakerValue(const char* pszName, const std::string& text) : m_pszName(pszName)
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kMakerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) ==
            ERROR_SUCCESS)
        {
            RegSetValueExA(hKey, m_pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>(text.size() + 1));
            RegCloseKey(hKey);
        }
    }
    ~CScopedMakerValue()
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kMakerKey, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
            return;
        RegDeleteValueA(hKey, m_pszName);
        RegCloseKey(hKey);
    }
    CScopedMakerValue(const CScopedMakerValue&) = delete;
    CScopedMakerValue& operator=(const CScopedMakerValue&) = delete;

private:
    static constexpr const char* kMakerKey = "Software\\Zorvane";
    const char* m_pszName;
};

const char* const kScreensaverMutex = "Zorvane Screensaver mutex";
const char* const kScreensaverQuitEvent = "Zorvane Screensaver event";

// Waits until a running instance has made its named objects.
bool WaitForInstanceObjects(DWORD dwDeadlineMs)
{
    const DWORD dwStart = GetTickCount();
    while (GetTickCount() - dwStart < dwDeadlineMs)
    {
        HANDLE hMutex = OpenMutexA(SYNCHRONIZE, FALSE, kScreensaverMutex);
        HANDLE hEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, kScreensaverQuitEvent);
        const bool bBoth = hMutex && hEvent;
        if (hMutex)
            CloseHandle(hMutex);
        if (hEvent)
            CloseHandle(hEvent);
        if (bBoth)
            return true;
        Sleep(50);
    }
    return false;
}

std::string RunFolderOf(const char* pszName)
{
    const std::string folder = TestEnv::RunPath(pszName);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// Index of each text in the log, in order; npos from the first one missing.
size_t FindInOrder(const std::string& log, const std::vector<std::string>& texts, std::string* pMissing)
{
    size_t at = 0;
    for (const std::string& text : texts)
    {
        at = log.find(text, at);
        if (at == std::string::npos)
        {
            *pMissing = text;
            return at;
        }
        at += text.size();
    }
    return at;
}

TEST(Renderer, StartUpAndShutDownAreLoggedInOrderWhereTheMakerKeySays)
{
    const std::string folder = RunFolderOf("logged");
    const CScopedMakerValue logs("LogsRootDir", folder);
    {
        TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=1,0,1", folder);
        ASSERT_TRUE(run.IsStarted());
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(run.WaitForExit(120000, &dwExitCode)) << "the run did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    const std::string log = ReadFile(folder + "\\Torvella.log");
    ASSERT_FALSE(log.empty()) << "no log in " << folder;
    std::string missing;
    const std::vector<std::string> lines = {
        "Torvella 3D Screensaver 3.2 (", "Build Hash: ", "Installation directory: ", "Reading m_Settings",
        "Monitor ", "Using device: ", "Deleting resources...", "Delete m_pMainScene", "Delete sounds",
        "Releasing DirectSound", "Releasing managers", "Deleting resources completed", "Release m_pd3dDevice",
        "Release m_pD3D"};
    EXPECT_NE(FindInOrder(log, lines, &missing), std::string::npos) << "missing or out of order: " << missing
                                                                     << "\n" << log;
}

TEST(Renderer, ARunningScreensaverClosesOnItsQuitEvent)
{
    const std::string folder = RunFolderOf("quit");
    TestEnv::CChildProcess run(RendererPath(), "", folder);
    ASSERT_TRUE(run.IsStarted());
    ASSERT_TRUE(WaitForInstanceObjects(60000)) << "the instance made no mutex and quit event";
    // What a newer instance does first: the event stays set until the
    // running one looks at it.
    HANDLE hQuit = OpenEventA(EVENT_MODIFY_STATE, FALSE, kScreensaverQuitEvent);
    ASSERT_NE(hQuit, nullptr);
    SetEvent(hQuit);
    CloseHandle(hQuit);
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(60000, &dwExitCode)) << "the running instance did not close";
    EXPECT_EQ(dwExitCode, 0u);
}

TEST(Renderer, ANewInstanceEndsAStuckOneOfThisProgramOnly)
{
    const std::string folder = RunFolderOf("stuck");
    {
        // A testing run never looks at its quit event: it keeps the mutex
        // until the newer one ends it.
        TestEnv::CChildProcess stuck(RendererPath(), "/TESTINGMODE=1,3600,1", folder);
        ASSERT_TRUE(stuck.IsStarted());
        ASSERT_TRUE(WaitForInstanceObjects(60000));
        TestEnv::CChildProcess newer(RendererPath(), "/TESTINGMODE=1,0,1", folder);
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(stuck.WaitForExit(60000, &dwExitCode)) << "the stuck instance was not ended";
        EXPECT_EQ(dwExitCode, 9u);
        ASSERT_TRUE(newer.WaitForExit(120000, &dwExitCode)) << "the newer instance did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    {
        // The same file name in another folder is another program: it is
        // left running, and the newer instance gives up.
        const std::string otherFolder = RunFolderOf("other");
        const std::string otherPath = otherFolder + "\\Torvella 3D Screensaver.exe";
        ASSERT_TRUE(CopyFileA(RendererPath().c_str(), otherPath.c_str(), FALSE));
        TestEnv::CChildProcess other(otherPath, "/TESTINGMODE=1,3600,1", otherFolder);
        ASSERT_TRUE(other.IsStarted());
        ASSERT_TRUE(WaitForInstanceObjects(60000));
        TestEnv::CChildProcess newer(RendererPath(), "/TESTINGMODE=1,0,1", folder);
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(newer.WaitForExit(120000, &dwExitCode)) << "the newer instance did not give up";
        EXPECT_TRUE(other.IsRunning()) << "another program was ended, exit code " << dwExitCode;
    }
}

TEST(Renderer, ATestingRunSavesItsScreenshotsAndEndsByItself)
{
    const std::string folder = TestEnv::RunPath("run");
    CreateDirectoryA(folder.c_str(), nullptr);
    TestEnv::CChildProcess run(RendererPath(), "/TESTINGMODE=2,1,1", folder);
    ASSERT_TRUE(run.IsStarted());
    DWORD dwExitCode = 0xFFFFFFFF;
    ASSERT_TRUE(run.WaitForExit(120000, &dwExitCode)) << "the run did not end";
    EXPECT_EQ(dwExitCode, 0u);
    for (const char* pszShot : {"\\Torvella01.jpg", "\\Torvella02.jpg"})
    {
        const std::string data = ReadFile(folder + pszShot);
        ASSERT_GT(data.size(), 100u) << pszShot;
        EXPECT_EQ(static_cast<unsigned char>(data[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(data[1]), 0xD8);
    }
}
} // namespace
