// The hearth's own cost, each measure in a fresh process of this program
// playing the renderer's application in the testing mode (every frame
// advances scene time by 0.04 s, nothing waits):
//   - time to the first hearth frame: from starting the process to the end
//     of the first frame's drawing (start-up, both packs, every simulation's
//     warm-up, the loading screen), beside the same time of the empty
//     framework program (EmptyApp.h) run just before it, and the start-up's
//     phases (StartupPhases.h);
//   - main-thread processor time per frame over the frames after the first
//     (the flames, particles, smoke, lava mixer and hot-air grid on the
//     processor, and the drawing calls), and the whole process's;
//   - draw calls and state changes (every Set... call and LightEnable that
//     reaches the device, after the state cache has filtered) per frame, in a
//     run whose device is wrapped by the tests' recording device, and the
//     draws each particle system makes;
//   - the process's peak memory beside the empty program's, and the bytes of
//     the textures the state cache counted.
// Run it in the test environment (scripts/wine-run.sh), whose Wine prefix
// draws on the calling thread.
//
//   HearthBench.exe [--quick] [style]     (style 0, 1 or 2; all three without)
#include "BenchUtil.h"
#include "EmptyApp.h"
#include "StartupPhases.h"
#include "StateChangeTally.h"
#include "Harness/CrashGuard.h"
#include "Harness/RecordingDevice.h"

#include "ParticleSystem.h"
#include "Smoke.h"
#include "TorvellaApp.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/Scene.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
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
    double callsPerFrame = 0.0; // every call of the device, drawing or not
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

    HRESULT Create(HINSTANCE hInstance) override
    {
        m_CreateAt = Bench::NowDaySeconds();
        return CTorvellaApp::Create(hInstance);
    }

    HRESULT SetupScene() override
    {
        m_SetupSceneAt = Bench::NowDaySeconds();
        return CTorvellaApp::SetupScene();
    }

    // The packs report an item after each is made: texture images, then
    // materials (their textures created, their effects built), then lights,
    // meshes and cameras. The sounds report through the same hook.
    void OnLoadingProgress(int nItem, int nTotal) override
    {
        if (!m_bInSounds && m_Packs.size() <= 2)
        {
            if (nItem == 0)
            {
                if (m_Packs.size() == 1)
                    m_Packs[0].TakeCounts(*m_pMainScene);
                m_Packs.emplace_back();
                m_Packs.back().nTotal = nTotal;
            }
            if (!m_Packs.empty())
                m_Packs.back().times.push_back(Bench::NowDaySeconds());
        }
        CTorvellaApp::OnLoadingProgress(nItem, nTotal);
    }

    int InitSounds() override
    {
        if (m_Packs.size() == 2 && m_pPartsScene)
            m_Packs[1].TakeCounts(*m_pPartsScene);
        m_SoundsAt = Bench::NowDaySeconds();
        m_bInSounds = true;
        const int nResult = CTorvellaApp::InitSounds();
        m_bInSounds = false;
        m_SoundsEndAt = Bench::NowDaySeconds();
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
            WritePhases(Bench::NowDaySeconds());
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
                m_nCalls += m_pRecorder->Calls().size();
                m_Result.callsPerFrame = static_cast<double>(m_nCalls) / m_nFrameCount;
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
        Bench::PeakMemory(&m_Result.peakWorkingSetMB, &m_Result.peakCommittedMB);
        if (FILE* pFile = std::fopen(m_ResultFile.c_str(), "w"))
        {
            const ChildResult& r = m_Result;
            std::fprintf(pFile, "%u %.6f %.6f %.3f %.3f %.3f %.3f %.3f %.3f %i %i %i %i %i %i\n", r.nFrames,
                         r.threadSeconds, r.processSeconds, r.peakWorkingSetMB, r.peakCommittedMB, r.textureMB,
                         r.drawsPerFrame, r.statesPerFrame, r.callsPerFrame, r.particleDraws[0], r.particleDraws[1],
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

    double m_MainAt = 0.0;

private:
    // One pack's items as they were reported, and how many of them were
    // materials and objects (the rest, before them, texture images).
    struct PackItems
    {
        int nTotal = 0;
        std::vector<double> times;
        int nMaterials = 0;
        int nObjects = 0;

        void TakeCounts(const Scene& scene)
        {
            nMaterials = scene.GetMaterialCount();
            nObjects = static_cast<int>(scene.GetObjectMap().size());
        }
        // When the last material was made; -1 when unknown.
        double MaterialsEnd() const
        {
            const int nLast = std::max(0, nTotal - nObjects) - 1;
            return nLast >= 0 && nLast < static_cast<int>(times.size()) ? times[nLast] : -1.0;
        }
        double End() const { return times.empty() ? -1.0 : times.back(); }
    };

    // The start-up phases up to the end of the first frame, one line each:
    // seconds, then what the phase is.
    void WritePhases(double firstFrameAt)
    {
        const std::string log = g_Log.GetText();
        Bench::CStartupPhases phases;
        phases.Mark("process start", Bench::ProcessStartDaySeconds());
        phases.Mark("process start to main: Wine loads the program and its libraries", m_MainAt);
        phases.Mark("main to Create: the application object", m_CreateAt);
        phases.Mark("settings, log, monitor enumeration", Bench::LogLineDaySeconds(log, "Monitor 0 found"));
        phases.Mark("adapter enumeration (Direct3D object, adapter identity)",
                    Bench::LogLineDaySeconds(log, "Adapter description"));
        phases.Mark("caps, display modes, device creation", Bench::LogLineDaySeconds(log, "Using device"));
        phases.Mark("device objects before the scene (render target, fonts)", m_SetupSceneAt);
        const double firstItem = m_Packs.empty() || m_Packs[0].times.empty() ? -1.0 : m_Packs[0].times[0];
        phases.Mark("both packs read and parsed", firstItem);
        const char* const packNames[2] = {"main pack", "parts pack"};
        for (size_t i = 0; i < 2; ++i)
        {
            const PackItems* pPack = i < m_Packs.size() ? &m_Packs[i] : nullptr;
            phases.Mark(std::string(packNames[i]) + ": materials (textures created, effects built)",
                        pPack ? pPack->MaterialsEnd() : -1.0);
            phases.Mark(std::string(packNames[i]) + ": lights, meshes, cameras", pPack ? pPack->End() : -1.0);
        }
        phases.Mark("after the packs", Bench::LogLineDaySeconds(log, "Loading scene completed"));
        phases.Mark("flames, particles, lava mixer, hot-air target and their warm-ups", m_SoundsAt);
        phases.Mark("sounds", m_SoundsEndAt);
        phases.Mark("the rest of the start and the first frame", firstFrameAt);
        if (FILE* pFile = std::fopen((m_ResultFile + ".phases").c_str(), "w"))
        {
            phases.Write(pFile);
            std::fclose(pFile);
        }
    }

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
    double m_CreateAt = -1.0;
    double m_SetupSceneAt = -1.0;
    double m_SoundsAt = -1.0;
    double m_SoundsEndAt = -1.0;
    bool m_bInSounds = false;
    std::vector<PackItems> m_Packs;
    size_t m_nCalls = 0;
};

int RunChild(char** argv)
{
    // /child <result file> <style> <count 0|1> <testing switch>
    const double mainAt = Bench::NowDaySeconds();
    CBenchHearthApp app(argv[5], std::atoi(argv[3]), std::atoi(argv[4]) != 0, argv[2]);
    app.m_MainAt = mainAt;
    return RunApplication(app, GetModuleHandleA(nullptr));
}

// The empty framework program, run as the hearth runs: its first frame and
// its memory are the baseline the hearth's are set against.
int RunEmptyChild(char** argv)
{
    // /empty <result file> <testing switch>
    Bench::CEmptyApp app(argv[3], 0, 0, argv[2], kFirstFrameEvent);
    if (FAILED(app.Create(GetModuleHandleA(nullptr))))
        return 3;
    return app.Run();
}

struct EmptyRun : Bench::EmptyAppResult
{
    bool bOk = false;
    std::string failure;
    double firstFrameSeconds = 0.0;
};

EmptyRun RunEmpty(unsigned nSeconds)
{
    EmptyRun result;
    char szPath[MAX_PATH], szTemp[MAX_PATH];
    GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    GetTempPathA(MAX_PATH, szTemp);
    const std::string resultFile = std::string(szTemp) + "HearthBench-empty-" + std::to_string(GetTickCount()) + ".txt";
    const std::string command = "\"" + std::string(szPath) + "\" /empty \"" + resultFile + "\" /TESTINGMODE=1," +
                                std::to_string(nSeconds) + ",1";
    const DWORD dwExitWaitMs = 300000;
    const Bench::ChildRun run = Bench::RunChildTimed(command, szTemp, kFirstFrameEvent, 60000, dwExitWaitMs);
    result.firstFrameSeconds = run.eventSeconds;
    result.failure = run.Failure(dwExitWaitMs);
    if (result.failure.empty())
        result.bOk = result.Read(resultFile) && result.firstFrameSeconds > 0.0;
    DeleteFileA(resultFile.c_str());
    return result;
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
        result.bOk = std::fscanf(pFile, "%u %lf %lf %lf %lf %lf %lf %lf %lf %i %i %i %i %i %i", &r.nFrames,
                                 &r.threadSeconds, &r.processSeconds, &r.peakWorkingSetMB, &r.peakCommittedMB,
                                 &r.textureMB, &r.drawsPerFrame, &r.statesPerFrame, &r.callsPerFrame,
                                 &r.particleDraws[0], &r.particleDraws[1], &r.particleDraws[2], &r.particleDraws[3],
                                 &r.particleDraws[4], &r.particleDraws[5]) == 15 &&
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
    if (argc > 3 && std::string(argv[1]) == "/empty")
    {
        TestHarness::EndRunOnCrash("HearthBench empty child");
        return RunEmptyChild(argv);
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
        // The empty program right before the hearth, so that both meet the
        // same machine.
        const EmptyRun empty = RunEmpty(nSeconds);
        const RunResult timed = RunMeasured(nStyle, false, nSeconds);
        const RunResult counted = RunMeasured(nStyle, true, 2);
        if (!empty.bOk)
        {
            std::printf("style %i: the empty program's run failed: %s\n", nStyle,
                        empty.failure.empty() ? "no result" : empty.failure.c_str());
            return 1;
        }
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
        std::printf("style %i: first hearth frame after %.2f s; the empty framework program's after %.2f s (%.2fx)\n",
                    nStyle, timed.firstFrameSeconds, empty.firstFrameSeconds,
                    timed.firstFrameSeconds / empty.firstFrameSeconds);
        if (FILE* pPhases = std::fopen((timed.resultFile + ".phases").c_str(), "r"))
        {
            std::vector<std::pair<double, std::string>> phases;
            char szLine[512];
            double seconds = 0.0, sum = 0.0;
            while (std::fscanf(pPhases, "%lf %511[^\n]\n", &seconds, szLine) == 2)
            {
                phases.push_back({seconds, szLine});
                sum += std::max(seconds, 0.0);
            }
            std::fclose(pPhases);
            // The process's creation time is stamped once Wine has made it:
            // what lies before is the bench's CreateProcess.
            std::printf("  start-up phases of the hearth (s):\n    %7.3f  creating the process (Wine)\n",
                        timed.firstFrameSeconds - sum);
            for (const auto& phase : phases)
                std::printf("    %7.3f  %s\n", phase.first, phase.second.c_str());
        }
        std::printf("  %u frames: processor time per frame %.2f ms main thread, %.2f ms whole process; the empty "
                    "program %.2f ms main thread\n",
                    t.nFrames, t.threadSeconds * 1e3 / t.nFrames, t.processSeconds * 1e3 / t.nFrames,
                    empty.nFrames ? empty.threadSeconds * 1e3 / empty.nFrames : 0.0);
        std::printf("  per frame (mean of %u): %.1f draw calls, %.1f state changes reaching the device (%.1f a draw), "
                    "%.1f device calls in all, beside %.2f ms of the main thread\n",
                    c.nFrames, c.drawsPerFrame, c.statesPerFrame,
                    c.drawsPerFrame > 0.0 ? c.statesPerFrame / c.drawsPerFrame : 0.0, c.callsPerFrame,
                    t.threadSeconds * 1e3 / t.nFrames);
        std::printf("  draws per particle system (smoke 1, smoke 2, sparks, cracks 1-3; -1 none): %i %i %i %i %i %i\n",
                    c.particleDraws[0], c.particleDraws[1], c.particleDraws[2], c.particleDraws[3],
                    c.particleDraws[4], c.particleDraws[5]);
        std::printf("  peak memory %.1f MB working set, %.1f MB committed; the empty program's %.1f MB and %.1f MB, "
                    "so the hearth's own %.1f MB and %.1f MB; textures %.1f MB\n",
                    t.peakWorkingSetMB, t.peakCommittedMB, empty.peakWorkingSetMB, empty.peakCommittedMB,
                    t.peakWorkingSetMB - empty.peakWorkingSetMB, t.peakCommittedMB - empty.peakCommittedMB,
                    t.textureMB);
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
