// Every material of the packs the renderer ships, built as the scene loader
// builds it: its textures come from the pack's images through one texture
// cache per pack, it finds its effect in the renderer's effect library, binds
// its map and engine variables and draws on the real device.
#include "Engine/DeviceStateManager.h"
#include "Engine/Material.h"
#include "Engine/ScenePack.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/Storage.h"
#include "Engine/TextureLoading.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
const D3DCOLOR kBackground = 0x00FF00FF;

class ShippedMaterialsTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void TearDown() override
    {
        ReleaseNormalizationCubeMap();
        ReleaseTextureLoaderResources();
        CSuiteDeviceTest::TearDown();
    }

    // Pass by pass over the whole target, as a mesh draws; true when some
    // pixel is no longer the background.
    bool DrawsSomething(Material& material)
    {
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR colour;
            float u0, v0, u1, v1;
        };
        const float side = static_cast<float>(Width);
        const Vertex quad[4] = {{0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0, 0},
                                {side, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0, 1, 0},
                                {0, side, 0.5f, 1, 0xFFFFFFFF, 0, 1, 0, 1},
                                {side, side, 0.5f, 1, 0xFFFFFFFF, 1, 1, 1, 1}};
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
        m_pDevice->BeginScene();
        m_pManager->PushStates();
        m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
        m_pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        bool bApplied = true;
        for (int pass = 0; pass < material.GetPassCount(); ++pass)
        {
            bApplied = material.Apply(m_pDevice.get(), pass) == S_OK && bApplied;
            CDeviceStateManager::GetInstance()->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2);
            CDeviceStateManager::GetInstance()->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        }
        m_pManager->PopStates();
        m_pDevice->EndScene();
        if (!bApplied)
            return false;
        for (D3DCOLOR pixel : Screen())
            if (pixel != kBackground)
                return true;
        return false;
    }
};

TEST_F(ShippedMaterialsTest, EveryMaterialFindsItsEffectBindsItsVariablesAndDraws)
{
    LogCapture log;
    size_t nMaterials = 0;
    for (const char* pszPack : {"TORVELLA_MAIN.SSS", "TORVELLA_PARTS01.SSS", "TORVELLA_PARTS02.SSS",
                                "TORVELLA_PARTS03.SSS"})
    {
        bool bParsed = false;
        std::unique_ptr<ScenePack::Scene> pPack =
            LoadScenePack(Storage::CMainStorage::GetInstance(), pszPack, &bParsed);
        ASSERT_TRUE(pPack && bParsed) << pszPack;
        TextureImageMap images;
        for (const ScenePack::TextureImage& image : pPack->textureimage())
            images[image.name()] = &image;
        CSceneTextureCache cache(m_pDevice.get());
        for (const ScenePack::Material& record : pPack->material())
        {
            SCOPED_TRACE(std::string(pszPack) + " " + record.name());
            Material material(record, images, &cache);
            // Every map record found its images.
            EXPECT_EQ(static_cast<int>(__builtin_popcount(material.GetPresentMapsMask())), record.texturemap_size());
            Technique* pTechnique = material.GetTechnique();
            ASSERT_NE(pTechnique, nullptr);
            ASSERT_TRUE(DrawsSomething(material));

            // The maps' textures and the engine's values reached the technique.
            const Technique::VariableTable& variables = pTechnique->GetVariables();
            for (int slot = 0; slot < MaterialEffect::SlotCount; ++slot)
            {
                if (!material.IsMapPresent(slot))
                    continue;
                const MaterialEffect::MapSlot& mapSlot = material.GetEffect().GetSlot(slot);
                auto texture = variables.find(mapSlot.name);
                ASSERT_NE(texture, variables.end()) << mapSlot.name;
                EXPECT_NE(texture->second.variable->GetTexture(), nullptr) << mapSlot.name;
                EXPECT_EQ(texture->second.variable->GetTexture(), mapSlot.pMap->GetTexture()) << mapSlot.name;
            }
            auto factor = variables.find("TextureFactor");
            if (factor != variables.end())
            {
                EXPECT_EQ(factor->second.variable->GetDWORD(), 0xFF000000u);
            }
            ++nMaterials;
        }
        EXPECT_GT(cache.GetCachedTextureCount(), 0u);
    }
    EXPECT_GT(nMaterials, 0u);
    // Nothing was missing, refused or unmatched on the way.
    EXPECT_EQ(log.Text(), "");
}
} // namespace
