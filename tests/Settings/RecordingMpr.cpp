// A password library of the tests' own, loaded by the settings program in
// place of the system's through WINEDLLOVERRIDES: it writes the arguments of
// the password change to the file named by TORVELLA_MPR_RECORD.
#include <windows.h>

#include <cstdio>

extern "C" __declspec(dllexport) DWORD WINAPI PwdChangePasswordA(LPCSTR pszProvider, HWND hWnd, DWORD dwFlags,
                                                                  void* pReserved)
{
    char szRecord[MAX_PATH] = {};
    GetEnvironmentVariableA("TORVELLA_MPR_RECORD", szRecord, MAX_PATH);
    if (FILE* pFile = std::fopen(szRecord, "ab"))
    {
        std::fprintf(pFile, "%s %p %lu %p\n", pszProvider ? pszProvider : "(null)", static_cast<void*>(hWnd),
                     static_cast<unsigned long>(dwFlags), pReserved);
        std::fclose(pFile);
    }
    return 0;
}
