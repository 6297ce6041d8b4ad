// The renderer program as built: the resources it carries and a whole
// screensaver run in the testing mode, in a working folder of its own.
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
}

TEST(Renderer, ATestingRunSavesItsScreenshotsAndEndsByItself)
{
    const std::string folder = TestEnv::RunPath("run");
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string command = "\"" + RendererPath() + "\" /TESTINGMODE=2,1,1";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si,
                               &process));
    const DWORD dwWait = WaitForSingleObject(process.hProcess, 120000);
    DWORD dwExitCode = 0xFFFFFFFF;
    if (dwWait == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &dwExitCode);
    else
        TerminateProcess(process.hProcess, 99);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(dwWait, WAIT_OBJECT_0) << "the run did not end";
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
