// Start-up cost of the tuning control: loading and parsing the built-in
// control file and writing it back, against merely reading the same bytes
// from the resource. Prints both times per round and their ratio.
//
//   scripts/wine-run.sh --state build/x86_64/wine build/x86_64/bench/ControlFileBench.exe [rounds]
#include "BenchUtil.h"
#include "Engine/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Reads the resource bytes into a string, as a loader must at the least.
size_t ReadBytes()
{
    HRSRC hInfo = FindResourceA(nullptr, MAKEINTRESOURCEA(TuningControl::ControlFileResourceId), "CONTROLFILE");
    const char* pText = static_cast<const char*>(LockResource(LoadResource(nullptr, hInfo)));
    std::string text(pText, SizeofResource(nullptr, hInfo));
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

size_t LoadAndWrite()
{
    TuningControl control;
    control.LoadControlFile();
    std::string text;
    control.GetRoot().Write(text, "");
    control.GetRoot().WriteState(text, "");
    return text.size();
}

} // namespace

int main(int argc, char** argv)
{
    const int nRounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    size_t nSink = 0;
    if (ReadBytes() != 527)
    {
        std::printf("the built-in control file is missing or changed\n");
        return 1;
    }
    // Parameter messages go to the in-memory log only; none are expected.
    LoadAndWrite();
    const double fParse = Bench::MedianWallSecondsPerCall([&] { nSink += LoadAndWrite(); }, nRounds, 20);
    const double fRead = Bench::MedianWallSecondsPerCall([&] { nSink += ReadBytes(); }, nRounds, 2000);
    std::printf("control file: load, parse and write back %.3f ms; read the bytes %.4f ms; ratio %.0f (sink %zu)\n",
                fParse * 1e3, fRead * 1e3, fParse / fRead, nSink);
    return 0;
}
