// The renderer program as built, for the tests that run it whole, and the
// files its runs leave behind.
#pragma once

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
} // namespace RendererProgram
