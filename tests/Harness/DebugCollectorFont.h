// The debug collector reads its font from the working folder first: the built
// font, a resource of the test program (SMALLFONT.FNT), is written into the
// run's folder and the collector made there, replacing any collector before
// it.
#pragma once

#include "Engine/DebugInfo.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace TestHarness
{
// The collector made anew with the folder (made when missing) as the working
// folder, where it looks for its font files.
inline CDebugInfo* MakeCollectorIn(const std::string& folder)
{
    CDebugInfo::DestroyInstance();
    CreateDirectoryA(folder.c_str(), nullptr);
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    SetCurrentDirectoryA(folder.c_str());
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    SetCurrentDirectoryA(previous);
    return pDebug;
}

inline void MakeCollectorWithFont()
{
    CDebugInfo::DestroyInstance();
    HRSRC hResource = FindResourceA(nullptr, "SMALLFONT.FNT", RT_RCDATA);
    ASSERT_NE(hResource, nullptr);
    const void* pData = LockResource(LoadResource(nullptr, hResource));
    const DWORD size = SizeofResource(nullptr, hResource);
    FILE* pFile = std::fopen(TestEnv::RunPath(CDebugInfo::FontFile).c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(pData, 1, size, pFile);
    std::fclose(pFile);
    MakeCollectorIn(TestEnv::RunFolder());
}
} // namespace TestHarness
