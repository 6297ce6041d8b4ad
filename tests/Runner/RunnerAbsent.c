// A DLL that the runner's own test keeps where Wine does not look for it: the
// program that imports it cannot be started.
__declspec(dllexport) int RunnerAbsentValue(void)
{
    return 1;
}
