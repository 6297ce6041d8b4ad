/*
 * Turns the command line into a screensaver mode and handle, and carries out the modes that start
 * other code: running the renderer and changing the password. RunRenderer takes the first existing
 * path from an ordered list of candidates, starts it and waits for it to end. The registry
 * supplies the installed folders, both for that search and for the renderer's working directory.
 */
#include "ScreensaverEntry.h"

#include "DialogWindow.h"
#include "SettingsDlg.h"

#include "Engine/LanguageTable.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"

#include <shlobj.h>

#include <cctype>
#include <cstdlib>

const char* const kProductFullName = "Torvella 3D Screensaver";
const char* const kRendererFileName = "Torvella 3D Screensaver.exe";

namespace
{
const char kUninstallPrefix[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

std::string ReadMachineText(const std::string& key, const char* pszValue, bool bUse64BitView)
{
    std::string text;
    ReadRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), pszValue, &text, bUse64BitView);
    return text;
}

std::string FirstUninstallKey(const std::string& fullName)
{
    return kUninstallPrefix + fullName + "_is1";
}

std::string SecondUninstallKey(const std::string& fullName)
{
    return kUninstallPrefix + fullName + " and Animated Wallpaper_is1";
}

bool FileExists(const std::string& path)
{
    return !path.empty() && GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

// Skips the program's name, then finds the first switch, its letter and the first number after it.
// For \"C:\\my-dir\\a.scr /p 1234\", with the path in quotes, the result is Preview and 1234;
// skipping the name keeps its dash from being taken for a switch.
ScreensaverCommand ParseScreensaverCommandLine(const std::string& commandLine)
{
    size_t i = 0;
    const size_t n = commandLine.size();
    // The program's own name first.
    if (n > 0 && commandLine[0] == '"')
    {
        i = commandLine.find('"', 1);
        // A quote that is never closed uses up the whole line, which then counts as having no
        // switch and gives Configure.
        i = i == std::string::npos ? n : i + 1;
    }
    else
    {
        i = commandLine.find(' ');
        i = i == std::string::npos ? n : i + 1;
    }
    const size_t switchAt = commandLine.find_first_of("/-", i);
    if (i >= n || switchAt == std::string::npos)
        return {ScreensaverMode::Configure, 0};

    const size_t letterAt = switchAt + 1;
    // A slash or dash at the very end has no letter; the zero used instead falls to the default
    // case and gives Run.
    const char letter = letterAt < n ? char(std::tolower(static_cast<unsigned char>(commandLine[letterAt]))) : '\0';
    ScreensaverMode mode = ScreensaverMode::Run;
    switch (letter)
    {
    case 'a':
        mode = ScreensaverMode::ChangePassword;
        break;
    case 'c':
        mode = ScreensaverMode::Configure;
        break;
    case 'p':
        mode = ScreensaverMode::Preview;
        break;
    case 't':
        return {ScreensaverMode::Test, 0};
    default:
        return {ScreensaverMode::Run, 0};
    }
    // Whatever stands between letter and number is passed over, so \"/p1234\", \"/p:1234\" and
    // \"/p 1234\" give the same handle.
    const size_t digitAt = commandLine.find_first_of("0123456789", letterAt + 1);
    if (digitAt == std::string::npos)
        return {mode, 0};
    // A handle is a 32-bit number even in a 64-bit process; the digits are
    // taken as they stand, wrapping like the system's own conversion.
    const unsigned long long value = std::strtoull(commandLine.c_str() + digitAt, nullptr, 10);
    // Only the low 32 bits are kept: 4294967297 becomes 1, and 4294967295 becomes -1.
    return {mode, static_cast<int>(static_cast<unsigned>(value))};
}

// Keeps the trailing backslash, so a file name can be appended directly: \"C:\\A\\b.exe\" gives
// \"C:\\A\\\". A path without a backslash gives an empty string.
std::string GetDirectoryOfPath(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetInstalledFolder(const std::string& fullName)
{
    std::string folder = ReadMachineText(ProductSettingsKey(fullName), "AppPath", true);
    if (folder.empty())
        folder = ReadMachineText(FirstUninstallKey(fullName), "InstallLocation", true);
    return folder;
}

// The order is the priority, since FindRendererExecutable takes the first that exists: beside this
// program, then the folders in the registry, then the default place under Program Files. Nothing
// is checked for existence here.
std::vector<std::string> GetRendererCandidates(const std::string& fullName, const std::string& fileName)
{
    std::vector<std::string> candidates;
    char szModule[MAX_PATH + 1] = {};
    const DWORD dwLength = GetModuleFileNameA(nullptr, szModule, sizeof(szModule));
    // A length equal to the buffer size means the path was cut off, so it is not used.
    if (dwLength > 0 && dwLength < sizeof(szModule))
    {
        const std::string folder = GetDirectoryOfPath(szModule);
        if (!folder.empty())
            candidates.push_back(folder + fileName);
    }
    for (const std::string& folder : {ReadMachineText(ProductSettingsKey(fullName), "AppPath", true),
                                      ReadMachineText(FirstUninstallKey(fullName), "InstallLocation", false),
                                      ReadMachineText(SecondUninstallKey(fullName), "InstallLocation", false)})
    {
        // A stored folder may already end with a backslash; Windows reads the doubled one as a
        // single separator.
        if (!folder.empty())
            candidates.push_back(folder + "\\" + fileName);
    }
    char szProgramFiles[MAX_PATH] = {};
    if (SHGetSpecialFolderPathA(nullptr, szProgramFiles, CSIDL_PROGRAM_FILES, FALSE))
        candidates.push_back(std::string(szProgramFiles) + "\\" + fullName + "\\" + fileName);
    return candidates;
}

std::string FindRendererExecutable(const std::string& fullName, const std::string& fileName)
{
    for (const std::string& candidate : GetRendererCandidates(fullName, fileName))
        if (FileExists(candidate))
            return candidate;
    return std::string();
}

void RunRenderer(const std::string& fullName)
{
    const std::string path = FindRendererExecutable(fullName, kRendererFileName);
    if (!FileExists(path))
    {
        SystemMessageBox()(nullptr, TranslateString("Can't find the main file! Please reinstall screensaver."),
                           TranslateString("Error!"), MB_ICONERROR);
        return;
    }
    // This folder becomes the renderer's current directory; when the registry names none, the
    // folder of the executable found is used.
    std::string folder = GetInstalledFolder(fullName);
    if (folder.empty())
        folder = GetDirectoryOfPath(path);

    // Quoted, so that the blanks of the path cannot split it into a shorter
    // program and its arguments.
    std::string commandLine = "\"" + path + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
    {
        // Read at once, because the translation and message box calls below may change the
        // thread's last error.
        const DWORD dwError = GetLastError();
        SystemMessageBox()(
            nullptr,
            FormatString(TranslateFormat("Can't start the screensaver! Error code: %u. Please try to restart your "
                                         "computer."),
                         unsigned(dwError)),
            TranslateString("Error!"), MB_ICONERROR);
        return;
    }
    // Blocks until the renderer has ended. Its handles are closed afterwards, as the wait needs
    // the process handle.
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void ChangeScreensaverPassword()
{
    typedef DWORD(WINAPI * PwdChangePasswordFn)(LPCSTR, HWND, DWORD, void*);
    // Looked up at run time, so the program also starts where the library lacks this function; the
    // call then does nothing.
    HMODULE hLibrary = LoadLibraryA("MPR.DLL");
    if (!hLibrary)
        return;
    auto pfnChange = reinterpret_cast<PwdChangePasswordFn>(
        reinterpret_cast<void*>(GetProcAddress(hLibrary, "PwdChangePasswordA")));
    if (pfnChange)
        pfnChange("SCRSAVE", nullptr, 0, nullptr);
    // Freed only after the call, since pfnChange points into the library.
    FreeLibrary(hLibrary);
}
