// A DLL beside the runner's test programs that Wine cannot load: it imports
// RunnerAbsent.dll, which is not where Wine looks for it.
__declspec(dllimport) int RunnerAbsentValue(void);

__declspec(dllexport) int RunnerNeedsAbsentValue(void)
{
    return RunnerAbsentValue();
}
