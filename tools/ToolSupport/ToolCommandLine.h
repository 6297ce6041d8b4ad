// The command line every content generator takes: a few switches and the one
// folder it writes into.
#pragma once

#include <string>
#include <vector>

namespace ToolSupport
{
// A flag sets *pFlag to bSet; a switch with a value (pValue not null) takes
// the argument after it.
struct Switch
{
    const char* pszName;
    bool* pFlag;
    bool bSet;
    std::string* pValue;
};

// Reads --help/-h, the switches and the output folder. Returns -1 when the
// tool goes on, else its exit code: 0 after --help, 2 after an unknown
// switch, a second folder or none (the help text is shown for a missing one).
int ReadCommandLine(int argc, char** argv, const char* pszTool, const std::vector<Switch>& switches,
                    void (*printHelp)(), std::string& output);
} // namespace ToolSupport
