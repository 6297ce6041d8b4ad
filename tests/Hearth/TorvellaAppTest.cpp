// The hearth's application object without a device: its names, its defaults
// over the shell's (read from the real product key in the test prefix), the
// objects it deletes itself, and the entry's course around Create and Run.
#include "TorvellaApp.h"

#include "D3DApplication/Shell/ShellTestSupport.h"
#include "Engine/FrameworkErrors.h"
#include "Engine/TextureMixer.h"
#include "Harness/LogCapture.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <memory>

#include <gtest/gtest.h>

namespace
{
const std::string kProductKey = "Software\\Zorvane\\Torvella 3D Screensaver";

TEST(TorvellaApp, NamesVersionAndHelpPlaceAreTheHearths)
{
    CTorvellaApp app("");
    CScreensaverApp& shell = app;
    EXPECT_EQ(shell.GetName(), "Torvella");
    EXPECT_EQ(app.m_FullName, "Torvella 3D Screensaver");
    EXPECT_EQ(app.m_WallpaperName, "Torvella 3D Animated Wallpaper");
    EXPECT_EQ(shell.GetShortName(), "torvella");
    EXPECT_EQ(shell.GetVersion(), "3.2");
    EXPECT_EQ(app.m_nHelpTop, 150);
    EXPECT_EQ(app.GetProductSettingsKey(), kProductKey);
    EXPECT_EQ(app.m_pPartsScene, nullptr);
    EXPECT_EQ(app.m_pLavaTexMixer, nullptr);
    EXPECT_EQ(app.m_pAirTexture, nullptr);
    EXPECT_FALSE(app.m_bAirRefractionFailed);
}

TEST(TorvellaApp, CommandLineReachesTheShell)
{
    CTorvellaApp app("/w");
    EXPECT_TRUE(app.m_bWallpaperMode);
}

struct CapsCase
{
    const char* name;
    DWORD textureCaps;
    int airRefraction;
};

class TorvellaAppDefaults : public testing::TestWithParam<CapsCase>
{
};

TEST_P(TorvellaAppDefaults, HearthDefaultsFollowTheShellsAndTheRecordedCaps)
{
    const CapsCase& c = GetParam();
    CTorvellaApp app("");
    app.m_Display.m_Adapters[0].m_Devices[0].m_Caps.TextureCaps = c.textureCaps;
    app.m_Settings.GetValue("HighQualityTextures") = NodeValue(0);
    app.SetDefaultSettings();
    const Node& settings = app.m_Settings;
    EXPECT_TRUE(settings.HasValueOfType("GammaControl", NodeValue::TypeInt));
    for (const char* pszName : {"HighQualityTextures", "UseDesktopRes", "EnableAirRefraction", "TorvellaStyle"})
        EXPECT_TRUE(settings.HasValueOfType(pszName, NodeValue::TypeInt)) << pszName;
    EXPECT_EQ(app.m_Settings.GetValue("HighQualityTextures").GetInt(), 1);
    EXPECT_EQ(app.m_Settings.GetValue("UseDesktopRes").GetInt(), 1);
    EXPECT_EQ(app.m_Settings.GetValue("TorvellaStyle").GetInt(), 0);
    EXPECT_EQ(app.m_Settings.GetValue("EnableAirRefraction").GetInt(), c.airRefraction);
}

INSTANTIATE_TEST_SUITE_P(
    Caps, TorvellaAppDefaults,
    // All zero is the record before the adapters are enumerated.
    testing::Values(CapsCase{"NotEnumerated", 0, 1}, CapsCase{"PowerOfTwoOnly", D3DPTEXTURECAPS_POW2, 0},
                    CapsCase{"ConditionalNonPowerOfTwo",
                             D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL, 1},
                    CapsCase{"AnySize", D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP, 1}),
    [](const testing::TestParamInfo<CapsCase>& info) { return std::string(info.param.name); });

TEST(TorvellaApp, ValuesInTheProductKeyWinOverTheHearthsDefaults)
{
    CScopedNoKey key(kProductKey);
    WriteRegistryString(HKEY_LOCAL_MACHINE, kProductKey.c_str(), "EnableAirRefraction", "2: 1", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, kProductKey.c_str(), "TorvellaStyle", "2: 2", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, kProductKey.c_str(), "HighQualityTextures", "2: 0", true);
    CTorvellaApp app("");
    app.m_Display.m_Adapters[0].m_Devices[0].m_Caps.TextureCaps = D3DPTEXTURECAPS_POW2;
    app.ReadSettings();
    EXPECT_EQ(app.m_Settings.GetValue("EnableAirRefraction").GetInt(), 1);
    EXPECT_EQ(app.m_Settings.GetValue("TorvellaStyle").GetInt(), 2);
    EXPECT_EQ(app.m_Settings.GetValue("HighQualityTextures").GetInt(), 0);
    EXPECT_EQ(app.m_Settings.GetValue("UseDesktopRes").GetInt(), 1);
}

TEST(TorvellaApp, DeleteSceneObjectsLogsEachStepAndDeletesOnlyWhatIsThere)
{
    CTorvellaApp app("");
    app.m_pLavaTexMixer = new TextureMixer(nullptr, nullptr, nullptr, 1.0f, 1.0f);
    app.m_pAirTexture = new CRenderToTexture;
    LogCapture log;
    app.DeleteSceneObjects();
    EXPECT_EQ(app.m_pLavaTexMixer, nullptr);
    EXPECT_EQ(app.m_pAirTexture, nullptr);
    // Each step names its object on a line of its own, in the order of the
    // teardown, whether the object is there or not: a log that ends early
    // says where.
    const std::vector<std::string> kObjects = {"m_pEmitter1", "m_pCracks01", "m_pCracks02",    "m_pCracks03",
                                               "m_pSmoke1",   "m_pSmoke2",   "m_pLavaTexMixer", "m_pAirTexture"};
    auto named = [&log, &kObjects] {
        std::vector<std::string> objects;
        for (const std::string& line : log.Lines())
            for (const std::string& object : kObjects)
                if (line.find(object) != std::string::npos)
                    objects.push_back(object);
        return objects;
    };
    EXPECT_EQ(named(), kObjects);
    // A second call finds nothing to delete and says the same.
    app.DeleteSceneObjects();
    std::vector<std::string> twice = kObjects;
    twice.insert(twice.end(), kObjects.begin(), kObjects.end());
    EXPECT_EQ(named(), twice);
}

TEST(TorvellaApp, BumpMapsLeaveTheEffectChoiceOfEveryGeometricObjectsMeshes)
{
    TestHarness::CRecordingDevice device;
    GraphicsTest::FreshStateManager(&device);
    MeshTesting::CFakeScene scene;
    {
        // Two meshes with a bump map each, one without, and a node that is
        // no geometric object.
        GeomObject log(MeshTesting::MakeObject("Log01", {{MeshTesting::QuadMesh(0, 0, 1, 1),
                                                           MeshTesting::QuadMesh(1, 0, 2, 1)}}),
                       &scene);
        GeomObject wall(MeshTesting::MakeObject("Back01", {{MeshTesting::QuadMesh(0, 0, 1, 1)}}), &scene);
        Object node("Dummy01");
        Material bark, ash, plain;
        for (Material* pMaterial : {&bark, &ash})
            pMaterial->SetMapPresent(MapId::Bump, true);
        plain.SetMapPresent(MapId::Diffuse, true);
        log.GetMesh(0)->SetMaterial(&bark);
        log.GetMesh(1)->SetMaterial(&ash);
        wall.GetMesh(0)->SetMaterial(&plain);
        for (Material* pMaterial : {&bark, &ash, &plain})
            pMaterial->UpdateEffect();
        ASSERT_FALSE(bark.IsDirty());

        CTorvellaApp::SwitchOffBumpMaps({&node, &log, &wall});
        for (Material* pMaterial : {&bark, &ash})
        {
            EXPECT_FALSE(pMaterial->IsMapPresent(MapId::Bump));
            EXPECT_TRUE(pMaterial->IsDirty()) << "the effect is not chosen again";
        }
        EXPECT_TRUE(plain.IsMapPresent(MapId::Diffuse));
        EXPECT_FALSE(plain.IsDirty()) << "a material without a bump map was touched";
        for (GeomObject* pObject : {&log, &wall})
            for (size_t i = 0; i < pObject->GetMeshCount(); ++i)
                pObject->GetMesh(static_cast<unsigned>(i))->SetMaterial(nullptr);
    }
    CDeviceStateManager::SetInstance(nullptr);
}

TEST(TorvellaApp, FirelightGreyRoundsAndClampsItsNoiseValue)
{
    const struct
    {
        float fValue;
        D3DCOLOR expected;
    } cases[] = {{0.5f, 0x808080}, {1.2f, 0xFFFFFF}, {1.0f, 0xFFFFFF}, {-0.1f, 0}, {0.0f, 0}, {0.9f, 0xE6E6E6}};
    for (const auto& c : cases)
        EXPECT_EQ(CTorvellaApp::FirelightGrey(c.fValue), c.expected) << c.fValue;
}

// The entry's course with a Create and a Run of the test's choosing.
class CEntryProbe : public CTorvellaApp
{
public:
    CEntryProbe(HRESULT hrCreate, int nRunResult) : CTorvellaApp(""), m_hrCreate(hrCreate), m_nRunResult(nRunResult) {}
    HRESULT Create(HINSTANCE) override { return m_hrCreate; }
    int Run() override
    {
        ++m_nRuns;
        return m_nRunResult;
    }

    HRESULT m_hrCreate;
    int m_nRunResult;
    int m_nRuns = 0;
};

TEST(TorvellaEntry, AFailedCreateSkipsRunStillTearsDownAndEndsAsAFailedStart)
{
    CEntryProbe app(E_FAIL, 5);
    LogCapture log;
    EXPECT_EQ(RunApplication(app, GetModuleHandleA(nullptr)), static_cast<int>(FailedStartExitCode));
    EXPECT_EQ(app.m_nRuns, 0);
    // The teardown runs all the same: both releases are logged, the device's
    // first, although neither object exists.
    EXPECT_EQ(log.CountLine("Release m_pd3dDevice"), 1) << log.Text();
    EXPECT_EQ(log.CountLine("Release m_pD3D"), 1) << log.Text();
    EXPECT_LT(log.Text().find("Release m_pd3dDevice"), log.Text().find("Release m_pD3D"));
}

TEST(TorvellaEntry, ASuccessfulCreateRunsAndTheLoopsResultIsTheExitCode)
{
    CEntryProbe app(S_OK, 7);
    EXPECT_EQ(RunApplication(app, GetModuleHandleA(nullptr)), 7);
    EXPECT_EQ(app.m_nRuns, 1);
}

TEST(TorvellaEntry, ARunEndedByAKeyResetsTheDeviceBeforeReleasingIt)
{
    for (const bool bReset : {true, false})
    {
        CEntryProbe app(S_OK, 0);
        auto* pDevice = new TestHarness::CRecordingDevice;
        pDevice->AddRef(); // kept past the entry's release to read its calls
        app.m_pd3dDevice = pDevice;
        app.m_bResetBeforeRelease = bReset;
        RunApplication(app, GetModuleHandleA(nullptr));
        EXPECT_EQ(app.m_pd3dDevice, nullptr);
        EXPECT_EQ(pDevice->CountCalls("Reset"), bReset ? 1u : 0u);
        pDevice->Release();
    }
}
} // namespace
