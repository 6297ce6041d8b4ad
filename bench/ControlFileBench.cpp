// Start-up cost of the tuning control: loading and parsing the built-in
// control file and writing it back, against merely reading the same bytes
// from the resource. Prints both times per round and their ratio.
//
//   scripts/wine-run.sh --state build/x86_64/wine build/x86_64/bench/ControlFileBench.exe [rounds]
#include "Engine/TuningControl.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
double Seconds()
{
    static LARGE_INTEGER s_Frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(s_Frequency.QuadPart);
}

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

// Median of several timed batches, in seconds per call.
template <typename F>
double MedianPerCall(F work, int nRounds, int nPerRound, size_t* pSink)
{
    std::vector<double> times;
    for (int r = 0; r < nRounds; ++r)
    {
        const double start = Seconds();
        for (int i = 0; i < nPerRound; ++i)
            *pSink += work();
        times.push_back((Seconds() - start) / nPerRound);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    const double fParse = MedianPerCall(LoadAndWrite, nRounds, 20, &nSink);
    const double fRead = MedianPerCall(ReadBytes, nRounds, 2000, &nSink);
    std::printf("control file: load, parse and write back %.3f ms; read the bytes %.4f ms; ratio %.0f (sink %zu)\n",
                fParse * 1e3, fRead * 1e3, fParse / fRead, nSink);
    return 0;
}
