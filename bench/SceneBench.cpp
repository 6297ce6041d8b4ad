// Loading the shipped hearth into a scene and drawing it.
//
// Loading: the main pack and one parts pack turned into a drawable scene
// (textures created, every material's effect chosen), against parsing the
// same packs alone and against copying their bytes out of the storage; the
// three times and their ratios, each without letting go of what it made (the
// scene's teardown is timed apart), and the process's peak memory against the
// bytes of the packs' images. Drawing: the scene's own pass from "Camera01",
// the main thread's processor time per frame, and the draw calls and state
// changes one frame sends to the device.
#include "Engine/BufferManager.h"
#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Scene.h"
#include "Engine/ScenePack.h"
#include "Engine/Storage.h"
#include "Harness/CrashGuard.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"

#include "BenchUtil.h"
#include "StateChangeTally.h"

#include <psapi.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const char* const kPacks[] = {"torvella_main.sss", "torvella_parts01.sss"};

double WallSeconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

struct Timing
{
    double wall = 0, thread = 0;
};

class CStopwatch
{
public:
    CStopwatch() : m_fWall(WallSeconds()), m_fThread(Bench::MainThreadSeconds()) {}
    void AddTo(Timing* pBest) const
    {
        pBest->wall = std::min(pBest->wall, WallSeconds() - m_fWall);
        pBest->thread = std::min(pBest->thread, Bench::MainThreadSeconds() - m_fThread);
    }

private:
    double m_fWall, m_fThread;
};

// The best of the rounds of making something; what a round made is let go
// after its clock stopped, and that release is timed on its own.
template <class Make, class Release> Timing Measure(int rounds, Make make, Release release, Timing* pReleased)
{
    Timing best = {1e30, 1e30}, released = {1e30, 1e30};
    for (int i = 0; i < rounds; ++i)
    {
        CStopwatch making;
        auto made = make();
        making.AddTo(&best);
        CStopwatch releasing;
        release(std::move(made));
        releasing.AddTo(&released);
    }
    if (pReleased)
        *pReleased = released;
    return best;
}

std::vector<std::vector<char>> CopyBytes()
{
    Storage::CMainStorage* pStorage = Storage::CMainStorage::GetInstance();
    std::vector<std::vector<char>> copies;
    for (const char* pszPack : kPacks)
    {
        Storage::IStorageFile* pFile = pStorage->OpenFile(pszPack);
        if (!pFile)
            continue;
        std::vector<char> bytes(pFile->GetSize());
        if (!bytes.empty() && pFile->Read(bytes.data(), static_cast<unsigned>(bytes.size())))
            copies.push_back(std::move(bytes));
        pStorage->CloseFile(pFile);
    }
    return copies;
}

std::vector<std::unique_ptr<ScenePack::Scene>> ParseOnly()
{
    std::vector<std::unique_ptr<ScenePack::Scene>> packs;
    for (const char* pszPack : kPacks)
        if (std::unique_ptr<ScenePack::Scene> pPack = LoadScenePack(Storage::CMainStorage::GetInstance(), pszPack))
            packs.push_back(std::move(pPack));
    return packs;
}

std::unique_ptr<Scene> LoadScene(IDirect3DDevice9* pDevice)
{
    auto pScene = std::make_unique<Scene>(pDevice);
    for (const char* pszPack : kPacks)
    {
        pScene->ParseSceneFile(pszPack);
        pScene->Load(pszPack, nullptr);
    }
    // Drawable: every material has chosen and built its effect.
    for (int i = 0; i < pScene->GetMaterialCount(); ++i)
        pScene->GetMaterialByIndex(i)->GetTechnique();
    if (GeomObject* pGrid = pScene->GetGeomObject("Airplane01"))
        pGrid->SetVisible(false, false);
    return pScene;
}

void DrawFrame(IDirect3DDevice9* pDevice, Scene& scene)
{
    // As the renderer's frame: what the last frame's pops hold back of the
    // write masks reaches the device before the clear.
    CDeviceStateManager::GetInstance()->CommitClearStates();
    pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
    pDevice->BeginScene();
    scene.Render();
    pDevice->EndScene();
    pDevice->Present(nullptr, nullptr, nullptr, nullptr);
}

void Reset()
{
    EffectManager::DestroyInstance();
    CVertexBufferManager::DestroyInstance();
    CIndexBufferManager::DestroyInstance();
}
} // namespace

int main(int argc, char** argv)
{
    TestHarness::EndRunOnCrash("SceneBench");
    bool bQuick = false, bCalls = false;
    for (int i = 1; i < argc; ++i)
    {
        bQuick = bQuick || std::strcmp(argv[i], "--quick") == 0;
        bCalls = bCalls || std::strcmp(argv[i], "--calls") == 0;
    }
    const int rounds = bQuick ? 1 : 3;
    IDirect3D9* pD3D = nullptr;
    IDirect3DDevice9* pDevice = Bench::CreateDevice("SceneBench", &pD3D);
    if (!pDevice)
    {
        std::printf("no device\n");
        return 1;
    }
    GraphicsTest::FreshStateManager(pDevice);

    size_t packBytes = 0;
    const Timing copy = Measure(
        rounds, CopyBytes,
        [&](std::vector<std::vector<char>> copies) {
            packBytes = 0;
            for (const std::vector<char>& bytes : copies)
                packBytes += bytes.size();
        },
        nullptr);
    size_t imageBytes = 0;
    const Timing parse = Measure(
        rounds, ParseOnly,
        [&](std::vector<std::unique_ptr<ScenePack::Scene>> packs) {
            imageBytes = 0;
            for (const std::unique_ptr<ScenePack::Scene>& pPack : packs)
                for (const ScenePack::TextureImage& image : pPack->textureimage())
                    imageBytes += image.data().size();
        },
        nullptr);
    size_t textures = 0;
    Timing teardown;
    const Timing load = Measure(
        rounds, [&] { return LoadScene(pDevice); },
        [&](std::unique_ptr<Scene> pScene) {
            textures = pScene->GetCachedTextureCount();
            pScene.reset();
            Reset();
        },
        &teardown);
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));

    std::printf("packs: %zu bytes, of which images %zu bytes; %zu textures created\n", packBytes, imageBytes,
                textures);
    std::printf("copy bytes   %8.1f ms wall %8.1f ms main thread\n", copy.wall * 1e3, copy.thread * 1e3);
    std::printf("parse only   %8.1f ms wall %8.1f ms main thread (%.1fx the copy)\n", parse.wall * 1e3,
                parse.thread * 1e3, parse.wall / copy.wall);
    std::printf("load scene   %8.1f ms wall %8.1f ms main thread (%.1fx the parse, %.1fx the copy)\n",
                load.wall * 1e3, load.thread * 1e3, load.wall / parse.wall, load.wall / copy.wall);
    std::printf("its teardown %8.1f ms wall %8.1f ms main thread (the scene and the device objects let go)\n",
                teardown.wall * 1e3, teardown.thread * 1e3);
    std::printf("peak memory  %8.1f MB working set, %.1f MB committed (%.1fx the image bytes)\n",
                memory.PeakWorkingSetSize / 1048576.0, memory.PeakPagefileUsage / 1048576.0,
                static_cast<double>(memory.PeakPagefileUsage) / static_cast<double>(imageBytes));

    // One frame of the loaded scene. The first frames build what is made
    // lazily; the measure starts after them.
    std::unique_ptr<Scene> pScene = LoadScene(pDevice);
    if (Camera* pCamera = pScene->GetCamera("Camera01"))
        pCamera->SetAspect(1.0f);
    for (int i = 0; i < 5; ++i)
        DrawFrame(pDevice, *pScene);
    const int frames = bQuick ? 20 : 200;
    const double start = Bench::MainThreadSeconds();
    for (int i = 0; i < frames; ++i)
        DrawFrame(pDevice, *pScene);
    const double perFrame = (Bench::MainThreadSeconds() - start) / frames;

    // The same frame through a device that counts what reaches it. The scene
    // is loaded again over it: its light manager keeps the state cache it
    // was made with.
    pScene.reset();
    Reset();
    TestHarness::CRecordingDevice recorder(pDevice);
    GraphicsTest::FreshStateManager(&recorder);
    pScene = LoadScene(&recorder);
    if (Camera* pCamera = pScene->GetCamera("Camera01"))
        pCamera->SetAspect(1.0f);
    for (int i = 0; i < 5; ++i)
        DrawFrame(&recorder, *pScene);
    recorder.ClearCalls();
    DrawFrame(&recorder, *pScene);
    Bench::StateChangeTally tally;
    tally.AddFrame(recorder.Calls());
    std::printf("frame        %8.3f ms main thread, %.0f draw calls, %.0f state changes (%.1f a draw), %zu parts\n",
                perFrame * 1e3, tally.DrawsPerFrame(), tally.StatesPerFrame(), tally.StatesPerDraw(),
                pScene->GetRenderList().size());
    tally.Print(stdout, "  ", 30);
    if (bCalls)
        Bench::PrintCalls(stdout, recorder.Calls());
    std::fflush(stdout);

    pScene.reset();
    Reset();
    GraphicsTest::FreshStateManager(pDevice);
    CDeviceStateManager::SetInstance(nullptr);
    pDevice->Release();
    pD3D->Release();
    return 0;
}
