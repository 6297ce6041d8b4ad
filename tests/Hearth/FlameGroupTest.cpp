// Flame groups on geometric objects built from records (the stand-alone
// recording device holds their buffers): collecting flames and materials, the
// number of flames burning, the fade-in, burn and fade-out of one flame, the
// clones of the materials, and groups asked for more flames than they have.
#include "FlameGroup.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/NoiseModifiers.h"
#include "Engine/TexMap.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace MeshTesting;

namespace
{
class FlameGroupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GraphicsTest::FreshStateManager(&m_Device);
        std::srand(4711);
    }
    void TearDown() override
    {
        m_Objects.clear();
        CDeviceStateManager::SetInstance(nullptr);
    }

    GeomObject* AddFlameObject(const std::string& name)
    {
        m_Objects.emplace_back(new GeomObject(MakeObject(name, {{QuadMesh(0, 0, 1, 1)}}), &m_Scene));
        m_ObjectList.push_back(m_Objects.back().get());
        return m_Objects.back().get();
    }
    Material* AddMaterial(const std::string& name)
    {
        m_Materials.emplace_back(new Material);
        m_Materials.back()->SetName(name);
        m_MaterialList.push_back(m_Materials.back().get());
        return m_Materials.back().get();
    }
    // A group of n flames "Flamesmall01".. with one source material.
    void MakeGroup(FlameGroup& group, int n, int sources = 1)
    {
        for (int i = 1; i <= n; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Flamesmall%02d", i);
            AddFlameObject(name);
        }
        for (int i = 1; i <= sources; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "Flamesmall %02d", i);
            AddMaterial(name);
        }
        group.CollectFlames(m_ObjectList, "Flamesmall\\d\\d", m_MaterialList, "Flamesmall \\d\\d");
        group.LifeTimeMin = 7;
        group.LifeTimeMax = 10;
        group.ShowTimeMin = 3;
        group.ShowTimeMax = 7;
        group.HideTimeMin = 2;
        group.HideTimeMax = 4;
        group.SetFrameRateRange(25, 35);
        group.StartScale = 0.5f;
    }

    TestHarness::CRecordingDevice m_Device;
    CFakeScene m_Scene;
    std::vector<std::unique_ptr<GeomObject>> m_Objects;
    std::vector<Object*> m_ObjectList;
    std::vector<std::unique_ptr<Material>> m_Materials;
    std::vector<Material*> m_MaterialList;
};

TEST_F(FlameGroupTest, CollectingMakesHiddenAdditiveFlamesOfTheMatchingObjectsAndMaterials)
{
    GeomObject* pFlame1 = AddFlameObject("Flamesmall01");
    AddFlameObject("Flamebig01");
    AddFlameObject("Flamesmall1");
    GeomObject* pFlame2 = AddFlameObject("Flamesmall02");
    Object plain("Flamesmall03");
    m_ObjectList.push_back(&plain);
    AddMaterial("Flamesmall 01");
    AddMaterial("Flamesmall01");
    AddMaterial("Flamebig 01");
    Material* pSecond = AddMaterial("Flamesmall 02");

    FlameGroup group;
    group.CollectFlames(m_ObjectList, "Flamesmall\\d\\d", m_MaterialList, "Flamesmall \\d\\d");
    ASSERT_EQ(group.GetFlames().size(), 2u);
    EXPECT_EQ(group.GetFlames()[0]->GetObject(), pFlame1);
    EXPECT_EQ(group.GetFlames()[1]->GetObject(), pFlame2);
    ASSERT_EQ(group.GetSourceMaterials().size(), 2u);
    EXPECT_EQ(group.GetSourceMaterials()[1], pSecond);

    for (Flame* pFlame : group.GetFlames())
    {
        GeomObject* pObject = pFlame->GetObject();
        EXPECT_FALSE(pObject->IsVisible());
        EXPECT_TRUE(pFlame->IsFirstStart());
        EXPECT_FALSE(pFlame->IsActive());
        ASSERT_EQ(pObject->GetModifierCount(), 1);
        EXPECT_EQ(pObject->GetModifier(0), pFlame->GetRotation());
        CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
        pCache->PushStates();
        pObject->ApplyRenderStates(pCache);
        EXPECT_EQ(pCache->GetRenderState(D3DRS_ZWRITEENABLE), static_cast<DWORD>(FALSE));
        EXPECT_EQ(pCache->GetRenderState(D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
        EXPECT_EQ(pCache->GetRenderState(D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_ONE));
        pCache->PopStates();
    }
}

TEST_F(FlameGroupTest, ANewGroupLightsMinNumAndOneMorePerUpdateUpToMaxNum)
{
    FlameGroup group;
    MakeGroup(group, 20);
    group.SetFlameCount(11, 15);
    const int expected[] = {12, 13, 14, 15, 15, 15};
    for (int n : expected)
    {
        group.Update(0.1f);
        EXPECT_EQ(group.GetActiveCount(), n);
        int burning = 0;
        for (Flame* pFlame : group.GetFlames())
            burning += pFlame->IsActive() && pFlame->GetObject()->IsVisible();
        EXPECT_EQ(burning, n);
    }
    // Over a long run the count stays at the maximum (one replacement per
    // update for each flame that went out).
    for (int i = 0; i < 600; ++i)
    {
        group.Update(0.1f);
        EXPECT_LE(group.GetActiveCount(), 15);
        EXPECT_GE(group.GetActiveCount(), 13);
    }
}

TEST_F(FlameGroupTest, CountsAboveTheFlamesWarnAndAreHeldToTheFlamesThereAre)
{
    FlameGroup group;
    MakeGroup(group, 4);
    LogCapture log;
    group.SetFlameCount(11, 15);
    EXPECT_NE(log.Text().find("WARNING: MaxNum > m_Flames.size()\n"), std::string::npos);
    EXPECT_NE(log.Text().find("WARNING: MinNum > m_Flames.size()\n"), std::string::npos);
    EXPECT_EQ(group.MinNum, 4);
    EXPECT_EQ(group.MaxNum, 4);
    // Every flame burns; no start divides by the empty rest.
    for (int i = 0; i < 300; ++i)
    {
        group.Update(0.1f);
        EXPECT_LE(group.GetActiveCount(), 4);
    }
    group.SetFlameCount(-3, -1);
    EXPECT_EQ(group.MinNum, 0);
    EXPECT_EQ(group.MaxNum, 0);
}

TEST_F(FlameGroupTest, WithoutFlamesOrMaterialsNothingStarts)
{
    FlameGroup empty;
    empty.SetFlameCount(11, 15);
    empty.Update(0.1f);
    EXPECT_EQ(empty.GetActiveCount(), 0);

    FlameGroup noMaterial;
    MakeGroup(noMaterial, 5, 0);
    noMaterial.SetFlameCount(2, 3);
    EXPECT_TRUE(noMaterial.GetFreePool().empty());
    noMaterial.Update(0.1f);
    EXPECT_EQ(noMaterial.GetActiveCount(), 0);
}

TEST_F(FlameGroupTest, ClonesAreNamedBySourceAndNumberAndMadeOnce)
{
    FlameGroup group;
    MakeGroup(group, 20, 2);
    group.SetFlameCount(11, 15);
    const std::vector<Material*>& pool = group.GetFreePool();
    ASSERT_EQ(pool.size(), 30u);
    EXPECT_EQ(pool[0]->GetName(), "Flamesmall 01 new 0");
    EXPECT_EQ(pool[14]->GetName(), "Flamesmall 01 new 14");
    EXPECT_EQ(pool[15]->GetName(), "Flamesmall 02 new 0");
    EXPECT_NE(pool[0]->GetDiffuseAlphaMap(), group.GetSourceMaterials()[0]->GetDiffuseAlphaMap());

    // Burning flames keep their clones; the pool takes the others again.
    group.Update(0.1f);
    const int burning = group.GetActiveCount();
    Material* pHeld = group.GetFlames()[0]->IsActive() ? group.GetFlames()[0]->GetMaterial() : nullptr;
    group.SetFlameCount(11, 15);
    EXPECT_EQ(group.GetFreePool().size(), static_cast<size_t>(30 - burning));
    if (pHeld)
    {
        for (Material* p : group.GetFreePool())
            EXPECT_NE(p, pHeld);
    }
}

TEST_F(FlameGroupTest, AFlameThatGoesOutReturnsItsCloneToTheEndOfThePool)
{
    FlameGroup group;
    MakeGroup(group, 3);
    group.ShowTimeMin = group.ShowTimeMax = 0.05f;
    group.HideTimeMin = group.HideTimeMax = 0.05f;
    group.LifeTimeMin = group.LifeTimeMax = 0.1f;
    group.SetFlameCount(1, 1);
    group.Update(0.01f);
    ASSERT_EQ(group.GetActiveCount(), 1);
    Flame* pBurning = nullptr;
    for (Flame* p : group.GetFlames())
        if (p->IsActive())
            pBurning = p;
    ASSERT_NE(pBurning, nullptr);
    Material* pClone = pBurning->GetMaterial();
    EXPECT_EQ(pBurning->GetObject()->GetMesh(0)->GetMaterial(), pClone);
    // The first burn's life time may be anything down to 0: run until it
    // ends; in that update the clone goes to the end of the pool.
    for (int i = 0; i < 100 && pBurning->IsActive(); ++i)
        group.Update(0.05f);
    ASSERT_FALSE(pBurning->IsActive());
    ASSERT_FALSE(group.GetFreePool().empty());
    EXPECT_EQ(group.GetFreePool().back(), pClone);
    EXPECT_FALSE(pBurning->GetObject()->IsVisible());
}

TEST_F(FlameGroupTest, AStartGivesMaterialRateAndSeedAndTheFirstBurnMayBeShort)
{
    FlameGroup group;
    MakeGroup(group, 30);
    group.SetFlameCount(30, 30);
    group.Update(0.0f);
    ASSERT_EQ(group.GetActiveCount(), 30);
    std::vector<unsigned> seeds;
    for (Flame* pFlame : group.GetFlames())
    {
        EXPECT_GE(pFlame->GetLifeTime(), 0.0f);
        EXPECT_LE(pFlame->GetLifeTime(), 10.0f);
        EXPECT_GE(pFlame->GetShowTime(), 3.0f);
        EXPECT_LE(pFlame->GetShowTime(), 7.0f);
        EXPECT_GE(pFlame->GetHideTime(), 2.0f);
        EXPECT_LE(pFlame->GetHideTime(), 4.0f);
        const float rate = pFlame->GetMaterial()->GetDiffuseAlphaMap()->GetFrameRate();
        EXPECT_GE(rate, 25.0f);
        EXPECT_LE(rate, 35.0f);
        EXPECT_EQ(pFlame->GetMaterial()->GetDiffuseAlphaMap()->GetOpacity(), 0);
        seeds.push_back(pFlame->GetSeed());
    }
    std::sort(seeds.begin(), seeds.end());
    for (size_t i = 1; i < seeds.size(); ++i)
        EXPECT_EQ(seeds[i] - seeds[i - 1], 100u);
    // Some first burns are shorter than the minimum of later burns.
    int shortBurns = 0;
    for (Flame* pFlame : group.GetFlames())
        shortBurns += pFlame->GetLifeTime() < group.LifeTimeMin;
    EXPECT_GT(shortBurns, 0);

    // Later burns draw from the minimum to the maximum.
    for (int i = 0; i < 400; ++i)
        group.Update(0.1f);
    for (Flame* pFlame : group.GetFlames())
        if (!pFlame->IsFirstStart() && pFlame->IsActive() && pFlame->GetSeed() > seeds.back())
        {
            EXPECT_GE(pFlame->GetLifeTime(), 7.0f);
            EXPECT_LE(pFlame->GetLifeTime(), 10.0f);
        }
}

TEST_F(FlameGroupTest, FrameRateRangesListEveryRateOnceAndAReversedRangeItsMinimum)
{
    FlameGroup group;
    group.SetFrameRateRange(25, 35);
    EXPECT_EQ(group.GetFrameRates().GetItems(),
              (std::vector<unsigned>{25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35}));
    EXPECT_EQ(group.GetFrameRates().GetUseCounts(), std::vector<int>(11, 0));
    group.SetFrameRateRange(30, 20);
    EXPECT_EQ(group.GetFrameRates().GetItems(), std::vector<unsigned>{30});
}

class FlameEnvelopeTest : public FlameGroupTest
{
protected:
    void SetUp() override
    {
        FlameGroupTest::SetUp();
        m_pObject = AddFlameObject("Flamesmall01");
        m_pSource = AddMaterial("Flamesmall 01");
        m_pFlame = std::make_unique<Flame>(m_pObject);
    }
    unsigned char Opacity() { return m_pSource->GetDiffuseAlphaMap()->GetOpacity(); }
    float Scale() { return m_pObject->GetLocalMatrix()._11; }

    GeomObject* m_pObject = nullptr;
    Material* m_pSource = nullptr;
    std::unique_ptr<Flame> m_pFlame;
};

TEST_F(FlameEnvelopeTest, AFlameFadesInBurnsAndFadesOutGrowingFromItsStartScale)
{
    m_pFlame->Start(30, m_pSource, 2.0f, 1.0f, 3.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_TRUE(m_pObject->IsVisible());
    EXPECT_EQ(m_pSource->GetDiffuseAlphaMap()->GetFrameRate(), 30.0f);
    EXPECT_EQ(m_pObject->GetMesh(0)->GetMaterial(), m_pSource);
    struct Step
    {
        float delta;
        float intensity;
        unsigned char opacity;
        float scale;
    };
    // Show 2, life 3, hide 1; noise amplitude 0.
    const Step steps[] = {
        {1.0f, 0.5f, 127, 0.75f}, {1.0f, 1.0f, 255, 1.0f}, {2.5f, 1.0f, 255, 1.0f}, {1.0f, 0.5f, 127, 0.75f},
    };
    for (const Step& s : steps)
    {
        EXPECT_TRUE(m_pFlame->Update(s.delta));
        EXPECT_NEAR(m_pFlame->GetIntensity(), s.intensity, 1e-5f);
        EXPECT_EQ(Opacity(), s.opacity);
        EXPECT_NEAR(Scale(), s.scale, 1e-5f);
    }
    EXPECT_FALSE(m_pObject->IsStatic());
    // Goes out exactly once, in the update that reaches show + life + hide.
    EXPECT_FALSE(m_pFlame->Update(0.5f));
    EXPECT_FALSE(m_pFlame->IsActive());
    EXPECT_FALSE(m_pObject->IsVisible());
    EXPECT_TRUE(m_pFlame->Update(0.5f));
}

TEST_F(FlameEnvelopeTest, PhasesOfNoLengthAreSkipped)
{
    m_pFlame->Start(25, m_pSource, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_TRUE(m_pFlame->Update(0.01f));
    EXPECT_EQ(m_pFlame->GetIntensity(), 1.0f);
    EXPECT_EQ(Opacity(), 255);
    EXPECT_FALSE(m_pFlame->Update(1.0f));
}

TEST_F(FlameEnvelopeTest, StrongNoiseShrinksAFlameToNothingButNeverBelow)
{
    m_pFlame->Start(25, m_pSource, 0.0f, 1.0f, 100.0f, 50.0f, 0.37f, 0.5f);
    bool sawZero = false;
    for (int i = 0; i < 500; ++i)
    {
        ASSERT_TRUE(m_pFlame->Update(0.1f));
        EXPECT_GE(Scale(), 0.0f);
        sawZero = sawZero || Scale() == 0.0f;
    }
    EXPECT_TRUE(sawZero);
}

TEST_F(FlameEnvelopeTest, SuccessiveStartsTakeSeedsAHundredApart)
{
    m_pFlame->Start(25, m_pSource, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    const unsigned first = m_pFlame->GetSeed();
    m_pFlame->Start(25, m_pSource, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f);
    EXPECT_EQ(m_pFlame->GetSeed(), first + 100);
    EXPECT_EQ(first % 100, 0u);
}

TEST_F(FlameGroupTest, RotationNoiseReachesEveryFlamesModifier)
{
    FlameGroup group;
    MakeGroup(group, 2);
    group.SetRotationNoise(1.3f, 0.0005f, 0.0f, 0.0f, 0.0f, 0.005f);
    for (Flame* pFlame : group.GetFlames())
    {
        EXPECT_NEAR(pFlame->GetRotation()->GetAmplitude().z, 0.005f, 1e-7f);
        EXPECT_NEAR(pFlame->GetRotation()->GetScale().x, 0.0005f, 1e-9f);
        EXPECT_NEAR(pFlame->GetRotation()->GetFrequency().x, 1.3f, 1e-6f);
    }
}
} // namespace
