// The renderer program as built, for the tests that run it whole, the files
// its runs leave behind, and what a run is given: a folder of its own and
// values of the maker's registry key.
#pragma once

#include "Harness/WineTestEnv.h"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

namespace RendererProgram
{
// The renderer is built into "Torvella 3D" beside the tests' folder.
inline std::string BuildFolder()
{
    char szPath[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    std::string path(szPath);
    path = path.substr(0, path.find_last_of('\\')); // the tests' folder
    return path.substr(0, path.find_last_of('\\') + 1);
}

inline std::string RendererPath()
{
    return BuildFolder() + "Torvella 3D\\Torvella 3D Screensaver.exe";
}

// The whole file, or nothing when it cannot be read.
inline std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A folder of the test process's own for one run (its working folder).
inline std::string RunFolderOf(const char* pszName)
{
    const std::string folder = TestEnv::RunPath(pszName);
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

// How far a testing run in the folder has come: the scene time of the last
// frame it wrote to its sound timeline (each line goes out as the frame is
// drawn); -1 before its first frame.
inline double LastSceneTime(const std::string& folder)
{
    std::istringstream lines(ReadFile(folder + "\\TorvellaSoundTimeline.txt"));
    double fLast = -1.0;
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string kind;
        unsigned nFrame = 0;
        double fSceneTime = 0.0;
        if (fields >> kind >> nFrame >> fSceneTime && kind == "frame")
            fLast = fSceneTime;
    }
    return fLast;
}

// Waits until a testing run in the folder has drawn past the scene time;
// false when the deadline came first.
inline bool WaitForSceneTime(const std::string& folder, double fSeconds, DWORD dwDeadlineMs)
{
    const ULONGLONG nEnd = GetTickCount64() + dwDeadlineMs;
    while (LastSceneTime(folder) < fSeconds)
    {
        if (GetTickCount64() >= nEnd)
            return false;
        Sleep(100);
    }
    return true;
}

// A REG_SZ value of the maker key (or a key below it) that exists only while
// the object lives.
class CScopedMakerValue
{
public:
    CScopedMakerValue(const char* pszName, const std::string& text, const std::string& subKey = std::string())
        : m_pszName(pszName), m_Key(subKey.empty() ? kMakerKey : std::string(kMakerKey) + "\\" + subKey)
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) ==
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
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_Key.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
            return;
        RegDeleteValueA(hKey, m_pszName);
        RegCloseKey(hKey);
    }
    CScopedMakerValue(const CScopedMakerValue&) = delete;
    CScopedMakerValue& operator=(const CScopedMakerValue&) = delete;

private:
    static constexpr const char* kMakerKey = "Software\\Zorvane";
    const char* m_pszName;
    std::string m_Key;
};
} // namespace RendererProgram
