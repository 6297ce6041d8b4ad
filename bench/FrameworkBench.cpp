// The application framework's own cost, each run in a fresh process of this
// program playing a minimal application (it clears the back buffer):
//   - time to the first presented frame: from starting the process to the
//     moment the frame after the first present is rendered;
//   - processor time (user + system) per frame while the loop runs at its
//     frame limit on the real clock: of the main thread, which runs all of
//     our code (messages, frame pacing, drawing calls), and of the whole
//     process, which adds Wine's and the driver's own threads;
//   - the same per frame in the testing mode, where nothing waits.
// Times of the frames after the first, so start-up is not counted in them.
// Run it in the test environment (scripts/wine-run.sh), whose Wine prefix
// draws on the calling thread: Wine's separate command-stream thread would
// otherwise spin while our loop sleeps and be counted to the process.
//
//   FrameworkBench.exe [--quick]
#include "BenchUtil.h"
#include "EmptyApp.h"
#include "Engine/Log.h"
#include "Harness/CrashGuard.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kFirstFrameEvent = "TorvellaFrameworkBenchFirstFrame";

int RunChild(int argc, char** argv)
{
    // /child <result file> <frames> [testing switch]
    g_Log.Open("FrameworkBench.log");
    std::string commandLine = argc > 4 ? argv[4] : "";
    // Measured from the frame after the first present.
    Bench::CEmptyApp app(commandLine, static_cast<unsigned>(std::atoi(argv[3])), 1, argv[2], kFirstFrameEvent);
    if (FAILED(app.Create(GetModuleHandleA(nullptr))))
        return 3;
    return app.Run();
}

struct RunResult : Bench::EmptyAppResult
{
    bool bOk = false;
    std::string failure; // why the child failed, empty when it did not
    double firstFrameSeconds = 0.0;
};

RunResult RunMeasured(unsigned nFrames, const std::string& testingSwitch)
{
    RunResult result;
    char szPath[MAX_PATH], szTemp[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    GetTempPathA(MAX_PATH, szTemp);
    const std::string resultFile = std::string(szTemp) + "FrameworkBench-" + std::to_string(GetTickCount()) + ".txt";
    std::string command =
        "\"" + std::string(szPath) + "\" /child \"" + resultFile + "\" " + std::to_string(nFrames) + " " + testingSwitch;
    const DWORD dwExitWaitMs = 300000;
    const Bench::ChildRun run = Bench::RunChildTimed(command, szTemp, kFirstFrameEvent, 60000, dwExitWaitMs);
    result.firstFrameSeconds = run.eventSeconds;
    result.failure = run.Failure(dwExitWaitMs);
    if (!result.failure.empty())
        return result;
    result.bOk = result.Read(resultFile);
    DeleteFileA(resultFile.c_str());
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    // A child never measures: it would start children of its own. Its crash
    // ends it with the exception code, which the bench names.
    if (argc > 1 && std::string(argv[1]) == "/child")
    {
        TestHarness::EndRunOnCrash("FrameworkBench child");
        return argc > 3 ? RunChild(argc, argv) : 2;
    }
    TestHarness::EndRunOnCrash("FrameworkBench");
    const bool bQuick = argc > 1 && std::string(argv[1]) == "--quick";
    const unsigned nRuns = bQuick ? 1 : 3;
    const unsigned nPacedFrames = bQuick ? 50 : 250;
    const unsigned nTestingSeconds = bQuick ? 4 : 20;

    std::vector<double> firstFrames;
    for (unsigned i = 0; i < nRuns; ++i)
    {
        RunResult paced = RunMeasured(nPacedFrames, "");
        if (!paced.bOk || paced.nFrames == 0)
        {
            std::printf("paced run %u failed: %s\n", i + 1, paced.failure.empty() ? "no result" : paced.failure.c_str());
            return 1;
        }
        firstFrames.push_back(paced.firstFrameSeconds);
        std::printf("paced run %u: first frame after %.3f s; %u frames in %u ms at a limit of %.0f/s; processor "
                    "time per frame: main thread %.3f ms, whole process %.3f ms\n",
                    i + 1, paced.firstFrameSeconds, paced.nFrames, paced.nMilliseconds, paced.frameLimit,
                    paced.threadSeconds * 1000.0 / paced.nFrames, paced.cpuSeconds * 1000.0 / paced.nFrames);
    }
    std::sort(firstFrames.begin(), firstFrames.end());
    std::printf("time to first presented frame (median of %u): %.3f s\n", nRuns, firstFrames[nRuns / 2]);

    // One screenshot after nTestingSeconds of scene time: 25 frames a second.
    RunResult testing = RunMeasured(0, "/TESTINGMODE=1," + std::to_string(nTestingSeconds) + ",1");
    if (!testing.bOk || testing.nFrames == 0)
    {
        std::printf("testing run failed: %s\n", testing.failure.empty() ? "no result" : testing.failure.c_str());
        return 1;
    }
    std::printf("testing mode: %u frames; processor time per frame: main thread %.3f ms, whole process %.3f ms; "
                "peak memory %.1f MB working set, %.1f MB committed\n",
                testing.nFrames, testing.threadSeconds * 1000.0 / testing.nFrames,
                testing.cpuSeconds * 1000.0 / testing.nFrames, testing.peakWorkingSetMB, testing.peakCommittedMB);
    return 0;
}
