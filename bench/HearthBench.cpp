// The hearth's own cost, each measure in a fresh process of this program
// playing the renderer's application in the testing mode (every frame
// advances scene time by 0.04 s, nothing waits):
//   - time to the first hearth frame: from starting the process to the end
//     of the first frame's drawing (start-up, both packs, every simulation's
//     warm-up, the loading screen);
//   - main-thread processor time per frame over the frames after the first
//     (the flames, particles, smoke, lava mixer and hot-air grid on the
//     processor, and the drawing calls), and the whole process's;
//   - draw calls and state changes (every Set... call and LightEnable that
//     reaches the device, after the state cache has filtered) per frame, in a
//     run whose device is wrapped by the tests' recording device, and the
//     draws each particle system makes;
//   - the process's peak memory against the bytes of the textures the state
//     cache counted.
// Run it in the test environment (scripts/wine-run.sh), whose Wine prefix
// draws on the calling thread.
//
//   HearthBench.exe [--quick] [style]     (style 0, 1 or 2; all three without)
#include "BenchUtil.h"
#include "StateChangeTally.h"
#include "Harness/CrashGuard.h"
#include "Harness/RecordingDevice.h"

#include "ParticleSystem.h"
#include "Smoke.h"
#include "TorvellaApp.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

#include <psapi.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char* const kFirstFrameEvent = "TorvellaHearthBenchFirstFrame";

struct FrameCalls
{
    size_t draws = 0, states = 0;
};

FrameCalls CountCalls(const TestHarness::CRecordingDevice& recorder)
{
    FrameCalls counted;
    for (const TestHarness::DeviceCall& call : recorder.Calls())
    {
        if (call.name.rfind("Draw", 0) == 0)
            ++counted.draws;
        else if (call.name.rfind("Set", 0) == 0 || call.name == "LightEnable")
            ++counted.states;
    }
    return counted;
}

// What a child writes for the parent, one line.
struct ChildResult
{
    unsigned nFrames = 0;
    double threadSeconds = 0.0;
    double processSeconds = 0.0;
    double peakWorkingSetMB = 0.0;
    double peakCommittedMB = 0.0;
    double textureMB = 0.0;
    double drawsPerFrame = 0.0;
    double statesPerFrame = 0.0;
    int particleDraws[6] = {-1, -1, -1, -1, -1, -1};
};

// The renderer's application with the style given, measuring its frames.
class CBenchHearthApp : public CTorvellaApp
{
public:
    CBenchHearthApp(const std::string& commandLine, int nStyle, bool bCount, const std::string& resultFile)
        : CTorvellaApp(commandLine), m_nStyle(nStyle), m_bCount(bCount), m_ResultFile(resultFile)
    {
    }
    // The recorder lives on while anything else (a render target) still
    // holds it; this reference keeps it for the frames' counting.
    ~CBenchHearthApp() override
    {
        if (m_pRecorder)
            m_pRecorder->Release();
    }
    CBenchHearthApp(const CBenchHearthApp&) = delete;
    CBenchHearthApp& operator=(const CBenchHearthApp&) = delete;

    int ReadSettings() override
    {
        const int nResult = CTorvellaApp::ReadSettings();
        m_Settings.GetValue("TorvellaStyle") = NodeValue(m_nStyle);
        return nResult;
    }

    // The counting run puts the recorder between everything and the device
    // before the scene is made, so that every object keeps the wrapped one.
    HRESULT InitDeviceObjects() override
    {
        if (m_bCount && m_pd3dDevice)
        {
            m_pRecorder = TestHarness::CRecordingDevice::CreateCounted(m_pd3dDevice);
            m_pd3dDevice->Release(); // the recorder holds it now
            m_pd3dDevice = m_pRecorder;
            m_pRecorder->AddRef();
            CDeviceStateManager::GetInstance()->Init(m_pd3dDevice);
        }
        return CTorvellaApp::InitDeviceObjects();
    }

    void AfterRender() override
    {
        if (m_nFrameCount == 0)
        {
            Bench::SignalEvent(kFirstFrameEvent);
            m_StartThread = Bench::MainThreadSeconds();
            m_StartProcess = Bench::ProcessSeconds();
        }
        else
        {
            // Taken at every frame: clean-up is not a frame's cost.
            m_Result.nFrames = m_nFrameCount;
            m_Result.threadSeconds = Bench::MainThreadSeconds() - m_StartThread;
            m_Result.processSeconds = Bench::ProcessSeconds() - m_StartProcess;
            if (m_pRecorder)
            {
                m_Tally.AddFrame(m_pRecorder->Calls());
                m_Result.drawsPerFrame = m_Tally.DrawsPerFrame();
                m_Result.statesPerFrame = m_Tally.StatesPerFrame();
                if (m_nFrameCount == 10)
                    if (FILE* pFile = std::fopen((m_ResultFile + ".calls").c_str(), "w"))
                    {
                        Bench::PrintCalls(pFile, m_pRecorder->Calls());
                        std::fclose(pFile);
                    }
            }
        }
        if (m_pRecorder)
        {
            if (m_nFrameCount == 10)
                CountParticleDraws();
            m_pRecorder->ClearCalls();
        }
    }

    HRESULT FinalCleanup() override
    {
        PROCESS_MEMORY_COUNTERS memory = {};
        memory.cb = sizeof(memory);
        GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
        m_Result.peakWorkingSetMB = memory.PeakWorkingSetSize / 1048576.0;
        m_Result.peakCommittedMB = memory.PeakPagefileUsage / 1048576.0;
        if (FILE* pFile = std::fopen(m_ResultFile.c_str(), "w"))
        {
            const ChildResult& r = m_Result;
            std::fprintf(pFile, "%u %.6f %.6f %.3f %.3f %.3f %.3f %.3f %i %i %i %i %i %i\n", r.nFrames,
                         r.threadSeconds, r.processSeconds, r.peakWorkingSetMB, r.peakCommittedMB, r.textureMB,
                         r.drawsPerFrame, r.statesPerFrame, r.particleDraws[0], r.particleDraws[1],
                         r.particleDraws[2], r.particleDraws[3], r.particleDraws[4], r.particleDraws[5]);
            std::fclose(pFile);
        }
        if (m_bCount)
            if (FILE* pFile = std::fopen((m_ResultFile + ".states").c_str(), "w"))
            {
                m_Tally.Print(pFile, "  ", 30);
                std::fclose(pFile);
            }
        return CTorvellaApp::FinalCleanup();
    }

    void RenderScene() override
    {
        CTorvellaApp::RenderScene();
        const CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
        m_Result.textureMB = (pCache->GetLoadedTextureBytes() + static_cast<double>(pCache->GetCreatedTextureBytes())) /
                             1048576.0;
    }

private:
    // Each particle system drawn once more on its own, between a scene's
    // brackets of its own after the frame: the draws it sends.
    void CountParticleDraws()
    {
        ParticleSystem* const systems[] = {m_pSmoke1,   m_pSmoke2,   m_pEmitter1,
                                           m_pCracks01, m_pCracks02, m_pCracks03};
        m_pd3dDevice->BeginScene();
        for (size_t i = 0; i < 6; ++i)
        {
            if (!systems[i])
                continue;
            m_pRecorder->ClearCalls();
            if (systems[i] == m_pSmoke1 || systems[i] == m_pSmoke2)
                static_cast<Smoke*>(systems[i])->RenderModulate();
            else
                systems[i]->Render();
            m_Result.particleDraws[i] = static_cast<int>(CountCalls(*m_pRecorder).draws);
        }
        m_pd3dDevice->EndScene();
    }

    int m_nStyle;
    bool m_bCount;
    std::string m_ResultFile;
    TestHarness::CRecordingDevice* m_pRecorder = nullptr;
    double m_StartThread = 0.0;
    double m_StartProcess = 0.0;
    Bench::StateChangeTally m_Tally;
    ChildResult m_Result;
};

int RunChild(char** argv)
{
    // /child <result file> <style> <count 0|1> <testing switch>
    CBenchHearthApp app(argv[5], std::atoi(argv[3]), std::atoi(argv[4]) != 0, argv[2]);
    return RunApplication(app, GetModuleHandleA(nullptr));
}

struct RunResult
{
    bool bOk = false;
    std::string failure; // why the child failed, empty when it did not
    std::string resultFile;
    double firstFrameSeconds = 0.0;
    ChildResult child;
};

RunResult RunMeasured(int nStyle, bool bCount, unsigned nSeconds)
{
    RunResult result;
    char szPath[MAX_PATH], szTemp[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    GetTempPathA(MAX_PATH, szTemp);
    // The run's log and screenshot stay in a folder of their own.
    const std::string folder = std::string(szTemp) + "HearthBench-" + std::to_string(GetTickCount());
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string resultFile = folder + "\\result.txt";
    result.resultFile = resultFile;
    std::string command = "\"" + std::string(szPath) + "\" /child \"" + resultFile + "\" " +
                          std::to_string(nStyle) + " " + (bCount ? "1" : "0") + " /TESTINGMODE=1," +
                          std::to_string(nSeconds) + ",1";
    const DWORD dwExitWaitMs = 600000;
    const Bench::ChildRun run = Bench::RunChildTimed(command, folder, kFirstFrameEvent, 300000, dwExitWaitMs);
    result.firstFrameSeconds = run.eventSeconds;
    result.failure = run.Failure(dwExitWaitMs);
    if (!result.failure.empty())
        return result;
    if (FILE* pFile = std::fopen(resultFile.c_str(), "r"))
    {
        ChildResult& r = result.child;
        result.bOk = std::fscanf(pFile, "%u %lf %lf %lf %lf %lf %lf %lf %i %i %i %i %i %i", &r.nFrames,
                                 &r.threadSeconds, &r.processSeconds, &r.peakWorkingSetMB, &r.peakCommittedMB,
                                 &r.textureMB, &r.drawsPerFrame, &r.statesPerFrame, &r.particleDraws[0],
                                 &r.particleDraws[1], &r.particleDraws[2], &r.particleDraws[3], &r.particleDraws[4],
                                 &r.particleDraws[5]) == 14 &&
                     r.nFrames > 0;
        std::fclose(pFile);
    }
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    // A child never measures: it would start children of its own. Its crash
    // ends it with the exception code, which the bench names.
    if (argc > 5 && std::string(argv[1]) == "/child")
    {
        TestHarness::EndRunOnCrash("HearthBench child");
        return RunChild(argv);
    }
    TestHarness::EndRunOnCrash("HearthBench");
    bool bQuick = false;
    std::vector<int> styles;
    for (int i = 1; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--quick")
            bQuick = true;
        else
            styles.push_back(std::atoi(argv[i]));
    }
    if (styles.empty())
        styles = {0, 1, 2};
    // Scene seconds at 25 frames each.
    const unsigned nSeconds = bQuick ? 2 : 8;

    for (int nStyle : styles)
    {
        const RunResult timed = RunMeasured(nStyle, false, nSeconds);
        const RunResult counted = RunMeasured(nStyle, true, 2);
        if (!timed.bOk || !counted.bOk)
        {
            for (const RunResult* pRun : {&timed, &counted})
                if (!pRun->bOk)
                    std::printf("style %i: the %s run failed: %s\n", nStyle, pRun == &timed ? "timed" : "counting",
                                pRun->failure.empty() ? "no result" : pRun->failure.c_str());
            return 1;
        }
        const ChildResult& t = timed.child;
        const ChildResult& c = counted.child;
        std::printf("style %i: first hearth frame after %.2f s\n", nStyle, timed.firstFrameSeconds);
        std::printf("  %u frames: processor time per frame %.2f ms main thread, %.2f ms whole process\n", t.nFrames,
                    t.threadSeconds * 1e3 / t.nFrames, t.processSeconds * 1e3 / t.nFrames);
        std::printf("  per frame (mean of %u): %.1f draw calls, %.1f state changes reaching the device\n", c.nFrames,
                    c.drawsPerFrame, c.statesPerFrame);
        std::printf("  draws per particle system (smoke 1, smoke 2, sparks, cracks 1-3; -1 none): %i %i %i %i %i %i\n",
                    c.particleDraws[0], c.particleDraws[1], c.particleDraws[2], c.particleDraws[3],
                    c.particleDraws[4], c.particleDraws[5]);
        std::printf("  peak memory %.1f MB working set, %.1f MB committed; textures %.1f MB (%.1fx)\n",
                    t.peakWorkingSetMB, t.peakCommittedMB, t.textureMB,
                    t.textureMB > 0.0 ? t.peakCommittedMB / t.textureMB : 0.0);
        if (FILE* pStates = std::fopen((counted.resultFile + ".states").c_str(), "r"))
        {
            char szLine[65536];
            while (std::fgets(szLine, sizeof(szLine), pStates))
                std::fputs(szLine, stdout);
            std::fclose(pStates);
        }
        std::printf("  calls of one frame: %s.calls\n", counted.resultFile.c_str());
        std::fflush(stdout);
    }
    return 0;
}
