// Scene lights and the light manager. A light is a scene node carrying a
// Direct3D light that follows the node (position from its world translation,
// direction along its -z axis), the names of the objects it must not light,
// and two values for lighting shaders and light culling. The light manager
// gives the enabled lights the eight fixed-function device slots each frame,
// in the order the lights were added.
#pragma once

#include "Engine/SceneObject.h"
#include "Engine/ShaderLights.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <string>
#include <vector>

class Camera;
class CDeviceStateManager;

namespace ScenePack
{
class Light;
}

class Light : public Object, public CShaderLight
{
public:
    // The node from the record's object; colours, kind, range and
    // attenuation from the rest. Created disabled, in slot 0.
    explicit Light(const ScenePack::Light& record);

    int GetType() override { return ObjectType::Light; }
    // Nothing while disabled; else the node's update, then position and
    // direction of the Direct3D light from the world matrix.
    void Update(const D3DXMATRIX* pParentWorld) override;
    // The node's world position, for the node and for shaders alike.
    const D3DXVECTOR3* GetPosition() override { return Object::GetPosition(); }

    void Enable() { m_bEnabled = true; }
    void Disable() { m_bEnabled = false; }
    bool IsEnabled() const { return m_bEnabled; }
    // Switches the light's device slot through the state cache, when the
    // light is enabled and holds one of the eight slots.
    void SetDeviceEnable(bool bOn);

    // -1 when the light holds no device slot.
    int GetSlot() const { return m_nSlot; }
    void SetSlot(int nSlot) { m_nSlot = nSlot; }
    bool HasDeviceSlot() const;
    void SetDevice(IDirect3DDevice9* pDevice) { m_pDevice = pDevice; }
    IDirect3DDevice9* GetDevice() const { return m_pDevice; }

    const D3DLIGHT9& GetD3DLight() const override { return m_Light; }
    // The light as it goes to the device; the manager writes its position.
    D3DLIGHT9& GetD3DLight() { return m_Light; }
    void SetDiffuse(const D3DCOLORVALUE& colour);
    void SetDiffuse(float r, float g, float b);
    void SetSpecular(const D3DCOLORVALUE& colour);
    void SetSpecular(float r, float g, float b);
    void SetAttenuation(float a0, float a1, float a2);
    // The Direct3D range only; the culling range is separate.
    void SetRange(float range) { m_Light.Range = range; }
    void SetCullingRange(float range) { m_fCullingRange = range; }
    float GetCullingRange() const override { return m_fCullingRange; }
    void SetShaderAttenuationSmooth(float smooth) { m_fShaderAttenuationSmooth = smooth; }
    float GetShaderAttenuationSmooth() const override { return m_fShaderAttenuationSmooth; }
    void GetDirection(D3DXVECTOR3* pOut) const override;

    // Exact, case-sensitive names.
    bool IsObjectExcluded(const std::string& name) const;
    const std::vector<std::string>& GetExcludedObjects() const { return m_ExcludedObjects; }

private:
    D3DLIGHT9 m_Light;
    bool m_bEnabled = false;
    int m_nSlot = 0;
    IDirect3DDevice9* m_pDevice = nullptr;
    std::vector<std::string> m_ExcludedObjects;
    CDeviceStateManager* m_pStateManager;
    float m_fShaderAttenuationSmooth = 0.0f;
    float m_fCullingRange = 0.0f;
};

class CLightManager : public CShaderLightSource
{
public:
    static constexpr int SlotCount = 8;

    CLightManager();
    CLightManager(const CLightManager&) = delete;
    CLightManager& operator=(const CLightManager&) = delete;
    // Materials read the slotted lights through the state cache: a manager
    // that goes away takes itself out of it.
    virtual ~CLightManager();

    // Registers itself with the state cache, switches every slot off, then
    // gives the enabled lights slots 0..7 in list order and sets them on the
    // device. Enabled lights beyond the eighth get no slot (-1) this frame.
    // The camera is not used.
    void Apply(Camera* pCamera);

    // Not owned: the scene owns its lights.
    void AddLight(Light* pLight) { m_Lights.push_back(pLight); }
    // Numbers the slots as the scene does when a light joins: enabled lights
    // 0, 1, 2... in list order, disabled ones -1.
    void RenumberSlots();
    std::vector<Light*>& GetLights() { return m_Lights; }
    // The lights that received a slot in the last Apply, in slot order.
    const std::vector<Light*>& GetActiveLights() const { return m_ActiveLights; }

    bool HasLights() override { return !m_Lights.empty(); }
    size_t GetSlottedLightCount() override { return m_ActiveLights.size(); }
    CShaderLight* GetSlottedLight(size_t index) override { return m_ActiveLights[index]; }

private:
    std::vector<Light*> m_Lights;
    std::vector<Light*> m_ActiveLights;
    CDeviceStateManager* m_pStateManager;
};
