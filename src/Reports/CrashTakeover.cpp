// Kept apart from the crash handler: a program that takes crashes over links
// this alone, not the report's mail and dump code.
#include "Engine/CrashHandler.h"

namespace
{
bool g_bCrashesTakenOver = false;
} // namespace

void TakeOverCrashes(LPTOP_LEVEL_EXCEPTION_FILTER pfnFilter)
{
    g_bCrashesTakenOver = true;
    SetUnhandledExceptionFilter(pfnFilter);
}

bool AreCrashesTakenOver()
{
    return g_bCrashesTakenOver;
}
