// The hearth's frame below the whole-program capture: the renderer's
// application in its testing mode on the real device, with the recording
// device between it and the device (as the hearth bench puts it), and single
// frames read back draw by draw: which object or particle system each draw
// is, and the device state it was drawn with.
#include "AirRefraction.h"
#include "FlameGroup.h"
#include "ParticleSystem.h"
#include "Smoke.h"
#include "TorvellaApp.h"
#include "WindowedHearth.h"

#include "D3DApplication/Shell/ShellTestSupport.h"
#include "D3DApplication/Shell/TimedMessages.h"
#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/MaterialEffect.h"
#include "Engine/Mesh.h"
#include "Engine/RenderToTexture.h"
#include "Engine/Scene.h"
#include "Engine/StringUtils.h"
#include "Engine/TextureLoading.h"
#include "Harness/DebugCollectorFont.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using TestHarness::CRecordingDevice;
using TestHarness::DeviceCall;
using TestHarness::DeviceStateRecord;

// One draw of a frame: the call, what it draws and the state it drew with.
struct Draw
{
    DeviceCall call;
    std::string what; // an object's name, a particle system's marker name, or "" when unknown
    DeviceStateRecord state;
};

std::vector<DeviceStateRecord> StatesOf(const std::vector<Draw>& draws)
{
    std::vector<DeviceStateRecord> states;
    for (const Draw& draw : draws)
        states.push_back(draw.state);
    return states;
}

// The hearth of one style without sound, in a window, on the recording
// device.
class CRecordedHearth : public CWindowedHearth
{
public:
    explicit CRecordedHearth(int nStyle) : CWindowedHearth(nStyle, 640, 480) {}
    ~CRecordedHearth() override
    {
        if (m_pRecorder)
            m_pRecorder->Release();
    }
    CRecordedHearth(const CRecordedHearth&) = delete;
    CRecordedHearth& operator=(const CRecordedHearth&) = delete;

    // The recorder goes between everything and the device before the scene
    // is made, so that every object keeps it.
    HRESULT InitDeviceObjects() override
    {
        if (m_pd3dDevice)
        {
            m_pRecorder = CRecordingDevice::CreateCounted(m_pd3dDevice);
            m_pd3dDevice->Release(); // the recorder holds it now
            m_pd3dDevice = m_pRecorder;
            m_pRecorder->AddRef();   // and this test holds the recorder
            CDeviceStateManager::GetInstance()->Init(m_pd3dDevice);
        }
        return CTorvellaApp::InitDeviceObjects();
    }

    CRecordingDevice& Recorder() { return *m_pRecorder; }

    // Frames as the testing mode makes them, each 0.04 s of scene time on
    // (none when frozen).
    void Advance(int nFrames, bool bFrozen = false)
    {
        m_pGlobalTimer->SetSpeed(bFrozen ? 0.0f : 0.04f);
        for (int i = 0; i < nFrames; ++i)
        {
            m_pRecorder->ClearCalls();
            RenderFrame();
            PresentFrame();
        }
    }

    // One frame, its draws told apart; *pPixels receives the frame as drawn
    // (saved under the name when one is given).
    std::vector<Draw> RecordFrame(bool bFrozen = false, std::vector<D3DCOLOR>* pPixels = nullptr,
                                  const std::string& pngName = std::string())
    {
        m_pGlobalTimer->SetSpeed(bFrozen ? 0.0f : 0.04f);
        m_pRecorder->ClearCalls();
        m_pRecorder->ClearDrawStates();
        m_pRecorder->RecordDrawStates(true);
        RenderFrame();
        m_pRecorder->RecordDrawStates(false);
        std::vector<Draw> draws = NameDraws();
        if (pPixels)
            *pPixels = ReadDrawnFrame(pngName);
        PresentFrame();
        return draws;
    }

    // With scene time still, frames until one has the draws of the one
    // before: a frozen frame still starts the flames its groups lack, a few
    // a frame, and after that it repeats. Empty when none repeated.
    std::vector<Draw> RecordRepeatingFrozenFrame()
    {
        std::vector<Draw> last = RecordFrame(true);
        for (int i = 0; i < 60; ++i)
        {
            std::vector<Draw> next = RecordFrame(true);
            const bool bRepeats = TestHarness::DescribeDrawDifferences(StatesOf(next), StatesOf(last)).empty();
            last = std::move(next);
            if (bRepeats)
                return last;
        }
        return {};
    }

    // The draws of the air grid: the refraction laid over the screen.
    int CountAirGridDraws(const std::vector<Draw>& draws) const
    {
        int nCount = 0;
        for (const Draw& draw : draws)
            nCount += draw.call.name == "DrawIndexedPrimitive" &&
                      draw.call.args[3] == static_cast<uint64_t>(m_pAirRefraction->GetVertexCount()) &&
                      draw.call.args[5] == static_cast<uint64_t>(m_pAirRefraction->GetIndexCount() / 3);
        return nCount;
    }

    // Where a drawn thing lies along the hearth's depth: an object's pivot, a
    // particle system's emitter, on the world's Y axis.
    float Depth(const std::string& what)
    {
        if (const ParticleSystem* pSystem = SystemOf(what))
            return pSystem->GetEmitterMatrix()._42;
        Object* pObject = FindObject(what);
        return pObject ? pObject->GetWorldMatrix()._42 : 0.0f;
    }

    Camera* MainCamera() { return m_pMainScene->GetCamera("Camera01"); }

    Object* FindObject(const std::string& name)
    {
        for (Scene* pScene : {m_pMainScene, m_pPartsScene})
            if (Object* pObject = pScene ? pScene->GetObject(name, 3) : nullptr)
                return pObject;
        return nullptr;
    }

    const ParticleSystem* SystemOf(const std::string& marker) const
    {
        for (const auto& entry : Systems())
            if (marker == entry.first)
                return entry.second;
        return nullptr;
    }

    std::vector<std::pair<std::string, const ParticleSystem*>> Systems() const
    {
        return {{"ps_Smoke1", m_pSmoke1},     {"ps_Smoke2", m_pSmoke2},     {"ps_Emitter1", m_pEmitter1},
                {"ps_Cracks01", m_pCracks01}, {"ps_Cracks02", m_pCracks02}, {"ps_Cracks03", m_pCracks03}};
    }

    // Makes the hot-air target's next Begin fail: its texture is lost, and
    // making it again fails.
    void FailNextAirTarget()
    {
        ASSERT_NE(m_pAirTexture, nullptr);
        m_pAirTexture->OnLostDevice();
        m_pRecorder->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, -1);
    }

    void Close()
    {
        m_pRecorder->ClearScripts();
        Cleanup();
        ShutdownDevice();
        // The instance mutex would otherwise stay held until this process
        // ends, and the next hearth of the program would not start.
        CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = nullptr;
    }

private:
    std::vector<Draw> NameDraws()
    {
        // Each mesh by the vertex range it draws from; each particle system
        // by the vertices it draws from memory.
        std::map<std::pair<const void*, UINT>, std::string> meshes;
        for (Scene* pScene : {m_pMainScene, m_pPartsScene})
            for (const auto& entry : pScene->GetObjectMap())
                if (auto* pGeom = dynamic_cast<GeomObject*>(entry.second))
                    for (size_t i = 0; i < pGeom->GetMeshCount(); ++i)
                        if (const auto& pRange = pGeom->GetMesh(static_cast<unsigned>(i))->GetManagedVertexBuffer())
                            meshes[{pRange->GetBuffer(), pRange->GetOffset()}] = entry.first;
        std::map<const void*, std::string> systems;
        for (const auto& entry : Systems())
            if (entry.second && !entry.second->GetIndices().empty())
                systems[entry.second->GetIndices().data()] = entry.first;

        std::vector<Draw> draws;
        size_t nState = 0;
        for (const DeviceCall& call : m_pRecorder->Calls())
        {
            if (call.name.rfind("Draw", 0) != 0)
                continue;
            Draw draw{call, "", m_pRecorder->DrawStates().at(nState++)};
            if (call.name == "DrawIndexedPrimitiveUP")
            {
                auto it = systems.find(reinterpret_cast<const void*>(static_cast<uintptr_t>(call.args[4])));
                if (it != systems.end())
                    draw.what = it->second;
            }
            else if (call.name == "DrawIndexedPrimitive")
            {
                // The range starts at the stream's offset plus the draw's
                // base vertex.
                auto stream = draw.state.streams.find(0);
                if (stream != draw.state.streams.end())
                {
                    const UINT start = stream->second.offset +
                                       static_cast<UINT>(call.args[1]) * stream->second.stride;
                    auto it = meshes.find({stream->second.pBuffer, start});
                    if (it != meshes.end())
                        draw.what = it->second;
                }
            }
            draws.push_back(draw);
        }
        return draws;
    }

    CRecordingDevice* m_pRecorder = nullptr;
};

// A hearth of the style, started as the renderer starts it; null when it did
// not start.
std::unique_ptr<CRecordedHearth> StartHearth(int nStyle)
{
    TestHarness::MakeCollectorWithFont();
    auto pApp = std::make_unique<CRecordedHearth>(nStyle);
    if (FAILED(pApp->Create(GetModuleHandleA(nullptr))) || !pApp->m_pMainScene || !pApp->m_pPartsScene)
        return nullptr;
    return pApp;
}

// Ends the hearth and forgets what the process keeps of its device, so that
// the next hearth of the program starts as the first did.
void EndHearth(std::unique_ptr<CRecordedHearth>& pApp)
{
    if (!pApp)
        return;
    pApp->Close();
    pApp.reset();
    CDebugInfo::DestroyInstance();
    // Its clock follows the application's global clock, gone with it.
    TimedMessages::DestroyInstance();
    ReleaseNormalizationCubeMap();
    ReleaseTextureLoaderResources();
    CDeviceStateManager::SetInstance(nullptr);
}

DWORD RenderState(const DeviceStateRecord& state, D3DRENDERSTATETYPE type, DWORD defaultValue)
{
    auto it = state.renderStates.find(type);
    return it == state.renderStates.end() ? defaultValue : it->second;
}

DWORD StageState(const DeviceStateRecord& state, DWORD stage, D3DTEXTURESTAGESTATETYPE type,
                 DWORD defaultValue)
{
    auto it = state.stageStates.find({stage, type});
    return it == state.stageStates.end() ? defaultValue : it->second;
}

bool IsFlame(const std::string& what)
{
    return what.rfind("Flamebig", 0) == 0 || what.rfind("Flamesmall", 0) == 0;
}

bool IsLava(const std::string& what)
{
    return what.find("_lava0") != std::string::npos;
}

bool IsSystem(const std::string& what)
{
    return what.rfind("ps_", 0) == 0;
}

// The hearth of the first style, made once for the frame checks below: a
// start of the whole hearth takes seconds.
class HearthFrame : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pApp = StartHearth(0);
        // The first frames fade the picture in and bring the flames up.
        if (s_pApp)
            s_pApp->Advance(40);
    }

    static void TearDownTestSuite() { EndHearth(s_pApp); }

    void SetUp() override { ASSERT_NE(s_pApp, nullptr) << "the hearth did not start"; }

    static inline std::unique_ptr<CRecordedHearth> s_pApp;
};

std::string Lines(const std::vector<std::string>& lines, size_t nMost = 40)
{
    std::string text;
    for (size_t i = 0; i < lines.size() && i < nMost; ++i)
        text += "\n  " + lines[i];
    return text;
}

// The state cache drops and holds back what the device does not need; with
// its filter off every change reaches the device as drawing code makes it.
// Both must leave each draw of a frame the same device state. Scene time
// stands still, so that the same frame can be drawn both ways.
TEST_F(HearthFrame, EveryDrawHasTheStateItHasWithoutTheCachesFilter)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    const std::vector<Draw> filtered = s_pApp->RecordRepeatingFrozenFrame();
    ASSERT_FALSE(filtered.empty()) << "with scene time still, the frame keeps changing";

    pCache->SetPassEverything(true);
    const std::vector<Draw> unfiltered = s_pApp->RecordFrame(true);
    pCache->SetPassEverything(false);

    EXPECT_GT(filtered.size(), 40u);
    const std::vector<std::string> differences =
        TestHarness::DescribeDrawDifferences(StatesOf(filtered), StatesOf(unfiltered));
    EXPECT_TRUE(differences.empty()) << differences.size() << " differences, filtered / unfiltered:"
                                     << Lines(differences);
}

// The hearth's depth runs along the world's Y axis, away from the camera:
// the pass draws what lies farther first, the particle systems (placed by
// their emitters) among the logs and flames.
TEST_F(HearthFrame, TheDrawPassGoesBackToFrontWithTheParticleSystemsAmongTheLogs)
{
    const D3DXMATRIX& view = s_pApp->MainCamera()->GetViewMatrix();
    ASSERT_GT(view._23, 0.9f) << "the camera does not look along the world's Y axis";

    std::vector<std::string> passNames;
    for (const CTorvellaApp::DrawEntry& entry : s_pApp->m_DrawList)
        passNames.push_back(entry.m_pObject->GetName());
    const std::vector<Draw> draws = s_pApp->RecordFrame();
    std::vector<std::pair<std::string, float>> pass;
    for (const Draw& draw : draws)
        if (std::find(passNames.begin(), passNames.end(), draw.what) != passNames.end())
            pass.push_back({draw.what, s_pApp->Depth(draw.what)});

    int nSystems = 0;
    for (size_t i = 0; i < pass.size(); ++i)
    {
        nSystems += IsSystem(pass[i].first) ? 1 : 0;
        if (i > 0)
        {
            EXPECT_GE(pass[i - 1].second, pass[i].second) << pass[i - 1].first << " is drawn before " << pass[i].first;
        }
    }
    // Both smoke columns and the sparks burn all the time.
    EXPECT_GE(nSystems, 3);
    EXPECT_GT(pass.size(), 30u);
}

// A flame shows as far as it has faded in or out: the texture factor's alpha,
// which stage 0 multiplies into the flame's own, is its group's intensity.
TEST_F(HearthFrame, FlamesAreDrawnWithTheirFade)
{
    const std::vector<Draw> draws = s_pApp->RecordFrame();
    std::map<std::string, const Flame*> flames;
    for (const FlameGroup* pGroup : {&s_pApp->m_FlamesBig, &s_pApp->m_FlamesSmall})
        for (const Flame* pFlame : pGroup->GetFlames())
            flames[pFlame->GetObject()->GetName()] = pFlame;

    int nFlames = 0, nFading = 0;
    for (const Draw& draw : draws)
    {
        if (!IsFlame(draw.what))
            continue;
        ++nFlames;
        const Flame* pFlame = flames.at(draw.what);
        const DWORD expected = static_cast<unsigned char>(pFlame->GetIntensity() * 255.0f);
        nFading += expected > 0 && expected < 255 ? 1 : 0;
        EXPECT_EQ(RenderState(draw.state, D3DRS_TEXTUREFACTOR, 0xFFFFFFFF) >> 24, expected) << draw.what;
        const DWORD op = StageState(draw.state, 0, D3DTSS_ALPHAOP, 0);
        const bool bModulates = op == D3DTOP_MODULATE || op == D3DTOP_MODULATE2X || op == D3DTOP_MODULATE4X;
        const bool bFactor = StageState(draw.state, 0, D3DTSS_ALPHAARG1, 0) == D3DTA_TFACTOR ||
                             StageState(draw.state, 0, D3DTSS_ALPHAARG2, 0) == D3DTA_TFACTOR;
        EXPECT_TRUE(bModulates && bFactor && !draw.state.pPixelShader)
            << draw.what << ": stage 0 alpha op " << op << " does not take the texture factor";
    }
    EXPECT_GT(nFlames, 10);
    EXPECT_GT(nFading, 0) << "no flame was fading in or out: the check saw no fade";
}

// The channels of a pixel.
std::array<int, 3> Channels(D3DCOLOR c)
{
    return {static_cast<int>((c >> 16) & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>(c & 0xFF)};
}

// The lava glows through the logs' cracks: it is added to what lies under it,
// and writes no depth. Drawn into the same still frame as without it, it
// lights the cracks and darkens nothing; whatever lies over it (flames,
// smoke, the shimmer, the grate) lies over both alike.
TEST_F(HearthFrame, TheLavaIsAddedOverTheLogs)
{
    const std::vector<Draw> draws = s_pApp->RecordFrame();
    int nLava = 0;
    for (const Draw& draw : draws)
    {
        if (!IsLava(draw.what))
            continue;
        ++nLava;
        EXPECT_EQ(RenderState(draw.state, D3DRS_ALPHABLENDENABLE, FALSE), DWORD(TRUE)) << draw.what;
        EXPECT_EQ(RenderState(draw.state, D3DRS_DESTBLEND, D3DBLEND_ZERO), DWORD(D3DBLEND_ONE)) << draw.what;
        EXPECT_EQ(RenderState(draw.state, D3DRS_BLENDOP, D3DBLENDOP_ADD), DWORD(D3DBLENDOP_ADD)) << draw.what;
        EXPECT_EQ(RenderState(draw.state, D3DRS_ZWRITEENABLE, TRUE), DWORD(FALSE)) << draw.what;
    }
    // The embers and the four logs.
    EXPECT_EQ(nLava, 5);

    // Past the picture's fade-in, which blends the whole frame.
    s_pApp->Advance(40);
    ASSERT_FALSE(s_pApp->RecordRepeatingFrozenFrame().empty()) << "with scene time still, the frame keeps changing";
    std::vector<D3DCOLOR> lit, unlit, litAgain;
    s_pApp->RecordFrame(true, &lit, "HearthFrameLava.png");
    const std::vector<CTorvellaApp::DrawEntry> drawList = s_pApp->m_DrawList;
    s_pApp->m_DrawList.erase(std::remove_if(s_pApp->m_DrawList.begin(), s_pApp->m_DrawList.end(),
                                            [](const CTorvellaApp::DrawEntry& entry) {
                                                return IsLava(entry.m_pObject->GetName());
                                            }),
                             s_pApp->m_DrawList.end());
    ASSERT_LT(s_pApp->m_DrawList.size(), drawList.size()) << "no lava in the draw list";
    s_pApp->RecordFrame(true, &unlit, "HearthFrameWithoutLava.png");
    s_pApp->m_DrawList = drawList;
    s_pApp->RecordFrame(true, &litAgain);
    ASSERT_EQ(lit.size(), size_t(640 * 480)) << "the frame could not be read back";
    ASSERT_EQ(unlit.size(), lit.size());
    ASSERT_TRUE(litAgain == lit) << "the still frame is not drawn the same twice: the comparison would not hold";

    // Lit: a channel at least this much brighter, a glow one sees.
    const int kLit = 24;
    int nLit = 0, nDarkened = 0;
    for (size_t i = 0; i < lit.size(); ++i)
    {
        const std::array<int, 3> with = Channels(lit[i]), without = Channels(unlit[i]);
        bool bLit = false, bDarkened = false;
        for (size_t c = 0; c < 3; ++c)
        {
            bLit = bLit || with[c] >= without[c] + kLit;
            // Blending rounds to whole steps.
            bDarkened = bDarkened || with[c] + 2 < without[c];
        }
        nLit += bLit ? 1 : 0;
        nDarkened += bDarkened ? 1 : 0;
    }
    EXPECT_GT(nLit, static_cast<int>(lit.size() / 100)) << "pixels the lava lit";
    EXPECT_EQ(nDarkened, 0) << "pixels the lava darkened";
}

// Every routine of the frame puts back the states it changed: the cache is at
// its base level when the frame ends, and no routine pushed or popped a
// level that the cache had to refuse (a pop at the base level, a push past
// the last level), which would leave the level looking right.
TEST_F(HearthFrame, TheStateCacheIsAtItsBaseLevelAfterAFrame)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    ASSERT_EQ(pCache->GetLevel(), 0);
    ASSERT_NE(s_pApp->m_pAirRefraction, nullptr) << "the frames would not go through the refraction";
    const LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        s_pApp->RecordFrame();
        EXPECT_EQ(pCache->GetLevel(), 0) << "after frame " << i + 1;
    }
    std::vector<std::string> refused;
    for (const std::string& line : log.Lines())
        if (line.find("ERROR: PushStates") != std::string::npos || line.find("ERROR: PopStates") != std::string::npos)
            refused.push_back(line);
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused:" << Lines(refused);
}

// When the hot-air target cannot be drawn into, the frame is drawn as it is
// without the refraction: from the main camera, not from the refraction's
// (which draws into the target when it works), and without the shimmer laid
// over it.
TEST_F(HearthFrame, AFailedHotAirTargetLeavesTheMainCameraOnTheDraws)
{
    auto matrix = [](const D3DXMATRIX& m) {
        std::array<float, 16> values;
        std::memcpy(values.data(), &m, sizeof(values));
        return values;
    };
    Camera* pMain = s_pApp->MainCamera();
    Camera* pRefraction = s_pApp->m_pMainScene->GetCamera("Camera01_rt");
    ASSERT_NE(pRefraction, nullptr);
    ASSERT_NE(matrix(pRefraction->GetProjectionMatrix()), matrix(pMain->GetProjectionMatrix()))
        << "the two cameras see alike: the check has no teeth";
    ASSERT_NE(s_pApp->m_pAirRefraction, nullptr);
    ASSERT_EQ(s_pApp->CountAirGridDraws(s_pApp->RecordFrame(true)), 1) << "the working target shows no shimmer";
    D3DSURFACE_DESC air = {};
    ASSERT_EQ(s_pApp->m_pAirTexture->GetTexture()->GetLevelDesc(0, &air), D3D_OK);

    s_pApp->FailNextAirTarget();
    const std::vector<Draw> draws = s_pApp->RecordFrame(true);
    // The target was tried in this frame: its texture, lost, was asked for
    // again (and refused, as scripted).
    int nTried = 0;
    for (const DeviceCall& call : s_pApp->Recorder().CallsOf("CreateTexture"))
        nTried += call.args[3] == D3DUSAGE_RENDERTARGET &&
                  ((call.args[0] == air.Width && call.args[1] == air.Height) ||
                   (call.args[0] == s_pApp->m_pAirTexture->GetWidth() &&
                    call.args[1] == s_pApp->m_pAirTexture->GetHeight()));
    s_pApp->Recorder().ClearScripts();
    EXPECT_GT(nTried, 0) << "the frame never tried the hot-air target";
    EXPECT_EQ(s_pApp->CountAirGridDraws(draws), 0) << "the shimmer was laid over the frame without its picture";
    int nChecked = 0;
    for (const Draw& draw : draws)
    {
        if (draw.what.empty())
            continue;
        ++nChecked;
        EXPECT_EQ(draw.state.transforms.at(D3DTS_VIEW), matrix(pMain->GetViewMatrix())) << draw.what;
        EXPECT_EQ(draw.state.transforms.at(D3DTS_PROJECTION), matrix(pMain->GetProjectionMatrix())) << draw.what;
    }
    EXPECT_GT(nChecked, 30);
}

// The style setting chooses the parts pack: the back wall, the arch and the
// grate of that style are loaded and drawn, and no other style's.
TEST(HearthStyles, EachStyleLoadsAndDrawsItsOwnParts)
{
    for (int nStyle = 0; nStyle < 3; ++nStyle)
    {
        SCOPED_TRACE("style " + std::to_string(nStyle));
        std::unique_ptr<CRecordedHearth> pApp = StartHearth(nStyle);
        ASSERT_NE(pApp, nullptr);
        pApp->Advance(2);
        const std::vector<Draw> draws = pApp->RecordFrame();
        for (int nOther = 0; nOther < 3; ++nOther)
            for (const char* pszPart : {"Back", "Arc", "Grid"})
            {
                const std::string name = FormatString("%s%.2i", pszPart, nOther + 1);
                const bool bOwn = nOther == nStyle;
                EXPECT_EQ(pApp->m_pPartsScene->GetObject(name, 3) != nullptr, bOwn) << name;
                const bool bDrawn =
                    std::any_of(draws.begin(), draws.end(), [&](const Draw& d) { return d.what == name; });
                EXPECT_EQ(bDrawn, bOwn) << name;
            }
        EndHearth(pApp);
    }
}
} // namespace

namespace
{
// Level 0 of every texture that the scenes' materials load from their packs
// (render targets, such as the lava mixers' output, are made at sizes of
// their own), by scene, material and map slot.
std::map<std::string, std::pair<UINT, UINT>> LoadedTextureSizes(const CRecordedHearth& app)
{
    std::map<std::string, std::pair<UINT, UINT>> sizes;
    const std::pair<const char*, Scene*> scenes[] = {{"main", app.m_pMainScene}, {"parts", app.m_pPartsScene}};
    for (const auto& scene : scenes)
        scene.second->ForEachMaterial(".*", [&](Material* pMaterial) {
            for (int nSlot = MapId::Diffuse; nSlot <= MapId::Specular; ++nSlot)
            {
                Map* pMap = pMaterial->GetMap(nSlot);
                IDirect3DBaseTexture9* pBase = pMap ? pMap->GetTexture() : nullptr;
                if (!pBase || pBase->GetType() != D3DRTYPE_TEXTURE)
                    continue;
                D3DSURFACE_DESC desc = {};
                static_cast<IDirect3DTexture9*>(pBase)->GetLevelDesc(0, &desc);
                if (desc.Usage & D3DUSAGE_RENDERTARGET)
                    continue;
                sizes[std::string(scene.first) + " " + pMaterial->GetName() + " slot " + std::to_string(nSlot)] = {
                    desc.Width, desc.Height};
            }
        });
    return sizes;
}

// The texture sizes of a hearth started with these values in the product
// key; empty when it did not start.
std::map<std::string, std::pair<UINT, UINT>> TextureSizesWith(const char* pszHighQuality,
                                                                const char* pszGraphicsQuality)
{
    const std::string key = ProductSettingsKey("Torvella 3D Screensaver");
    const CScopedMachineValue highQuality(key, "HighQualityTextures", pszHighQuality);
    const CScopedMachineValue graphicsQuality(key, "GraphicsQuality", pszGraphicsQuality);
    std::unique_ptr<CRecordedHearth> pApp = StartHearth(0);
    std::map<std::string, std::pair<UINT, UINT>> sizes;
    if (pApp)
        sizes = LoadedTextureSizes(*pApp);
    EndHearth(pApp);
    return sizes;
}
} // namespace

// The hearth loads its textures at the size its texture-quality box says:
// whole with the box on, halved with it off, whatever a graphics quality
// from elsewhere would have chosen (here always the other way).
TEST(HearthTextures, TheSceneLoadsItsTexturesAtTheChosenQuality)
{
    const auto high = TextureSizesWith("2: 1", "2: 0");
    const auto low = TextureSizesWith("2: 0", "2: 3");
    ASSERT_FALSE(high.empty()) << "the hearth did not start";
    ASSERT_EQ(low.size(), high.size()) << "the hearth did not start the second time";
    size_t nCompared = 0;
    for (const auto& entry : high)
    {
        const auto it = low.find(entry.first);
        ASSERT_NE(it, low.end()) << entry.first;
        const std::pair<UINT, UINT>& whole = entry.second;
        EXPECT_EQ(it->second, std::make_pair(std::max(whole.first / 2, 1u), std::max(whole.second / 2, 1u)))
            << entry.first << ": " << whole.first << " x " << whole.second << " with high quality, "
            << it->second.first << " x " << it->second.second << " without";
        ++nCompared;
    }
    // The logs, the flames, the bed and the style's wall and grate.
    EXPECT_GE(nCompared, 10u);
}
