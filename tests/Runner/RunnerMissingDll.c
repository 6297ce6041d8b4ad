// A program that Wine cannot start: it imports RunnerAbsent.dll, which is
// not where Wine looks for it.
__declspec(dllimport) int RunnerAbsentValue(void);

int main(void)
{
    return RunnerAbsentValue() - 1;
}
