// Seeding and reading the registry from tests the way a user or an installer
// would: through Wine's own registry tool.
#pragma once

#include <cstdio>
#include <string>

namespace RegistryTools
{
// Runs a command through the command interpreter and returns its output.
inline std::string RunCommand(const std::string& command)
{
    std::string output;
    FILE* pPipe = _popen(command.c_str(), "r");
    if (!pPipe)
        return output;
    char szBuffer[512];
    while (std::fgets(szBuffer, sizeof(szBuffer), pPipe))
        output += szBuffer;
    _pclose(pPipe);
    return output;
}

// "reg add" of one value; key is the full key path such as "HKCU\\Software\\X".
inline void RegAdd(const std::string& key, const std::string& value, const std::string& type, const std::string& data)
{
    RunCommand("reg add \"" + key + "\" /v \"" + value + "\" /t " + type + " /d \"" + data + "\" /f");
}
} // namespace RegistryTools
