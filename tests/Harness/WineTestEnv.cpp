#include "Harness/WineTestEnv.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace TestEnv
{
std::string GetVar(const char* pszName)
{
    char szValue[MAX_PATH * 2];
    DWORD dwLength = GetEnvironmentVariableA(pszName, szValue, sizeof(szValue));
    if (dwLength == 0 || dwLength >= sizeof(szValue))
        return std::string();
    return std::string(szValue, dwLength);
}

std::string AudioCaptureFile()
{
    return GetVar("TORVELLA_AUDIO_FILE_WIN");
}

std::vector<float> ReadAudioCapture()
{
    std::vector<float> samples;
    std::string path = AudioCaptureFile();
    if (path.empty())
        return samples;
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
        return samples;
    float buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, sizeof(float), 4096, pFile)) > 0)
        samples.insert(samples.end(), buffer, buffer + count);
    std::fclose(pFile);
    return samples;
}

std::vector<float> WaitForAudioCapture(const std::function<bool(const std::vector<float>&)>& check,
                                       unsigned deadlineMs)
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        std::vector<float> samples = ReadAudioCapture();
        if (check(samples) || GetTickCount() - dwStart >= deadlineMs)
            return samples;
        Sleep(50);
    }
}

std::string ScreensFolder()
{
    std::string folder = GetVar("TORVELLA_SCREENS_DIR_WIN");
    return folder.empty() ? std::string(".") : folder;
}
namespace
{
void RemoveTree(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "\\*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        do
        {
            const std::string name = data.cFileName;
            if (name == "." || name == "..")
                continue;
            const std::string path = folder + "\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
            {
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string g_RunFolder;

void RemoveRunFolder()
{
    if (!g_RunFolder.empty())
        RemoveTree(g_RunFolder);
}
} // namespace

std::string RunFolder()
{
    static std::once_flag once;
    std::call_once(once, [] {
        char szTemp[MAX_PATH];
        DWORD dwLength = GetTempPathA(MAX_PATH, szTemp);
        std::string base = dwLength > 0 && dwLength < MAX_PATH ? std::string(szTemp, dwLength) : std::string(".\\");
        // The process id alone can repeat across runs; the tick count and a
        // counter make a name no other process is using.
        for (unsigned attempt = 0;; ++attempt)
        {
            std::string folder = base + "torvella-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                                 std::to_string(GetTickCount()) + "-" + std::to_string(attempt);
            if (CreateDirectoryA(folder.c_str(), nullptr))
            {
                g_RunFolder = folder;
                break;
            }
            if (GetLastError() != ERROR_ALREADY_EXISTS)
            {
                std::fprintf(stderr, "cannot make the test's run folder %s (error %lu)\n", folder.c_str(),
                             GetLastError());
                std::abort();
            }
        }
        std::atexit(RemoveRunFolder);
    });
    return g_RunFolder;
}

std::string RunPath(const std::string& name)
{
    return RunFolder() + "\\" + name;
}
} // namespace TestEnv
