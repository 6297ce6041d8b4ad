// Tuning edits made with the panel's keys while the hearth burns: each reaches
// the flames, particles or smoke that use it at once, on the hearth's objects
// built on the stand-alone recording device.
#include "TorvellaApp.h"

#include "FlameGroup.h"
#include "ParticleSystem.h"
#include "Smoke.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Scene.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace MeshTesting;

namespace
{
class TorvellaTuningTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsTest::FreshStateManager(&m_Device);
        std::srand(4711);
        // The panel lists what its file holds: the parameters the tests step,
        // each with a step of 0.1. It takes keys only while it is drawn.
        const std::string path = TestEnv::RunPath("torvella_tuning.txt");
        FILE* pFile = std::fopen(path.c_str(), "wb");
        ASSERT_NE(pFile, nullptr);
        std::fputs("Tuning.EnableDraw 1\n", pFile);
        for (const char* pszName :
             {"Flames.Small.StartScale", "Flames.Small.LifeTimeMin", "Flames.Big.StartScale", "Particles.Crack.GravityZ",
              "Particles.Fire1.GravityZ", "Particles.Sparkle1.GravityZ", "Particles.Sparkle2.ParticlesPerSecond",
              "Particles.Sparkle3.GravityZ", "Debug.DrawLabels", "Debug.Console.x"})
            std::fprintf(pFile, "%s 0 0.1\n", pszName);
        std::fclose(pFile);
        TuningControl& tuning = m_App.m_TuningControl;
        ASSERT_TRUE(tuning.LoadFile(path, TuningControl::CStructLoader::ParseKeepDisabled));
        tuning.SetChangeHandler(&m_App);

        m_App.m_pMainScene = new Scene(&m_Device);
        Scene& scene = *m_App.m_pMainScene;
        for (int i = 1; i <= 6; ++i)
        {
            char szName[32];
            std::snprintf(szName, sizeof(szName), "Flamesmall%02d", i);
            scene.AddObject(new GeomObject(MakeObject(szName, {{QuadMesh(0, 0, 1, 1)}}), &scene));
            std::snprintf(szName, sizeof(szName), "Flamebig%02d", i);
            scene.AddObject(new GeomObject(MakeObject(szName, {{QuadMesh(0, 0, 1, 1)}}), &scene));
        }
        for (const char* pszName : {"Flamesmall 01", "Flamebig 01"})
        {
            auto* pMaterial = new Material;
            pMaterial->SetName(pszName);
            scene.AddMaterial(pszName, pMaterial);
        }
        std::vector<Object*> objects;
        for (const auto& entry : scene.GetObjectMap())
            objects.push_back(entry.second);
        std::vector<Material*> materials;
        for (int i = 0; i < scene.GetMaterialCount(); ++i)
            materials.push_back(scene.GetMaterialByIndex(i));
        m_App.m_FlamesSmall.CollectFlames(objects, "Flamesmall\\d\\d", materials, "Flamesmall \\d\\d");
        m_App.m_FlamesBig.CollectFlames(objects, "Flamebig\\d\\d", materials, "Flamebig \\d\\d");
    }
    void TearDown() override
    {
        m_App.DeleteSceneObjects();
        delete m_App.m_pMainScene;
        m_App.m_pMainScene = nullptr;
        CDeviceStateManager::SetInstance(nullptr);
    }

    // What the panel does with W on the selected parameter: a step up, then
    // the change announced.
    void StepUp(const std::vector<std::string>& path)
    {
        m_App.m_TuningControl.SelectParameter(path, 0);
        ASSERT_TRUE(m_App.m_TuningControl.OnKey('W'));
    }
    float& Value(const std::string& name) { return m_App.m_TuningControl.GetValue(name); }

    ParticleSystem* MakeSystem()
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        return new ParticleSystem(&m_Device, "Fireparticle.png", 10.0f, identity, identity, identity, 1.0f, 0.0f, 0.5f);
    }

    TestHarness::CRecordingDevice m_Device;
    CTorvellaApp m_App{""};
};

TEST_F(TorvellaTuningTest, AFlameEditReappliesItsWholeGroupAndLeavesTheOtherAlone)
{
    Value("Flames.Small.MapAnimationFPSMin") = 25.0f;
    Value("Flames.Small.MapAnimationFPSMax") = 28.0f;
    Value("Flames.Small.NumSimultaneousFlamesMin") = 2.0f;
    Value("Flames.Small.NumSimultaneousFlamesMax") = 4.0f;
    Value("Flames.Small.LifeTimeMax") = 9.0f;
    Value("Flames.Small.StartScale") = 0.5f;
    Value("Flames.Big.StartScale") = 0.25f;

    StepUp({"Flames", "Small", "StartScale"});
    const FlameGroup& small = m_App.m_FlamesSmall;
    EXPECT_GT(small.StartScale, 0.5f);
    EXPECT_EQ(small.StartScale, Value("Flames.Small.StartScale"));
    EXPECT_EQ(small.LifeTimeMax, 9.0f);
    EXPECT_EQ(small.MinNum, 2);
    EXPECT_EQ(small.MaxNum, 4);
    EXPECT_EQ(small.GetFrameRates().GetItems(), (std::vector<unsigned>{25, 26, 27, 28}));
    EXPECT_EQ(small.GetFreePool().size(), 4u);
    // The big group was never applied.
    EXPECT_EQ(m_App.m_FlamesBig.StartScale, 0.0f);
    EXPECT_EQ(m_App.m_FlamesBig.MaxNum, 0);

    // Edits over and over keep one entry per rate and one clone per number:
    // neither list grows with the number of edits.
    m_App.m_FlamesSmall.Update(0.1f);
    for (int i = 0; i < 5; ++i)
        StepUp({"Flames", "Small", "LifeTimeMin"});
    EXPECT_EQ(small.GetFrameRates().GetItems().size(), 4u);
    EXPECT_EQ(small.GetFreePool().size() + static_cast<size_t>(small.GetActiveCount()), 4u);
    // A narrower range replaces the rates.
    Value("Flames.Small.MapAnimationFPSMax") = 25.0f;
    StepUp({"Flames", "Small", "LifeTimeMin"});
    EXPECT_EQ(small.GetFrameRates().GetItems(), std::vector<unsigned>{25});

    StepUp({"Flames", "Big", "StartScale"});
    EXPECT_GT(m_App.m_FlamesBig.StartScale, 0.25f);
}

TEST_F(TorvellaTuningTest, ParticleEditsReachTheirSystemsAndOnlyThem)
{
    m_App.m_pEmitter1 = MakeSystem();
    m_App.m_pCracks01 = MakeSystem();
    m_App.m_pCracks02 = MakeSystem();
    m_App.m_pCracks03 = MakeSystem();
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, 12.0f, -3.0f, 40.0f);
    m_App.m_pEmitter1->SetEmitterTransform(place);

    // Every crack system gets the same new numbers.
    Value("Particles.Crack.LiveTime") = 2.0f;
    Value("Particles.Crack.HideTime") = 0.75f;
    StepUp({"Particles", "Crack", "GravityZ"});
    for (ParticleSystem* pCracks : {m_App.m_pCracks01, m_App.m_pCracks02, m_App.m_pCracks03})
    {
        EXPECT_EQ(pCracks->GetLiveTime(), 2.0f);
        EXPECT_EQ(pCracks->GetHideTime(), 0.75f);
    }
    EXPECT_EQ(m_App.m_pEmitter1->GetLiveTime(), 1.0f);

    // The embers' rate and room follow; their place stays at the dummy while
    // the control file gives no start position.
    Value("Particles.Fire1.LiveTime") = 2.0f;
    Value("Particles.Fire1.ParticlesPerSecond") = 40.0f;
    StepUp({"Particles", "Fire1", "GravityZ"});
    EXPECT_EQ(m_App.m_pEmitter1->GetParticlesPerSecond(), 40.0f);
    EXPECT_EQ(m_App.m_pEmitter1->GetMaxParticles(), 80);
    EXPECT_EQ(m_App.m_pEmitter1->GetEmitterMatrix()._41, 12.0f);
    EXPECT_EQ(m_App.m_pEmitter1->GetEmitterMatrix()._43, 40.0f);
    EXPECT_EQ(m_App.m_pCracks01->GetParticlesPerSecond(), 10.0f);

    // A start position in the control file places the embers there.
    Value("Particles.Fire1.StartPosX") = 5.0f;
    StepUp({"Particles", "Fire1", "GravityZ"});
    const D3DXMATRIX& emitter = m_App.m_pEmitter1->GetEmitterMatrix();
    EXPECT_EQ(emitter._41, 5.0f);
    EXPECT_EQ(emitter._42, 0.0f);
    EXPECT_EQ(emitter._43, 0.0f);
}

TEST_F(TorvellaTuningTest, SmokeEditsFollowEachColumnsCurrentPrefix)
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_App.m_pSmoke1 = new Smoke(&m_Device, 0.0f, identity, identity, identity, 1.0f, 0.0f, 0.5f);
    m_App.m_pSmoke2 = new Smoke(&m_Device, 0.0f, identity, identity, identity, 1.0f, 0.0f, 0.5f);
    m_App.m_Smoke1Prefix = "Particles.Sparkle1.";
    m_App.m_Smoke2Prefix = "Particles.Sparkle3.";
    Value("Particles.Sparkle1.ParticlesPerSecond") = 6.0f;
    Value("Particles.Sparkle1.LiveTime") = 5.0f;
    Value("Particles.Sparkle3.ParticlesPerSecond") = 9.0f;
    Value("Particles.Sparkle3.LiveTime") = 4.0f;

    StepUp({"Particles", "Sparkle3", "GravityZ"});
    EXPECT_EQ(m_App.m_pSmoke2->GetParticlesPerSecond(), 9.0f);
    EXPECT_EQ(m_App.m_pSmoke2->GetMaxParticles(), 36);
    EXPECT_EQ(m_App.m_pSmoke1->GetParticlesPerSecond(), 0.0f);

    // Both columns under one prefix: only the first is tuned again.
    m_App.m_Smoke2Prefix = m_App.m_Smoke1Prefix;
    StepUp({"Particles", "Sparkle1", "GravityZ"});
    EXPECT_EQ(m_App.m_pSmoke1->GetParticlesPerSecond(), 6.0f);
    EXPECT_EQ(m_App.m_pSmoke1->GetLiveTime(), 5.0f);
    EXPECT_EQ(m_App.m_pSmoke2->GetParticlesPerSecond(), 9.0f);

    // A block no column stands under reaches neither.
    Value("Particles.Sparkle2.ParticlesPerSecond") = 1.0f;
    StepUp({"Particles", "Sparkle2", "ParticlesPerSecond"});
    EXPECT_EQ(m_App.m_pSmoke1->GetParticlesPerSecond(), 6.0f);
    EXPECT_EQ(m_App.m_pSmoke2->GetParticlesPerSecond(), 9.0f);
}

TEST_F(TorvellaTuningTest, DrawLabelsSetsAndClearsAxesAndLabelsOfEveryGeometricObject)
{
    auto* pFlame = dynamic_cast<GeomObject*>(m_App.m_pMainScene->GetObjectMap().at("Flamebig03"));
    ASSERT_NE(pFlame, nullptr);
    pFlame->SetDebugFlags(GeomObject::DebugBox);
    Value("Debug.DrawLabels") = 0.0f;
    StepUp({"Debug", "DrawLabels"});
    for (const auto& entry : m_App.m_pMainScene->GetObjectMap())
    {
        auto* pGeom = dynamic_cast<GeomObject*>(entry.second);
        ASSERT_NE(pGeom, nullptr);
        EXPECT_EQ(pGeom->GetDebugFlags() & (GeomObject::DebugAxes | GeomObject::DebugLabel),
                  static_cast<DWORD>(GeomObject::DebugAxes | GeomObject::DebugLabel))
            << entry.first;
    }
    // Any "Debug" name redraws them as "Debug.DrawLabels" says; the box stays.
    Value("Debug.DrawLabels") = 0.0f;
    StepUp({"Debug", "Console", "x"});
    for (const auto& entry : m_App.m_pMainScene->GetObjectMap())
        EXPECT_EQ(static_cast<GeomObject*>(entry.second)->GetDebugFlags() &
                      (GeomObject::DebugAxes | GeomObject::DebugLabel),
                  0u)
            << entry.first;
    EXPECT_EQ(pFlame->GetDebugFlags(), static_cast<DWORD>(GeomObject::DebugBox));
}
} // namespace
