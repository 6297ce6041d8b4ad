// The lava glow with the shipped control file on the real device: each lava
// map's own scrolling and noise, the image mixed with itself into the small
// target that every lava map then shows (also after a device reset), and a
// target that cannot be made, at first or again after a reset, leaving the
// lava its own textures.
#include "HearthTestSupport.h"
#include "LavaGlow.h"

#include "Engine/Material.h"
#include "Engine/RenderToTexture.h"
#include "Engine/TexMap.h"
#include "Engine/TextureMixer.h"
#include "Engine/TuningControl.h"
#include "Harness/GraphicsTestUtil.h"
#include "Scene/Objects/MeshTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace HearthTesting;

namespace
{
const D3DCOLOR kLavaTexel = D3DCOLOR_ARGB(255, 160, 96, 48);

class LavaGlowTest : public CHearthDeviceTest
{
protected:
    void SetUp() override
    {
        CHearthDeviceTest::SetUp();
        ASSERT_TRUE(m_Tuning.LoadControlFile());
        m_pLava = GraphicsTest::MakeSolidTexture(Device(), kLavaTexel);
        ASSERT_NE(m_pLava, nullptr);
        // Every lava material but the third.
        for (const char* pszName : {"Log_lava 01", "Log_lava 02", "Log_lava 04", "Carbons_lava 01"})
        {
            Material* pMaterial = new Material;
            pMaterial->SetName(pszName);
            pMaterial->GetMap(MapId::Diffuse)->AddTexture(m_pLava);
            m_Scene.AddMaterial(pszName, pMaterial);
        }
    }
    void TearDown() override
    {
        delete m_pMixer;
        m_pMixer = nullptr;
        m_Target.ReleaseResources();
        m_Scene.m_Owned.clear();
        m_pLava->Release();
        CHearthDeviceTest::TearDown();
    }
    Map* LavaMap(const char* pszName) { return m_Scene.GetMaterial(pszName)->GetMap(MapId::Diffuse); }

    TuningControl m_Tuning;
    MeshTesting::CFakeScene m_Scene;
    IDirect3DTexture9* m_pLava = nullptr;
    TextureMixer* m_pMixer = nullptr;
    CRenderToTexture m_Target;
    std::vector<Map*> m_Maps;
    CLavaGlow m_Glow{m_pMixer, m_Target, m_Maps};
};

TEST_F(LavaGlowTest, EachLavaMapScrollsAndWobblesAtItsOwnRates)
{
    m_Glow.SetupMapAnimation(m_Scene, m_Tuning);
    struct Case
    {
        const char* material;
        float scrollU, scrollV, ampX, ampY, freqX, freqY;
    };
    for (const Case& c : {Case{"Log_lava 01", 0.03f, 0.05f, 0.15f, 0.12f, 0.15f, 0.13f},
                          Case{"Log_lava 02", 0.02f, 0.06f, 0, 0, 0, 0},
                          Case{"Log_lava 04", 0, 0.05f, 0.21f, 0.23f, 0.21f, 0.22f},
                          Case{"Carbons_lava 01", 0, 0, 0, 0, 0, 0}})
    {
        Map* pMap = LavaMap(c.material);
        const MapAnimation animation = pMap->GetTransformAnimation();
        EXPECT_NEAR(animation.m_fScrollU, c.scrollU, 1e-6f) << c.material;
        EXPECT_NEAR(animation.m_fScrollV, c.scrollV, 1e-6f) << c.material;
        EXPECT_EQ(animation.m_fScaleU, 1.0f);
        ASSERT_TRUE(pMap->HasTransformParams()) << c.material;
        const MapNoiseAnimation& noise = pMap->GetTransformParams();
        EXPECT_NEAR(noise.m_fAmplitudeX, c.ampX, 1e-6f) << c.material;
        EXPECT_NEAR(noise.m_fAmplitudeY, c.ampY, 1e-6f) << c.material;
        EXPECT_NEAR(noise.m_fFrequencyX, c.freqX, 1e-6f) << c.material;
        EXPECT_NEAR(noise.m_fFrequencyY, c.freqY, 1e-6f) << c.material;
    }
    // Each map drew its own noise phases.
    EXPECT_NE(LavaMap("Log_lava 01")->GetTransformParams().m_Offsets[0],
              LavaMap("Log_lava 02")->GetTransformParams().m_Offsets[0]);
}

TEST_F(LavaGlowTest, TheLavaImageMixedWithItselfBecomesEveryLavaMapsTexture)
{
    ASSERT_TRUE(m_Glow.SetupMixer(Recording(), m_Scene, m_Tuning));
    ASSERT_NE(m_pMixer, nullptr);
    ASSERT_EQ(m_Maps.size(), 4u);
    IDirect3DTexture9* pTarget = m_Target.GetTexture();
    for (Map* pMap : m_Maps)
    {
        ASSERT_EQ(pMap->GetFrameCount(), 1u);
        EXPECT_EQ(pMap->GetTextureArray()[0], pTarget);
    }
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    m_Glow.Render(Recording());
    Device()->EndScene();
    // Colour = lava x lava x 2 (a plain texel keeps its colour however the
    // layers scroll).
    IDirect3DSurface9* pSurface = nullptr;
    ASSERT_EQ(pTarget->GetSurfaceLevel(0, &pSurface), D3D_OK);
    const std::vector<D3DCOLOR> texels = s_pReal->ReadSurface(pSurface);
    pSurface->Release();
    ASSERT_EQ(texels.size(), 128u * 128u);
    auto mixed = [](int c) { return std::min(255, 2 * c * c / 255); };
    const D3DCOLOR t = texels[64 * 128 + 64];
    EXPECT_NEAR(Red(t), mixed(160), 6);
    EXPECT_NEAR(Green(t), mixed(96), 6);
    EXPECT_NEAR(Blue(t), mixed(48), 6);

    // A device reset takes the target's texture; the next frame makes it
    // again and the maps show the new one.
    m_Target.OnLostDevice();
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    m_Glow.Render(Recording());
    Device()->EndScene();
    ASSERT_NE(m_Target.GetTexture(), nullptr);
    for (Map* pMap : m_Maps)
        EXPECT_EQ(pMap->GetTextureArray()[0], m_Target.GetTexture());
}

TEST_F(LavaGlowTest, WhileTheTargetCannotBeMadeAgainTheMapsShowTheirOwnTextures)
{
    ASSERT_TRUE(m_Glow.SetupMixer(Recording(), m_Scene, m_Tuning));
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    m_Glow.Render(Recording());
    Device()->EndScene();

    // A reset released the target's texture and the device cannot make it
    // again: no map may keep the released one.
    m_Target.OnLostDevice();
    m_pDevice->Script("CreateTexture", E_OUTOFMEMORY, -1);
    m_Glow.Render(Recording());
    m_pDevice->ClearScripts();
    for (Map* pMap : m_Maps)
    {
        ASSERT_EQ(pMap->GetFrameCount(), 1u);
        EXPECT_EQ(pMap->GetTextureArray()[0], m_pLava);
    }

    // The first frame that can make it shows the mixed texture again.
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    m_Glow.Render(Recording());
    Device()->EndScene();
    ASSERT_NE(m_Target.GetTexture(), nullptr);
    for (Map* pMap : m_Maps)
    {
        ASSERT_EQ(pMap->GetFrameCount(), 1u);
        EXPECT_EQ(pMap->GetTextureArray()[0], m_Target.GetTexture());
    }
}

TEST_F(LavaGlowTest, WithoutItsTargetTheLavaKeepsItsOwnTextures)
{
    m_pDevice->Script("CreateTexture", E_OUTOFMEMORY, -1);
    EXPECT_FALSE(m_Glow.SetupMixer(Recording(), m_Scene, m_Tuning));
    m_pDevice->ClearScripts();
    EXPECT_EQ(m_pMixer, nullptr);
    EXPECT_EQ(LavaMap("Log_lava 01")->GetTextureArray()[0], m_pLava);
    m_pDevice->ClearCalls();
    m_Glow.Render(Recording());
    m_Glow.DrawDebug(Recording(), m_Tuning);
    EXPECT_TRUE(m_pDevice->Calls().empty());
}

TEST_F(LavaGlowTest, TheMixedTextureShowsOnScreenOnlyWhenAskedFor)
{
    ASSERT_TRUE(m_Glow.SetupMixer(Recording(), m_Scene, m_Tuning));
    auto draws = [&]() {
        return m_pDevice->CountCalls("DrawPrimitiveUP") + m_pDevice->CountCalls("DrawIndexedPrimitiveUP") +
               m_pDevice->CountCalls("DrawPrimitive") + m_pDevice->CountCalls("DrawIndexedPrimitive");
    };
    ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    m_pDevice->ClearCalls();
    m_Glow.DrawDebug(Recording(), m_Tuning);
    EXPECT_EQ(draws(), 0u);
    m_Tuning.GetValue("Lava.MixerShowMixedTexture") = 1.0f;
    m_Glow.DrawDebug(Recording(), m_Tuning);
    EXPECT_GT(draws(), 0u);
    Device()->EndScene();
}
} // namespace
