// Sparks and smoke on the real device: the simulation in steps of at most a
// tenth of a second, emission bounded by the capacity, capacities that 16-bit
// indices reach, quads that shrink to nothing instead of turning inside out,
// one draw per system, and the pictures they leave (read back).
#include "HearthTestSupport.h"
#include "ParticleSystem.h"
#include "Smoke.h"

#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <type_traits>

using namespace HearthTesting;

namespace
{
D3DXMATRIX Identity()
{
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

static_assert(std::has_virtual_destructor<ParticleSystem>::value,
              "smoke is deleted through the particle system it is");

class ParticleSystemTest : public CHearthDeviceTest
{
protected:
    void SetUp() override
    {
        CHearthDeviceTest::SetUp();
        std::srand(99);
    }
    // Sparks that live long, born at the origin without noise or turning.
    std::unique_ptr<ParticleSystem> MakeSparks(float rate = 10.0f, float live = 100.0f)
    {
        auto p = std::make_unique<ParticleSystem>(Recording(), "Fireparticle.png", rate, Identity(),
                                                  Translation(0, 0, 0), Translation(0, 0, 0), live, 0.0f, 0.0f);
        p->m_AngleRange = 0;
        return p;
    }
};

TEST_F(ParticleSystemTest, ALongFrameRunsInStepsOfATenthOfASecond)
{
    // Semi-implicit steps of 0.1, 0.1, 0.1, 0.05 put a falling particle at
    // 0.0775 g; one step of 0.35 s would put it at 0.1225 g.
    auto sparks = MakeSparks();
    sparks->SetEmissionEnabled(false);
    sparks->SetGravity(0, 0, -100);
    sparks->SetPendingParticles(1);
    sparks->Update(0.35f);
    ASSERT_EQ(sparks->GetParticleCount(), 1u);
    const Particle& p = sparks->GetParticles().front();
    EXPECT_NEAR(p.m_fAge, 0.35f, 1e-5f);
    EXPECT_NEAR(p.m_Velocity.z, -35.0f, 1e-3f);
    EXPECT_NEAR(p.m_Position.z, -7.75f, 1e-3f);

    // Exactly one tenth is one step; no time or a clock that went back is
    // nothing at all.
    auto one = MakeSparks();
    one->SetEmissionEnabled(false);
    one->SetGravity(0, 0, -100);
    one->SetPendingParticles(1);
    one->Update(0.1f);
    EXPECT_NEAR(one->GetParticles().front().m_Position.z, -1.0f, 1e-4f);
    one->Update(0.0f);
    one->Update(-1.0f);
    EXPECT_NEAR(one->GetParticles().front().m_fAge, 0.1f, 1e-6f);
}

TEST_F(ParticleSystemTest, EmissionTruncatesPerStepAndIsBoundedByTheCapacity)
{
    // Fifteen a second in steps of 0.1 s: trunc(1.5) = 1 per step.
    auto sparks = MakeSparks(15.0f, 100.0f);
    for (int i = 0; i < 10; ++i)
        sparks->Update(0.1f);
    EXPECT_EQ(sparks->GetParticleCount(), 10u);

    // A full list keeps the emission time growing; the first step with free
    // slots fills them at once.
    auto full = MakeSparks(3.0f, 1.0f); // capacity 3
    ASSERT_EQ(full->GetMaxParticles(), 3);
    full->SetTimes(100.0f, 0.0f, 0.0f);
    full->Update(2.0f);
    EXPECT_EQ(full->GetParticleCount(), 3u);
    full->Update(5.0f);
    EXPECT_EQ(full->GetParticleCount(), 3u);
    full->SetMaxParticles(8);
    full->Update(0.01f);
    EXPECT_EQ(full->GetParticleCount(), 8u);
}

TEST_F(ParticleSystemTest, PendingParticlesComeWithEmissionOffAndSurviveAReset)
{
    auto sparks = MakeSparks(10.0f, 1.0f); // capacity 10
    sparks->SetEmissionEnabled(false);
    sparks->Update(1.0f);
    EXPECT_EQ(sparks->GetParticleCount(), 0u);
    sparks->SetPendingParticles(4);
    sparks->Reset();
    EXPECT_EQ(sparks->GetPendingParticles(), 4);
    sparks->Update(0.05f);
    EXPECT_EQ(sparks->GetParticleCount(), 4u);
    // Born and moved in the same step.
    EXPECT_NEAR(sparks->GetParticles().front().m_fAge, 0.05f, 1e-6f);
    sparks->Reset();
    EXPECT_EQ(sparks->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, AParticlePastItsLifetimeIsDrawnOnceMoreAsNothingThenDropped)
{
    auto sparks = MakeSparks(10.0f, 1.0f);
    sparks->SetEmissionEnabled(false);
    sparks->SetTimes(0.15f, 0.0f, 0.0f);
    sparks->SetReduceInTime(true);
    sparks->SetParticleSize(20);
    sparks->SetPendingParticles(1);
    sparks->Update(0.1f);
    sparks->Update(0.1f); // age 0.2 > 0.15, still in the list
    ASSERT_EQ(sparks->GetParticleCount(), 1u);
    LookAtOrigin();
    BeginPicture(0);
    sparks->Render();
    EndPicture();
    // Every corner sits on the centre: no mirrored quad.
    for (int k = 0; k < 4; ++k)
    {
        const D3DXVECTOR3& v = sparks->GetVertices()[k].m_Position;
        EXPECT_NEAR(v.x, 0.0f, 1e-5f);
        EXPECT_NEAR(v.z, 0.0f, 1e-5f);
    }
    sparks->Update(0.1f);
    EXPECT_EQ(sparks->GetParticleCount(), 0u);
}

TEST_F(ParticleSystemTest, CapacityOnlyGrowsAndStaysWithinSixteenBitIndices)
{
    auto sparks = MakeSparks(10.0f, 2.0f);
    EXPECT_EQ(sparks->GetMaxParticles(), 20);
    sparks->SetMaxParticles(5);
    EXPECT_EQ(sparks->GetMaxParticles(), 20);
    sparks->SetMaxParticles(30);
    ASSERT_EQ(sparks->GetIndices().size(), 180u);
    const WORD expected[6] = {116, 117, 118, 119, 118, 117};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(sparks->GetIndices()[174 + i], expected[i]);
    EXPECT_EQ(sparks->GetVertices().size(), 120u);

    LogCapture log;
    sparks->SetMaxParticles(1000000);
    EXPECT_EQ(sparks->GetMaxParticles(), static_cast<int>(ParticleSystem::MaxCapacity));
    EXPECT_TRUE(log.Contains("WARNING"));
    EXPECT_EQ(sparks->GetIndices().back(), 65535 - 2);

    // Capacities from tuning products: negative, huge, ordinary.
    EXPECT_EQ(ParticleSystem::CapacityFor(-3.0f, 2.0f), 0u);
    EXPECT_GT(ParticleSystem::CapacityFor(1e30f, 1e30f), ParticleSystem::MaxCapacity);
    EXPECT_EQ(ParticleSystem::CapacityFor(7.0f, 2.5f), 17u);
    auto huge = MakeSparks(1e9f, 1e9f);
    EXPECT_EQ(huge->GetMaxParticles(), static_cast<int>(ParticleSystem::MaxCapacity));
}

TEST_F(ParticleSystemTest, SparksDrawInOneCallAsBrightWarmPoints)
{
    auto sparks = MakeSparks(100.0f, 100.0f);
    ASSERT_NE(sparks->GetTexture(), nullptr);
    sparks->SetParticleSize(40);
    sparks->Update(0.1f);
    ASSERT_EQ(sparks->GetParticleCount(), 10u);
    LookAtOrigin();
    m_pDevice->ClearCalls();
    BeginPicture(0);
    sparks->Render();
    const std::vector<D3DCOLOR> picture = EndPicture();
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitiveUP"), 1u);
    EXPECT_EQ(m_pManager->GetLevel(), 0);

    // Ten sparks on one spot add up to a white-hot core in an orange glow,
    // and nothing reaches the corners.
    const D3DCOLOR centre = At(picture, 32, 32);
    EXPECT_GT(Red(centre), 220);
    EXPECT_GE(Red(centre), Green(centre));
    EXPECT_GE(Green(centre), Blue(centre));
    const D3DCOLOR glow = At(picture, 32 + 6, 32);
    EXPECT_GT(Red(glow), 60);
    EXPECT_GT(Red(glow), Blue(glow) + 30);
    for (int c : {0, 63})
        EXPECT_EQ(At(picture, c, c), 0u);

    // A system without particles draws nothing.
    auto none = MakeSparks();
    m_pDevice->ClearCalls();
    BeginPicture(0);
    none->Render();
    EndPicture();
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitiveUP"), 0u);
}

TEST_F(ParticleSystemTest, AMissingTextureIsLoggedAndTheSystemStillRuns)
{
    LogCapture log;
    ParticleSystem sparks(Recording(), "NoSuchSprite.png", 10.0f, Identity(), Identity(), Identity(), 1.0f, 0.0f,
                          0.0f);
    EXPECT_EQ(sparks.GetTexture(), nullptr);
    EXPECT_TRUE(log.Contains("NoSuchSprite.png"));
    sparks.Update(0.5f);
    EXPECT_GT(sparks.GetParticleCount(), 0u);
}

class SmokeTest : public ParticleSystemTest
{
protected:
    std::unique_ptr<Smoke> MakeSmoke()
    {
        auto p = std::make_unique<Smoke>(Recording(), 0.0f, Identity(), Identity(), Identity(), 10.0f, 0.0f, 2.0f);
        p->m_AngleRange = 0;
        p->SetMaxParticles(10);
        p->SetEmissionEnabled(false);
        p->SetParticleSize(40);
        return p;
    }
    static int Alpha(const SmokeVertex& v) { return static_cast<int>(v.m_Diffuse >> 24); }
};

TEST_F(SmokeTest, ColoursRoundToBytes)
{
    struct Case
    {
        float value;
        BYTE expected;
    };
    for (const Case& c : {Case{1.0f, 255}, Case{0.5f, 128}, Case{0.0f, 0}, Case{-0.1f, 0}, Case{1.2f, 255}})
        EXPECT_EQ(Smoke::ColorByte(c.value), c.expected) << c.value;
}

TEST_F(SmokeTest, SmokeFadesOutOverItsHideTimeAndIsGoneAfterItsLifetime)
{
    auto smoke = MakeSmoke();
    EXPECT_EQ(smoke->GetSmokeVertices().size(), 40u);
    smoke->SetReduceInTime(true);
    smoke->SetPendingParticles(1);
    smoke->Update(0.1f);
    LookAtOrigin();
    struct Case
    {
        float advance; // seconds, so that the ages are 0.1, 9.0, 9.95, 10.05
        int alpha;
    };
    // Lifetime 10, hide time 2: full until 8, half at 9, none past 10 (drawn
    // once more before the next step drops it).
    for (const Case& c : {Case{0.0f, 255}, Case{8.9f, 128}, Case{0.95f, 6}, Case{0.1f, 0}})
    {
        smoke->Update(c.advance);
        ASSERT_EQ(smoke->GetParticleCount(), 1u);
        BeginPicture(0);
        smoke->RenderModulate();
        EndPicture();
        EXPECT_NEAR(Alpha(smoke->GetSmokeVertices()[0]), c.alpha, 1) << smoke->GetParticles().front().m_fAge;
    }
    smoke->Update(0.1f);
    EXPECT_EQ(smoke->GetParticleCount(), 0u);
}

TEST_F(SmokeTest, ModulateIgnoresThePerlinDriftThatTheAdditiveLookAdds)
{
    auto smoke = MakeSmoke();
    smoke->SetPerlinNoise(30.0f, 0.0f, 30.0f, 0.01f, 0.0f, 0.01f);
    smoke->SetPendingParticles(1);
    smoke->Update(0.7f);
    const D3DXVECTOR3 offset = smoke->GetParticles().front().m_PerlinOffset;
    ASSERT_GT(std::fabs(offset.x) + std::fabs(offset.z), 0.01f);
    LookAtOrigin();
    auto centre = [&]() {
        D3DXVECTOR3 sum(0, 0, 0);
        for (int k = 0; k < 4; ++k)
            sum += smoke->GetSmokeVertices()[k].m_Position;
        return sum * 0.25f;
    };
    const D3DXVECTOR3 position = smoke->GetParticles().front().m_Position;
    BeginPicture(0);
    smoke->RenderModulate();
    EXPECT_NEAR(centre().x, position.x, 1e-3f);
    smoke->Render();
    EXPECT_NEAR(centre().x, position.x + offset.x, 1e-3f);
    EXPECT_NEAR(centre().z, position.z + offset.z, 1e-3f);
    EndPicture();
}

TEST_F(SmokeTest, SmokeBlendsGreyOverTheSceneInOneDraw)
{
    auto smoke = MakeSmoke();
    ASSERT_NE(smoke->GetTexture(), nullptr);
    smoke->SetPendingParticles(3);
    smoke->Update(0.1f);
    LookAtOrigin();
    const D3DCOLOR background = D3DCOLOR_XRGB(20, 20, 20);
    m_pDevice->ClearCalls();
    BeginPicture(background);
    smoke->RenderModulate();
    const std::vector<D3DCOLOR> picture = EndPicture();
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitiveUP"), 1u);
    EXPECT_EQ(m_pManager->GetLevel(), 0);
    // Lighter than the dark wall behind it, translucent (far from the puff's
    // own grey), and grey rather than coloured.
    const D3DCOLOR centre = At(picture, 32, 32);
    EXPECT_GT(Red(centre), 40);
    EXPECT_LT(Red(centre), 150);
    EXPECT_LE(std::abs(Red(centre) - Green(centre)), 12);
    EXPECT_LE(std::abs(Green(centre) - Blue(centre)), 12);
    EXPECT_EQ(At(picture, 0, 0), background & 0x00FFFFFF);
}
} // namespace
