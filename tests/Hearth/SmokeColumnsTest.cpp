// The two wandering smoke columns with the shipped control file: both placed
// at once, the tuning block each reads, the turns they take, and a pool with
// nothing to stand at.
#include "HearthTestSupport.h"
#include "Smoke.h"
#include "SmokeColumns.h"

#include "Engine/SceneObject.h"
#include "Engine/TuningControl.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

using namespace HearthTesting;

namespace
{
// Runs a CSmokeColumns over two Smoke emitters, a fake scene and a pool of places, all owned by
// the fixture. Each test puts named dummies into the scene or the pool, steps the columns with
// Update, then reads the result from the emitters, the column records, the pool and the two prefix
// strings. The pool and prefixes are shared state: the columns change them and the tests look at
// them directly. The emitters move on only where a test updates them itself, after the columns.
class SmokeColumnsTest : public CHearthDeviceTest
{
protected:
    void SetUp() override
    {
        CHearthDeviceTest::SetUp();
        // A fixed seed makes whatever is drawn from std::rand repeat from run to run.
        std::srand(2024);
        // A fatal failure here leaves SetUp early, and gtest then skips the test body, so no test
        // meets a null m_pColumns.
        ASSERT_TRUE(m_Tuning.LoadControlFile());
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        m_pSmoke1 = std::make_unique<Smoke>(Recording(), 0.0f, identity, identity, identity, 2.5f, 0.1f, 2.0f);
        m_pSmoke2 = std::make_unique<Smoke>(Recording(), 0.0f, identity, identity, identity, 2.5f, 0.1f, 2.0f);
        m_pColumns = std::make_unique<CSmokeColumns>(m_Tuning, &m_Scene, m_Pool, m_pSmoke1.get(), m_pSmoke2.get(),
                                                     m_Prefix1, m_Prefix2);
    }
    Object* AddDummy(const std::string& name, float x)
    {
        // The scene holds plain pointers while m_Dummies owns the objects; growing the vector
        // moves only the unique_ptrs, so the pointers handed out stay valid.
        m_Dummies.emplace_back(new Object(name));
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, 0.0f, 10.0f);
        m_Dummies.back()->SetWorldMatrix(m);
        m_Scene.m_Objects[name] = m_Dummies.back().get();
        return m_Dummies.back().get();
    }

    TuningControl m_Tuning;
    MeshTesting::CFakeScene m_Scene;
    std::vector<std::unique_ptr<Object>> m_Dummies;
    LeastUsedRandomSelector<Object*> m_Pool;
    std::unique_ptr<Smoke> m_pSmoke1;
    std::unique_ptr<Smoke> m_pSmoke2;
    std::string m_Prefix1;
    std::string m_Prefix2;
    // Declared last and so destroyed first, before the emitters, pool, scene and prefixes it was
    // built with.
    std::unique_ptr<CSmokeColumns> m_pColumns;
};

TEST_F(SmokeColumnsTest, TheFirstPassFillsThePoolAndPlacesBothColumns)
{
    AddDummy("Dummy_smoke01", 10);
    AddDummy("Dummy_smoke03", 30);
    AddDummy("Dummy_smoke04", 40);
    m_pColumns->Update(0.1f);
    // The test adds nothing to the pool itself, so the three entries come from Update finding the
    // dummies in the scene.
    EXPECT_EQ(m_Pool.GetCount(), 3u);
    for (int i = 0; i < 2; ++i)
    {
        const CSmokeColumns::Column& c = m_pColumns->GetColumn(i);
        EXPECT_FALSE(c.m_bFirstPeriod);
        EXPECT_EQ(c.m_fTime, 0.0f);
        EXPECT_GE(c.m_fChangeTime, 5.0f);
        EXPECT_LE(c.m_fChangeTime, 15.0f);
        // A period has room for a full opening and a full closing, plus up to 50 s between: a
        // change time of 5 s gives an end between 10 and 60 s.
        EXPECT_GE(c.m_fPeriodEnd, 2 * c.m_fChangeTime);
        EXPECT_LE(c.m_fPeriodEnd, 2 * c.m_fChangeTime + 50.0f);
    }
    EXPECT_EQ(m_Prefix1, "Particles.Sparkle1.");
    // Both stand at dummies, at two different ones.
    const float x1 = m_pSmoke1->GetEmitterMatrix()._41;
    const float x2 = m_pSmoke2->GetEmitterMatrix()._41;
    EXPECT_NE(x1, x2);
    // The dummies stand at ten times their digit, so the position gives the digit back: x 30 is
    // Dummy_smoke03 and expects block 3.
    EXPECT_EQ(m_Prefix2, "Particles.Sparkle" + std::to_string(static_cast<int>(x2) / 10) + ".");
    // The first column's block: Sparkle1 with its capacity and rate.
    EXPECT_EQ(m_pSmoke1->GetMaxParticles(), 17);
    EXPECT_EQ(m_pSmoke1->GetParticlesPerSecond(), 7.0f);
    EXPECT_EQ(m_pSmoke1->GetEmitterMatrix()._43, 10.0f);
}

TEST_F(SmokeColumnsTest, TheSecondColumnReadsTheBlockOfItsPlacesDigitOrTheFirstBlock)
{
    // The last character decides: 12 reads block 2, while 10, 17 and 9 end in digits whose blocks
    // hold no smoke, and X is no digit, so these fall back to block 1.
    struct Case
    {
        const char* place;
        const char* prefix;
    };
    // The shipped blocks 0 and 6 to 9 hold no smoke.
    for (const Case& c : {Case{"Dummy_smoke03", "Particles.Sparkle3."}, Case{"Dummy_smoke05", "Particles.Sparkle5."},
                          Case{"Dummy_crack12", "Particles.Sparkle2."}, Case{"Dummy_crack10", "Particles.Sparkle1."},
                          Case{"Dummy_crack17", "Particles.Sparkle1."}, Case{"Dummy_crack9", "Particles.Sparkle1."},
                          Case{"Dummy_crackX", "Particles.Sparkle1."}})
        EXPECT_EQ(m_pColumns->PrefixForPlace(c.place), c.prefix) << c.place;
}

TEST_F(SmokeColumnsTest, WithNothingToStandAtTheColumnsWaitAndArePlacedLater)
{
    for (int i = 0; i < 20; ++i)
        m_pColumns->Update(0.1f);
    EXPECT_TRUE(m_pColumns->GetColumn(0).m_bFirstPeriod);
    EXPECT_EQ(m_pSmoke1->GetMaxParticles(), 0);
    // The only entry has to serve both columns; its digit 7 has no smoke block, hence the first
    // block's prefix below.
    m_Pool.Add(AddDummy("Dummy_crack07", 70));
    m_pColumns->Update(0.1f);
    EXPECT_FALSE(m_pColumns->GetColumn(0).m_bFirstPeriod);
    EXPECT_EQ(m_pSmoke1->GetEmitterMatrix()._41, 70.0f);
    EXPECT_EQ(m_Prefix2, "Particles.Sparkle1.");
    EXPECT_GT(m_pSmoke2->GetMaxParticles(), 0);
}

TEST_F(SmokeColumnsTest, ColumnsTakeTurnsAndGrowByLivingLonger)
{
    for (int i = 1; i <= 5; ++i)
        AddDummy("Dummy_smoke0" + std::to_string(i), 10.0f * i);
    bool sawOpening = false;
    // 20000 passes of 0.1 s make 2000 s, enough for many periods of each column.
    for (int pass = 0; pass < 20000; ++pass)
    {
        m_pColumns->Update(0.1f);
        m_pSmoke1->Update(0.1f);
        m_pSmoke2->Update(0.1f);
        const CSmokeColumns::Column& c1 = m_pColumns->GetColumn(0);
        const CSmokeColumns::Column& c2 = m_pColumns->GetColumn(1);
        ASSERT_FALSE(c1.m_bClosing && c2.m_bClosing) << pass;
        // With a change time of 10 s, a column 4 s into its opening has particles living 2.5 * 4 /
        // 10 = 1 s.
        if (c1.m_bOpening && !c1.m_bClosing && c1.m_fTime > 0.0f)
        {
            // Linear ramp (factor 1) of the shipped lifetime 2.5 s.
            EXPECT_NEAR(m_pSmoke1->GetLiveTime(), 2.5f * c1.m_fTime / c1.m_fChangeTime, 1e-3f);
            sawOpening = true;
        }
        ASSERT_LE(m_pSmoke1->GetParticleCount(), static_cast<size_t>(m_pSmoke1->GetMaxParticles()));
    }
    // Without this, the ramp check above could pass by never having run.
    EXPECT_TRUE(sawOpening);
    // After an hour of smoke each column has stood at several places.
    EXPECT_GT(m_Pool.GetUseCounts()[0] + m_Pool.GetUseCounts()[4], 2);
}
} // namespace
