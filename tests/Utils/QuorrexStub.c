/* Stand-in for the optional secure-start library: records the program it was
   asked to start in the environment of the calling process and claims the start. */
#include <windows.h>

__declspec(dllexport) int eCreateProcess(const char* pszProgram, const char* pszArguments, int bUseShellExecute)
{
    (void)pszArguments;
    (void)bUseShellExecute;
    SetEnvironmentVariableA("TORVELLA_SECURE_START", pszProgram);
    return 1;
}
