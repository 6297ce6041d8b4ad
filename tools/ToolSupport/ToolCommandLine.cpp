/*
 * Walks the arguments once, writing results through the caller's pointers as it goes, so switches
 * read before an error or help request keep their effect.
 */
#include "ToolCommandLine.h"

#include <cstdio>
#include <cstring>

namespace ToolSupport
{
// output must arrive empty, because a filled one makes the first folder count as a second.
int ReadCommandLine(int argc, char** argv, const char* pszTool, const std::vector<Switch>& switches,
                    void (*printHelp)(), std::string& output)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* pszArg = argv[i];
        if (!std::strcmp(pszArg, "--help") || !std::strcmp(pszArg, "-h"))
        {
            printHelp();
            return 0;
        }
        const Switch* pFound = nullptr;
        // The search runs on after a match, so the later of two equal names wins.
        for (const Switch& s : switches)
            if (!std::strcmp(pszArg, s.pszName))
                pFound = &s;
        // The next argument is taken unexamined, even when it starts with a dash.
        if (pFound && pFound->pValue)
        {
            if (i + 1 >= argc)
            {
                std::fprintf(stderr, "%s: %s needs a value (see --help)\n", pszTool, pszArg);
                return 2;
            }
            *pFound->pValue = argv[++i];
        }
        else if (pFound)
            *pFound->pFlag = pFound->bSet;
        else if (pszArg[0] == '-' || !output.empty())
        {
            std::fprintf(stderr, "%s: unexpected argument '%s' (see --help)\n", pszTool, pszArg);
            return 2;
        }
        else
            output = pszArg;
    }
    if (output.empty())
    {
        printHelp();
        return 2;
    }
    return -1;
}
} // namespace ToolSupport
