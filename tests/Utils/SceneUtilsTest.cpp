// The scene utility routines: the breadth-first subtree, the blank material,
// and a texture placed by tuning values on the real device.
#include "Engine/DeviceStateManager.h"
#include "Engine/Material.h"
#include "Engine/SceneObject.h"
#include "Engine/SceneUtils.h"
#include "Engine/TuningControl.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{
TEST(SceneUtils, CollectsTheSubtreeLevelByLevel)
{
    Object root("root"), a("a"), b("b"), a1("a1"), a2("a2"), b1("b1"), a1x("a1x");
    root.AddChild(&a);
    root.AddChild(&b);
    a.AddChild(&a1);
    a.AddChild(&a2);
    b.AddChild(&b1);
    a1.AddChild(&a1x);
    std::vector<Object*> tree;
    EXPECT_EQ(CollectObjectTree(&root, &tree), 7u);
    std::vector<std::string> names;
    for (Object* p : tree)
        names.push_back(p->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"root", "a", "b", "a1", "a2", "b1", "a1x"}));

    std::vector<Object*> single;
    EXPECT_EQ(CollectObjectTree(&a1x, &single), 1u);
    EXPECT_EQ(single.front(), &a1x);
}

TEST(SceneUtils, BlankMaterialHasNoColourAtAll)
{
    const Material plain;
    EXPECT_EQ(plain.GetD3DMaterial().Diffuse.r, 1.0f);
    EXPECT_EQ(plain.GetD3DMaterial().Ambient.a, 1.0f);
    EXPECT_EQ(plain.GetD3DMaterial().Specular.r, 0.0f);
    EXPECT_TRUE(plain.IsTwoSided());
    EXPECT_TRUE(plain.GetName().empty());

    std::unique_ptr<Material> pBlank(CreateBlankMaterial());
    const D3DMATERIAL9 zero = {};
    EXPECT_EQ(std::memcmp(&pBlank->GetD3DMaterial(), &zero, sizeof(zero)), 0);
    EXPECT_TRUE(pBlank->IsTwoSided());
}

TEST(SceneUtils, TuningTextureAppearsWhereTheValuesSay)
{
    TestHarness::CTestDevice device;
    ASSERT_TRUE(device.Create(512, 320));
    GraphicsTest::FreshStateManager(device.Device());
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(device.Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr),
              D3D_OK);
    D3DLOCKED_RECT lr;
    ASSERT_EQ(pTexture->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = 0xFFFF0000;
    pTexture->UnlockRect(0);

    TuningControl tuning;
    auto drawn = [&](const char* pszPrefix) {
        device.Device()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        device.Device()->BeginScene();
        DrawTuningTexture(pTexture, &tuning, pszPrefix);
        device.Device()->EndScene();
        return device.ReadBackBuffer();
    };
    auto red = [](const std::vector<D3DCOLOR>& pixels, UINT x, UINT y) {
        return (pixels[y * 512 + x] & 0xFFFFFF) == 0xFF0000;
    };

    // Off until Enable is set; only Enable exists then.
    std::vector<D3DCOLOR> pixels = drawn("Debug.Texture");
    EXPECT_FALSE(red(pixels, 300, 100));
    EXPECT_TRUE(tuning.HasParameter("Debug.Texture.Enable"));
    EXPECT_FALSE(tuning.HasParameter("Debug.Texture.X"));

    tuning.GetValue("Debug.Texture.Enable") = 1;
    pixels = drawn("Debug.Texture.");
    EXPECT_EQ(tuning.GetValue("Debug.Texture.Width"), 300.0f);
    EXPECT_EQ(tuning.GetValue("Debug.Texture.Alpha"), 255.0f);
    EXPECT_TRUE(red(pixels, 200, 10));
    EXPECT_TRUE(red(pixels, 499, 309));
    EXPECT_FALSE(red(pixels, 199, 100));
    EXPECT_FALSE(red(pixels, 300, 9));
    EXPECT_FALSE(red(pixels, 500, 100));
    EXPECT_FALSE(red(pixels, 300, 310));

    tuning.GetValue("Debug.Texture.X") = 10;
    tuning.GetValue("Debug.Texture.Width") = 20;
    pixels = drawn("Debug.Texture");
    EXPECT_TRUE(red(pixels, 29, 100));
    EXPECT_FALSE(red(pixels, 30, 100));

    pTexture->Release();
    CDeviceStateManager::SetInstance(nullptr);
}
} // namespace
