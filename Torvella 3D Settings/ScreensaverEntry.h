// What Windows asks of the screensaver entry: the switch on its command line,
// the renderer it starts for a screensaver run, and the password change.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The product's full name: the folder, the registry key and the installer's
// uninstall keys are named after it.
extern const char* const kProductFullName;
// The renderer program, installed beside this one.
extern const char* const kRendererFileName;

enum class ScreensaverMode
{
    Configure = 0,
    Preview = 1,
    Run = 2,
    Test = 3,
    ChangePassword = 4
};

struct ScreensaverCommand
{
    ScreensaverMode m_Mode;
    // The window handle that follows the switch (owner or preview host).
    int m_nWindow;
};

ScreensaverCommand ParseScreensaverCommandLine(const std::string& commandLine);

// Up to and including the last backslash; empty without one.
std::string GetDirectoryOfPath(const std::string& path);

// The installation folder as the installer recorded it: the product key's
// AppPath, else the first uninstall key's InstallLocation; empty when neither.
std::string GetInstalledFolder(const std::string& fullName);

// Where the renderer may be, in the order tried: beside this program, the
// installed folders (AppPath, both uninstall keys) and the product's folder
// under the program files. Never the current directory: a screensaver starts
// wherever its host stands, and a program lying there is nobody's choice.
std::vector<std::string> GetRendererCandidates(const std::string& fullName, const std::string& fileName);
// The first candidate that exists; empty when none does.
std::string FindRendererExecutable(const std::string& fullName, const std::string& fileName);

// The screensaver run: starts the renderer, waits until it ends, and shows
// an error box when it cannot be found or started.
void RunRenderer(const std::string& fullName);

// The system's screensaver password dialog, through MPR loaded at run time;
// silently nothing when the library or its entry point is missing.
void ChangeScreensaverPassword();
