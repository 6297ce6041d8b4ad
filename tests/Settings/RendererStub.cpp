// Stands in for the renderer beside a copy of the settings program: writes
// its command line and working folder to the file named by
// TORVELLA_STUB_RECORD, then stays until the event named by
// TORVELLA_STUB_RELEASE is set, so that a test sees the launcher wait.
#include <windows.h>

#include <cstdio>
#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char szRecord[MAX_PATH] = {}, szRelease[MAX_PATH] = {}, szFolder[MAX_PATH] = {};
    GetEnvironmentVariableA("TORVELLA_STUB_RECORD", szRecord, MAX_PATH);
    GetEnvironmentVariableA("TORVELLA_STUB_RELEASE", szRelease, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, szFolder);
    HANDLE hRelease = OpenEventA(SYNCHRONIZE, FALSE, szRelease);
    const std::string temp = std::string(szRecord) + ".part";
    if (FILE* pFile = std::fopen(temp.c_str(), "wb"))
    {
        std::fprintf(pFile, "%s\n%s\n", GetCommandLineA(), szFolder);
        std::fclose(pFile);
        MoveFileA(temp.c_str(), szRecord);
    }
    if (hRelease)
    {
        WaitForSingleObject(hRelease, 60000);
        CloseHandle(hRelease);
    }
    return 0;
}
