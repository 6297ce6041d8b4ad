/*
 * Keeps a D3DLIGHT9 for each scene light and hands the enabled ones to the device's limited light
 * slots. A light fills its struct from a scene record, refreshes position and direction from its
 * world matrix in Update, and takes colour and attenuation changes that reach the device when
 * CLightManager::Apply next runs. Apply gives out slots in list order and stores the number in the
 * light, which SetDeviceEnable later uses to switch that slot. Update has to come before Apply for
 * the device to get the current direction.
 */
#include "Engine/Light.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/ScenePack.h"

#include <algorithm>
#include <cstring>

namespace
{
D3DCOLORVALUE Opaque(float r, float g, float b)
{
    return D3DCOLORVALUE{r, g, b, 1.0f};
}
} // namespace

Light::Light(const ScenePack::Light& record)
    : Object(record.object()), m_pStateManager(CDeviceStateManager::GetInstance())
{
    // Members the light's kind does not use stay 0.
    std::memset(&m_Light, 0, sizeof(m_Light));
    m_Light.Diffuse = CopyScenePackColor(record.diffuse());
    m_Light.Specular = CopyScenePackColor(record.specular());
    m_Light.Ambient = CopyScenePackColor(record.ambient());
    switch (record.type())
    {
    // Both kinds share attenuation and range; a spot light then replaces the type and adds its
    // cone, Theta being the inner angle and Phi the outer.
    case ScenePack::Light::POINT:
    case ScenePack::Light::SPOT:
        m_Light.Type = D3DLIGHT_POINT;
        m_Light.Attenuation0 = record.attenconst();
        m_Light.Attenuation1 = record.attenlinear();
        m_Light.Attenuation2 = record.attenquad();
        m_Light.Range = record.range();
        m_fCullingRange = record.range();
        if (record.type() == ScenePack::Light::SPOT)
        {
            m_Light.Type = D3DLIGHT_SPOT;
            m_Light.Falloff = record.falloff();
            m_Light.Theta = record.theta();
            m_Light.Phi = record.phi();
        }
        break;
    case ScenePack::Light::DIRECTIONAL:
        m_Light.Type = D3DLIGHT_DIRECTIONAL;
        break;
    }
    m_ExcludedObjects.assign(record.excludedobject().begin(), record.excludedobject().end());
}

void Light::Update(const D3DXMATRIX* pParentWorld)
{
    // A disabled light keeps the position and direction of its last enabled update.
    if (!m_bEnabled)
        return;
    Object::Update(pParentWorld);
    m_Light.Position = D3DVECTOR{m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43};
    // The light shines along its local negative z axis: an identity matrix gives (0, 0, -1).
    m_Light.Direction = D3DVECTOR{-m_WorldMatrix._31, -m_WorldMatrix._32, -m_WorldMatrix._33};
}

bool Light::HasDeviceSlot() const
{
    // Both ends matter: -1 marks a light without a slot, and RenumberSlots counts on past
    // SlotCount when many lights are enabled.
    return m_nSlot >= 0 && m_nSlot < CLightManager::SlotCount;
}

void Light::SetDeviceEnable(bool bOn)
{
    if (m_bEnabled && HasDeviceSlot())
        m_pStateManager->LightEnable(static_cast<DWORD>(m_nSlot), bOn ? TRUE : FALSE);
}

void Light::SetDiffuse(const D3DCOLORVALUE& colour)
{
    m_Light.Diffuse = colour;
}

void Light::SetDiffuse(float r, float g, float b)
{
    m_Light.Diffuse = Opaque(r, g, b);
}

void Light::SetSpecular(const D3DCOLORVALUE& colour)
{
    m_Light.Specular = colour;
}

void Light::SetSpecular(float r, float g, float b)
{
    m_Light.Specular = Opaque(r, g, b);
}

void Light::SetAttenuation(float a0, float a1, float a2)
{
    m_Light.Attenuation0 = a0;
    m_Light.Attenuation1 = a1;
    m_Light.Attenuation2 = a2;
}

void Light::GetDirection(D3DXVECTOR3* pOut) const
{
    *pOut = D3DXVECTOR3(m_Light.Direction.x, m_Light.Direction.y, m_Light.Direction.z);
}

bool Light::IsObjectExcluded(const std::string& name) const
{
    return std::find(m_ExcludedObjects.begin(), m_ExcludedObjects.end(), name) != m_ExcludedObjects.end();
}

CLightManager::CLightManager() : m_pStateManager(CDeviceStateManager::GetInstance())
{
}

CLightManager::~CLightManager()
{
    // The cache this manager started with may have been replaced meanwhile.
    CDeviceStateManager* pCache = CDeviceStateManager::PeekInstance();
    // Another manager may have become current since, and its registration must survive.
    if (pCache && pCache->GetCurrentLightManager() == this)
        pCache->SetCurrentLightManager(nullptr);
}

void CLightManager::Apply(Camera* /*pCamera*/)
{
    m_pStateManager->SetCurrentLightManager(this);
    // A slot left on from an earlier pass would go on lighting the scene if fewer lights are
    // enabled now.
    for (DWORD slot = 0; slot < SlotCount; ++slot)
        if (m_pStateManager->IsLightEnabled(slot))
            m_pStateManager->LightEnable(slot, FALSE);
    m_ActiveLights.clear();

    int nSlot = 0;
    for (Light* pLight : m_Lights)
    {
        if (!pLight->IsEnabled())
            continue;
        // With every slot taken the light sits this frame out; a stale slot
        // number would let it switch off the light that now holds that slot.
        if (nSlot >= SlotCount)
        {
            pLight->SetSlot(-1);
            continue;
        }
        pLight->SetSlot(nSlot);
        D3DLIGHT9& light = pLight->GetD3DLight();
        const D3DXVECTOR3* pPosition = pLight->GetPosition();
        light.Position = D3DVECTOR{pPosition->x, pPosition->y, pPosition->z};
        // The data goes in before the slot is switched on, since Direct3D gives an enabled slot
        // that was never set a default light.
        m_pStateManager->SetLight(static_cast<DWORD>(nSlot), &light);
        if (!m_pStateManager->IsLightEnabled(static_cast<DWORD>(nSlot)))
            m_pStateManager->LightEnable(static_cast<DWORD>(nSlot), TRUE);
        m_ActiveLights.push_back(pLight);
        ++nSlot;
    }
}

void CLightManager::RenumberSlots()
{
    int nSlot = 0;
    // Numbers the enabled lights in the order Apply uses, but without its cap and without touching
    // the device.
    for (Light* pLight : m_Lights)
        pLight->SetSlot(pLight->IsEnabled() ? nSlot++ : -1);
}
