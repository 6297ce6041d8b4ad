// The animated wallpaper's start with Windows: one value under the user's Run
// key holding the renderer's wallpaper command line, or an empty text when it
// is off. The renderer's tray and the settings program both write and read it.
#pragma once

#include <string>

extern const char* const AutorunRunKey;   // under HKCU
extern const char* const AutorunValueName;

// The wallpaper command line of the program: the path in double quotes and
// " /w".
std::string MakeWallpaperCommandLine(const std::string& programPath);

// Whether the Run value starts this command line. Paths on Windows ignore
// case, and the installer or the user may have written either, so the two are
// compared without case; any other difference (an extra blank) counts.
bool IsAutorunValueFor(const std::string& value, const std::string& commandLine);
