// The hearth as the renderer loads it: the main pack and one parts pack per
// style read through the storage chain with progress reports, drawn by the
// scene's own pass from "Camera01" on the real device. Each group of the
// hearth (logs, embers, the style's walls, arch and grate) is drawn alone
// first and must come out textured; then the whole hearth goes to the screen,
// whose picture is kept in the run's screens folder.
#include "Engine/BufferManager.h"
#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/EffectManager.h"
#include "Engine/GeomObject.h"
#include "Engine/MapCamera.h"
#include "Engine/MaterialEffect.h"
#include "Engine/Scene.h"
#include "Engine/StringUtils.h"
#include "Engine/TextureLoading.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/ScreenCapture.h"
#include "Harness/TestDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <regex>
#include <string>
#include <vector>

namespace
{
const UINT kWidth = 640, kHeight = 480;
// Nothing of a hearth is pure green: what keeps it was not drawn over.
const D3DCOLOR kClear = 0x0000FF00;

class CCountingHandler : public Scene::CLoadingProgressHandler
{
public:
    void OnLoadingProgress(int itemIndex, int itemTotal) override
    {
        m_bInOrder = m_bInOrder && itemIndex == m_nCount && itemTotal == m_nTotal;
        ++m_nCount;
    }
    void Start(int total)
    {
        m_nTotal = total;
        m_nCount = 0;
        m_bInOrder = true;
    }

    int m_nTotal = 0;
    int m_nCount = 0;
    bool m_bInOrder = true;
};

struct GroupStats
{
    size_t covered = 0;
    size_t magenta = 0;
    double meanLuma = 0;
    double lumaDeviation = 0;
};

GroupStats Measure(const std::vector<D3DCOLOR>& pixels)
{
    GroupStats stats;
    double sum = 0, sumSquares = 0;
    for (D3DCOLOR c : pixels)
    {
        c &= 0x00FFFFFF;
        if (c == kClear)
            continue;
        const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
        ++stats.covered;
        if (r > 200 && g < 60 && b > 200)
            ++stats.magenta;
        const double luma = 0.299 * r + 0.587 * g + 0.114 * b;
        sum += luma;
        sumSquares += luma * luma;
    }
    if (stats.covered)
    {
        stats.meanLuma = sum / stats.covered;
        stats.lumaDeviation = std::sqrt(std::max(0.0, sumSquares / stats.covered - stats.meanLuma * stats.meanLuma));
    }
    return stats;
}

// Flames the hearth keeps burning in a still picture: a selection at
// different points of their flipbooks, as the content tool's preview shows.
bool IsBurningFlame(const std::string& name)
{
    int n = 0;
    if (std::sscanf(name.c_str(), "Flamebig%d", &n) == 1)
        return n % 3 == 1;
    if (std::sscanf(name.c_str(), "Flamesmall%d", &n) == 1)
        return n % 4 == 1;
    return true;
}

class ShippedSceneTest : public testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        s_pDevice = new TestHarness::CTestDevice;
        ASSERT_TRUE(s_pDevice->Create(kWidth, kHeight));
    }
    static void TearDownTestSuite()
    {
        delete s_pDevice;
        s_pDevice = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pDevice->Device(), nullptr);
        GraphicsTest::FreshStateManager(s_pDevice->Device());
    }
    void TearDown() override
    {
        m_pScene.reset();
        ReleaseNormalizationCubeMap();
        ReleaseTextureLoaderResources();
        EffectManager::DestroyInstance();
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        g_pActiveCamera = g_pSceneCamera = g_pModifierCamera = nullptr;
        g_pActiveMapCamera = g_pEnvironmentMapCamera = g_pProjectionMapCamera = nullptr;
        CDeviceStateManager::SetInstance(nullptr);
    }

    // Shows only the objects whose name matches, draws one frame and reads
    // it back.
    std::vector<D3DCOLOR> DrawOnly(const std::function<bool(const std::string&)>& shown, D3DCOLOR clear = kClear)
    {
        for (const auto& entry : m_pScene->GetObjectMap())
            if (entry.second->GetType() == ObjectType::GeomObject)
                static_cast<GeomObject*>(entry.second)->SetVisible(shown(entry.first), false);
        IDirect3DDevice9* pDevice = s_pDevice->Device();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        pDevice->BeginScene();
        m_pScene->Render();
        pDevice->EndScene();
        return s_pDevice->ReadBackBuffer();
    }

    // The back buffer as PNG in the run's screens folder, for people to see.
    static void SaveBackBuffer(const std::string& name)
    {
        IDirect3DSurface9* pBack = nullptr;
        if (FAILED(s_pDevice->Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
            return;
        D3DXSaveSurfaceToFileA((TestEnv::ScreensFolder() + "\\" + name).c_str(), D3DXIFF_PNG, pBack, nullptr, nullptr);
        pBack->Release();
    }

    static inline TestHarness::CTestDevice* s_pDevice = nullptr;
    std::unique_ptr<Scene> m_pScene;
};

bool SavePicture(IDirect3DDevice9* pDevice, const std::vector<TestEnv::Rgb>& pixels, const std::string& file)
{
    IDirect3DSurface9* pSurface = nullptr;
    if (FAILED(pDevice->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &pSurface,
                                                    nullptr)))
        return false;
    D3DLOCKED_RECT locked;
    bool bSaved = false;
    if (SUCCEEDED(pSurface->LockRect(&locked, nullptr, 0)))
    {
        for (UINT y = 0; y < kHeight; ++y)
        {
            D3DCOLOR* pRow = reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (UINT x = 0; x < kWidth; ++x)
            {
                const TestEnv::Rgb& p = pixels[y * kWidth + x];
                pRow[x] = D3DCOLOR_XRGB(p.r, p.g, p.b);
            }
        }
        pSurface->UnlockRect();
        bSaved = SUCCEEDED(D3DXSaveSurfaceToFileA(file.c_str(), D3DXIFF_PNG, pSurface, nullptr, nullptr));
    }
    pSurface->Release();
    return bSaved;
}

TEST_P(ShippedSceneTest, LoadsThroughTheStorageChainAndDrawsTheHearthFromCamera01)
{
    const int style = GetParam();
    const std::string mainPack = "torvella_main.sss";
    const std::string partsPack = FormatString("torvella_parts%02d.sss", style);
    m_pScene = std::make_unique<Scene>(s_pDevice->Device());
    LogCapture log;

    CCountingHandler handler;
    ASSERT_EQ(m_pScene->ParseSceneFile(mainPack), 447);
    handler.Start(447);
    m_pScene->Load(mainPack, &handler);
    EXPECT_EQ(handler.m_nCount, 447);
    EXPECT_TRUE(handler.m_bInOrder);
    ASSERT_EQ(m_pScene->ParseSceneFile(partsPack), 6);
    handler.Start(6);
    m_pScene->Load(partsPack, &handler);
    EXPECT_EQ(handler.m_nCount, 6);
    EXPECT_TRUE(handler.m_bInOrder);
    EXPECT_EQ(m_pScene->GetParsedPackCount(), 0u);
    EXPECT_EQ(m_pScene->GetMaterialCount(), 16);

    Camera* pCamera = m_pScene->GetCamera("Camera01");
    ASSERT_NE(pCamera, nullptr);
    EXPECT_EQ(m_pScene->GetCurrentCamera(), pCamera);
    EXPECT_NEAR(pCamera->GetAspect(), 4.0f / 3.0f, 1e-4f);

    // Each group drawn alone comes out textured: covering a fair part of the
    // picture, lit, with the variation of an image, and never the magenta of
    // a texture that failed.
    const std::string digits = FormatString("%02d", style);
    struct Group
    {
        const char* name;
        const char* file;
        std::regex objects;
        size_t minCovered;
    };
    const Group groups[] = {{"logs", "Logs", std::regex("Log\\d+"), 3000},
                            {"embers", "Embers", std::regex("Carbons\\d+"), 3000},
                            {"back wall", "Back", std::regex("Back" + digits), 20000},
                            {"arch", "Arch", std::regex("Arc" + digits), 5000},
                            {"grate", "Grate", std::regex("Grid" + digits), 1000}};
    for (const Group& group : groups)
    {
        const GroupStats stats =
            Measure(DrawOnly([&](const std::string& name) { return std::regex_match(name, group.objects); }));
        SaveBackBuffer(FormatString("ShippedScene_Style%02d_%s.png", style, group.file));
        EXPECT_GE(stats.covered, group.minCovered) << group.name;
        EXPECT_LT(stats.magenta, stats.covered / 100 + 1) << group.name;
        EXPECT_GT(stats.meanLuma, 20.0) << group.name << " is black";
        EXPECT_GT(stats.lumaDeviation, 3.0) << group.name << " is flat: no texture reached it";
    }

    // The whole hearth, with the shimmer grid left to the refraction that
    // draws it and a burning selection of the flames. Flames write no depth,
    // as the hearth draws them: a flame's clear border must not hide the
    // flames behind it.
    for (const auto& entry : m_pScene->GetObjectMap())
        if (entry.first.rfind("Flame", 0) == 0)
            static_cast<GeomObject*>(entry.second)->SetZWrite(FALSE);
    std::vector<D3DCOLOR> drawn = DrawOnly([](const std::string& name) {
        return name != "Airplane01" && IsBurningFlame(name);
    }, 0);
    ASSERT_EQ(drawn.size(), size_t(kWidth) * kHeight);
    ASSERT_EQ(s_pDevice->Device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

    // What reached the X screen is what was drawn.
    double drawnMean[3] = {};
    for (D3DCOLOR c : drawn)
    {
        drawnMean[0] += (c >> 16) & 0xFF;
        drawnMean[1] += (c >> 8) & 0xFF;
        drawnMean[2] += c & 0xFF;
    }
    for (double& m : drawnMean)
        m /= drawn.size();
    std::vector<TestEnv::Rgb> seen;
    const bool bShown = TestEnv::CaptureScreenUntil(
        0, 0, kWidth, kHeight,
        [&](const std::vector<TestEnv::Rgb>& pixels) {
            const TestEnv::Rgb mean = TestEnv::MeanColour(pixels, kWidth, 0, 0, kWidth, kHeight);
            return std::fabs(mean.r - drawnMean[0]) < 6 && std::fabs(mean.g - drawnMean[1]) < 6 &&
                   std::fabs(mean.b - drawnMean[2]) < 6;
        },
        &seen);
    EXPECT_TRUE(bShown) << "the screen does not show the drawn hearth";
    ASSERT_EQ(seen.size(), size_t(kWidth) * kHeight);
    const std::string file = TestEnv::ScreensFolder() + FormatString("\\ShippedScene_Style%02d.png", style);
    EXPECT_TRUE(SavePicture(s_pDevice->Device(), seen, file)) << file;

    EXPECT_FALSE(log.Contains("FAILED")) << log.Text();
    EXPECT_FALSE(log.Contains("ERROR")) << log.Text();
}

// The state cache drops and holds back what the device does not need; with
// its filter off every change reaches the device as drawing code makes it.
// Both must leave each draw of the scene's pass the same device state.
TEST_P(ShippedSceneTest, EveryDrawOfThePassHasTheStateItHasWithoutTheCachesFilter)
{
    TestHarness::CRecordingDevice recorder(s_pDevice->Device());
    CDeviceStateManager* pCache = GraphicsTest::FreshStateManager(&recorder);
    m_pScene = std::make_unique<Scene>(&recorder);
    for (const std::string& pack : {std::string("torvella_main.sss"), FormatString("torvella_parts%02d.sss", GetParam())})
    {
        m_pScene->ParseSceneFile(pack);
        m_pScene->Load(pack, nullptr);
    }
    if (auto* pGrid = dynamic_cast<GeomObject*>(m_pScene->GetObject("Airplane01", 3)))
        pGrid->SetVisible(false, false);
    auto drawFrame = [&] {
        recorder.ClearDrawStates();
        recorder.RecordDrawStates(true);
        recorder.Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        recorder.BeginScene();
        m_pScene->Render();
        recorder.EndScene();
        recorder.RecordDrawStates(false);
        return recorder.DrawStates();
    };
    // The first frames build what is made lazily; then the frame repeats.
    std::vector<TestHarness::DeviceStateRecord> filtered = drawFrame();
    for (int i = 0; i < 5; ++i)
        filtered = drawFrame();
    ASSERT_EQ(TestHarness::DescribeDrawDifferences(filtered, drawFrame()), std::vector<std::string>())
        << "the frame does not repeat";

    pCache->SetPassEverything(true);
    const std::vector<TestHarness::DeviceStateRecord> unfiltered = drawFrame();
    pCache->SetPassEverything(false);

    EXPECT_GT(filtered.size(), 100u);
    const std::vector<std::string> differences = TestHarness::DescribeDrawDifferences(filtered, unfiltered);
    std::string text;
    for (size_t i = 0; i < differences.size() && i < 40; ++i)
        text += "\n  " + differences[i];
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, filtered / unfiltered:" << text;

    m_pScene.reset();
    GraphicsTest::FreshStateManager(s_pDevice->Device());
}

INSTANTIATE_TEST_SUITE_P(Styles, ShippedSceneTest, testing::Values(1, 2, 3));
} // namespace
