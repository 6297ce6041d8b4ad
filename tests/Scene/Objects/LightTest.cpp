// Lights built from pack records, following their nodes, and the light
// manager's slot table on the real device: eight slots in list order, no
// slot for the lights beyond, slots switched off again when lights go.
#include "SceneTestSupport.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Light.h"
#include "Harness/DeviceFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace SceneTesting;

namespace
{
ScenePack::Light MakeLightRecord(const std::string& name, ScenePack::Light::Type type)
{
    ScenePack::Light record;
    *record.mutable_object() = MakeObjectRecord(name, {{0, Translation(1, 2, 3)}});
    record.set_type(type);
    auto setColour = [](ScenePack::Color* pColour, float r, float g, float b, float a) {
        pColour->set_r(r);
        pColour->set_g(g);
        pColour->set_b(b);
        pColour->set_a(a);
    };
    setColour(record.mutable_diffuse(), 1.0f, 0.5f, 0.25f, 0.75f);
    setColour(record.mutable_specular(), 0.1f, 0.2f, 0.3f, 0.4f);
    setColour(record.mutable_ambient(), 0.0f, 0.0f, 0.1f, 1.0f);
    record.set_range(250.0f);
    record.set_falloff(1.5f);
    record.set_attenconst(1.0f);
    record.set_attenlinear(0.01f);
    record.set_attenquad(0.001f);
    record.set_theta(0.4f);
    record.set_phi(0.8f);
    record.add_excludedobject("Log01");
    record.add_excludedobject("Grate");
    return record;
}

TEST(LightRecord, KindsTakeWhatTheyUse)
{
    struct Case
    {
        ScenePack::Light::Type type;
        D3DLIGHTTYPE d3dType;
        float range, falloff, theta, phi, attenuation1, cullingRange;
    };
    const Case kCases[] = {
        {ScenePack::Light::POINT, D3DLIGHT_POINT, 250.0f, 0.0f, 0.0f, 0.0f, 0.01f, 250.0f},
        {ScenePack::Light::SPOT, D3DLIGHT_SPOT, 250.0f, 1.5f, 0.4f, 0.8f, 0.01f, 250.0f},
        {ScenePack::Light::DIRECTIONAL, D3DLIGHT_DIRECTIONAL, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.d3dType);
        Light light(MakeLightRecord("Lamp", c.type));
        const D3DLIGHT9& d3d = light.GetD3DLight();
        EXPECT_EQ(light.GetType(), ObjectType::Light);
        EXPECT_EQ(light.GetName(), "Lamp");
        EXPECT_EQ(d3d.Type, c.d3dType);
        EXPECT_FLOAT_EQ(d3d.Range, c.range);
        EXPECT_FLOAT_EQ(d3d.Falloff, c.falloff);
        EXPECT_FLOAT_EQ(d3d.Theta, c.theta);
        EXPECT_FLOAT_EQ(d3d.Phi, c.phi);
        EXPECT_FLOAT_EQ(d3d.Attenuation1, c.attenuation1);
        EXPECT_FLOAT_EQ(light.GetCullingRange(), c.cullingRange);
        EXPECT_FLOAT_EQ(d3d.Diffuse.a, 0.75f);
        EXPECT_FLOAT_EQ(d3d.Specular.b, 0.3f);
        EXPECT_FLOAT_EQ(d3d.Ambient.b, 0.1f);
        EXPECT_FALSE(light.IsEnabled());
        EXPECT_EQ(light.GetSlot(), 0);
    }

    Light light(MakeLightRecord("Lamp", ScenePack::Light::POINT));
    EXPECT_TRUE(light.IsObjectExcluded("Log01"));
    EXPECT_TRUE(light.IsObjectExcluded("Grate"));
    EXPECT_FALSE(light.IsObjectExcluded("log01"));
    EXPECT_FALSE(light.IsObjectExcluded("Log011"));
    EXPECT_FALSE(light.IsObjectExcluded("Log0"));

    light.SetRange(10.0f);
    EXPECT_FLOAT_EQ(light.GetCullingRange(), 250.0f);
    light.SetCullingRange(20.0f);
    EXPECT_FLOAT_EQ(light.GetD3DLight().Range, 10.0f);
    light.SetDiffuse(0.5f, 0.6f, 0.7f);
    EXPECT_FLOAT_EQ(light.GetD3DLight().Diffuse.a, 1.0f);
    light.SetAttenuation(2.0f, 3.0f, 4.0f);
    EXPECT_FLOAT_EQ(light.GetD3DLight().Attenuation2, 4.0f);
}

TEST(LightRecord, EnabledLightsFollowTheirNode)
{
    Object root("Root");
    Light light(MakeLightRecord("Lamp", ScenePack::Light::SPOT));
    root.AddChild(&light);
    root.SetWorldMatrix(Translation(10, 0, 0));

    // Disabled lights are not updated at all.
    root.UpdateHierarchy();
    ExpectMatrixNear(light.GetWorldMatrix(), Translation(0, 0, 0));

    light.Enable();
    D3DXMATRIX turn;
    D3DXMatrixRotationX(&turn, D3DX_PI / 2); // the node's z axis turns to -y
    light.SetLocalMatrix(turn * Translation(1, 2, 3));
    root.UpdateHierarchy();
    const D3DLIGHT9& d3d = light.GetD3DLight();
    ExpectVectorNear(D3DXVECTOR3(d3d.Position.x, d3d.Position.y, d3d.Position.z), D3DXVECTOR3(11, 2, 3));
    D3DXVECTOR3 direction;
    light.GetDirection(&direction);
    ExpectVectorNear(direction, D3DXVECTOR3(0, 1, 0));
}

typedef GraphicsTest::TResetDeviceFixture<64> LightManagerTest;

// Lights at x = 0, 1, 2..., all enabled, under a root, updated once.
struct LightSet
{
    explicit LightSet(int nCount)
    {
        for (int i = 0; i < nCount; ++i)
        {
            lights.push_back(std::make_unique<Light>(MakeLightRecord("Lamp" + std::to_string(i),
                                                                     ScenePack::Light::POINT)));
            Light* pLight = lights.back().get();
            pLight->SetLocalMatrix(Translation(static_cast<float>(i), 0, 0));
            pLight->Enable();
            root.AddChild(pLight);
            manager.AddLight(pLight);
        }
        manager.RenumberSlots();
        root.UpdateHierarchy();
    }

    Object root{"Root"};
    std::vector<std::unique_ptr<Light>> lights;
    CLightManager manager;
};

bool IsOnDevice(IDirect3DDevice9* pDevice, DWORD slot)
{
    BOOL bOn = FALSE;
    return SUCCEEDED(pDevice->GetLightEnable(slot, &bOn)) && bOn;
}

TEST_F(LightManagerTest, TheFirstEightEnabledLightsTakeTheSlots)
{
    LightSet set(10);
    set.lights[2]->Disable();
    set.lights[2]->SetSlot(5);
    set.manager.Apply(nullptr);
    EXPECT_EQ(m_pManager->GetCurrentLightManager(), &set.manager);

    // Enabled lights in list order; the disabled one keeps the number it had;
    // enabled ones past the eighth hold no slot.
    const int kSlots[10] = {0, 1, 5, 2, 3, 4, 5, 6, 7, -1};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(set.lights[i]->GetSlot(), kSlots[i]) << i;
    ASSERT_EQ(set.manager.GetActiveLights().size(), 8u);
    EXPECT_EQ(set.manager.GetActiveLights()[2], set.lights[3].get());
    EXPECT_EQ(m_pDevice->CountCalls("SetLight"), 8u);
    EXPECT_EQ(m_pManager->GetEnabledLightCount(), 8);
    for (DWORD slot = 0; slot < 8; ++slot)
        EXPECT_TRUE(IsOnDevice(s_pReal->Device(), slot)) << slot;

    // Each slot holds its light as placed in the scene.
    D3DLIGHT9 onDevice;
    ASSERT_EQ(s_pReal->Device()->GetLight(2, &onDevice), D3D_OK);
    EXPECT_FLOAT_EQ(onDevice.Position.x, 3.0f);
    EXPECT_EQ(onDevice.Type, D3DLIGHT_POINT);
    ASSERT_EQ(m_pManager->GetLight(7, &onDevice), D3D_OK);
    EXPECT_FLOAT_EQ(onDevice.Position.x, 8.0f);
}

TEST_F(LightManagerTest, ALightBeyondTheEighthCannotSwitchAnotherLightsSlot)
{
    // Numbered while the first was off, the ninth light got slot 7; once the
    // first is on again, slot 7 belongs to the eighth.
    LightSet set(9);
    set.lights[0]->Disable();
    set.manager.RenumberSlots();
    EXPECT_EQ(set.lights[8]->GetSlot(), 7);
    set.lights[0]->Enable();
    set.manager.Apply(nullptr);
    EXPECT_EQ(set.lights[7]->GetSlot(), 7);
    EXPECT_EQ(set.lights[8]->GetSlot(), -1);

    set.lights[8]->SetDeviceEnable(false);
    EXPECT_TRUE(m_pManager->IsLightEnabled(7));
    EXPECT_TRUE(IsOnDevice(s_pReal->Device(), 7));
    // The eighth switches its own slot off and on around its drawing.
    set.lights[7]->SetDeviceEnable(false);
    EXPECT_FALSE(IsOnDevice(s_pReal->Device(), 7));
    set.lights[7]->SetDeviceEnable(true);
    EXPECT_TRUE(IsOnDevice(s_pReal->Device(), 7));
}

TEST_F(LightManagerTest, SlotsOfLightsThatWentAreSwitchedOff)
{
    LightSet set(9);
    set.manager.Apply(nullptr);
    for (int i = 2; i < 9; ++i)
        set.lights[i]->Disable();
    m_pDevice->ClearCalls();
    set.manager.Apply(nullptr);
    EXPECT_EQ(set.manager.GetActiveLights().size(), 2u);
    EXPECT_EQ(m_pManager->GetEnabledLightCount(), 2);
    for (DWORD slot = 0; slot < 8; ++slot)
        EXPECT_EQ(IsOnDevice(s_pReal->Device(), slot), slot < 2) << slot;
    // Slots 0 and 1 were switched off and on again; a slot already in the
    // wanted state costs no device call.
    EXPECT_EQ(m_pDevice->CountCalls("LightEnable"), 8u + 2u);
    set.manager.Apply(nullptr);
    EXPECT_EQ(m_pDevice->CountCalls("LightEnable"), 8u + 2u + 2u + 2u);
}

TEST_F(LightManagerTest, AFailingSetLightStillGivesTheSlot)
{
    LightSet set(2);
    m_pDevice->Script("SetLight", E_FAIL);
    set.manager.Apply(nullptr);
    EXPECT_EQ(set.lights[0]->GetSlot(), 0);
    EXPECT_EQ(set.manager.GetActiveLights().size(), 2u);
    // The cache kept what it had for slot 0: nothing was set there yet.
    D3DLIGHT9 cached;
    ASSERT_EQ(m_pManager->GetLight(0, &cached), D3D_OK);
    EXPECT_EQ(cached.Diffuse.r, 0.0f);
    ASSERT_EQ(m_pManager->GetLight(1, &cached), D3D_OK);
    EXPECT_FLOAT_EQ(cached.Position.x, 1.0f);
    EXPECT_EQ(cached.Diffuse.r, 1.0f);
}
} // namespace
