#include "Engine/Autorun.h"

#include <cctype>

const char* const AutorunRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char* const AutorunValueName = "ZorvaneAnimatedWallpaper";

std::string MakeWallpaperCommandLine(const std::string& programPath)
{
    return "\"" + programPath + "\" /w";
}

bool IsAutorunValueFor(const std::string& value, const std::string& commandLine)
{
    if (value.empty() || value.size() != commandLine.size())
        return false;
    for (size_t i = 0; i < value.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(value[i])) != std::tolower(static_cast<unsigned char>(commandLine[i])))
            return false;
    return true;
}
