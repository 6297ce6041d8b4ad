// Test and bench programs end their run on a crash, and say so: the shell they
// host would otherwise start the program again in its report mode, and a test
// or bench program started again runs all of itself again.
#pragma once

#include "Engine/CrashHandler.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace TestHarness
{
// What the report names besides the program: the test that was running, say.
using CrashContext = std::string (*)();

namespace CrashGuardDetail
{
inline std::string& ProgramName()
{
    static std::string s_Name;
    return s_Name;
}

inline CrashContext& Context()
{
    static CrashContext s_pfnContext = nullptr;
    return s_pfnContext;
}

inline LONG WINAPI EndRun(EXCEPTION_POINTERS* pException)
{
    const EXCEPTION_RECORD* pRecord = pException->ExceptionRecord;
    const std::string context = Context() ? Context()() : std::string();
    std::fprintf(stderr, "\nCRASH: %s%s%s: exception 0x%08lx at address %p\n", ProgramName().c_str(),
                 context.empty() ? "" : " in ", context.c_str(), static_cast<unsigned long>(pRecord->ExceptionCode),
                 pRecord->ExceptionAddress);
#ifdef _WIN64
    // The callers' addresses, for addr2line.
    CONTEXT frame = *pException->ContextRecord;
    std::fprintf(stderr, "called from:");
    for (int i = 0; i < 16 && frame.Rip; ++i)
    {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION pFunction = RtlLookupFunctionEntry(frame.Rip, &imageBase, nullptr);
        if (!pFunction)
        {
            // A leaf function: its return address is at the stack pointer.
            frame.Rip = *reinterpret_cast<DWORD64*>(frame.Rsp);
            frame.Rsp += 8;
        }
        else
        {
            void* pHandlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, frame.Rip, pFunction, &frame, &pHandlerData, &establisher,
                             nullptr);
        }
        std::fprintf(stderr, " %p", reinterpret_cast<void*>(frame.Rip));
    }
    std::fprintf(stderr, "\n");
#endif
    std::fflush(stderr);
    // Nothing of a crashed process runs again: no destructors, no handlers.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(pRecord->ExceptionCode));
    return EXCEPTION_EXECUTE_HANDLER;
}
} // namespace CrashGuardDetail

// From here on a crash prints one line naming the program (and the context)
// and ends the process with the exception code as its exit code.
inline void EndRunOnCrash(const std::string& program, CrashContext pfnContext = nullptr)
{
    CrashGuardDetail::ProgramName() = program;
    CrashGuardDetail::Context() = pfnContext;
    TakeOverCrashes(CrashGuardDetail::EndRun);
}

// An exit code that an unhandled exception left (an NTSTATUS of the error
// class), as against one the program returned.
inline bool IsCrashExitCode(DWORD dwExitCode)
{
    return (dwExitCode & 0xC0000000u) == 0xC0000000u;
}
} // namespace TestHarness
