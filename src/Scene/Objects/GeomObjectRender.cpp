/*
 * Draws an object one mesh at a time through its parts. UpdateSortKeys gives a part the two keys
 * that order it among others, then Render sets the blending for its kind and calls RenderPart on
 * the owner. RenderPart sets the world matrix, drops meshes out of view or hidden, and brackets
 * the draw with pushed states and switched-off lights so that neither leaks into the next part.
 */
#include "Engine/GeomObject.h"

#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeometryTests.h"
#include "Engine/Light.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"

#include <cmath>

namespace
{
// Set by RenderPart once an object is due to be drawn and not cleared afterwards, so it names the
// last object that got that far. It owns nothing.
GeomObject* g_pCurrentRenderObject = nullptr;

// The gap up to the transparent key leaves room for vertex buffer ordinals; they must stay below
// 100000 for the two groups to remain apart.
const int kOpaqueKey = 100000;
const int kTransparentKey = 200000;
const float kIndexStep = 0.0001f;
} // namespace

GeomObject* GeomObject::GetCurrentRenderObject()
{
    return g_pCurrentRenderObject;
}

void GeomObject::RenderPart(IDirect3DDevice9* pDevice, unsigned nPart, void* /*pUnused*/)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (m_Meshes.empty() || !m_bVisible || m_bCulled)
    {
        // A hidden or culled object still shows its debug helpers. They get their own push and pop
        // because this path never reaches the pair below.
        if (m_DebugFlags)
        {
            pCache->PushStates();
            pCache->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
            DrawDebugInfo(nPart);
            pCache->PopStates();
        }
        return;
    }
    if (nPart >= m_Meshes.size())
        return;

    g_pCurrentRenderObject = this;
    pCache->SetTransform(D3DTS_WORLD, &m_WorldMatrix);
    Mesh* pMesh = m_Meshes[nPart];
    // The tests come before PushStates, so these early returns have nothing to pop.
    if (pMesh->IsCullingEnabled())
    {
        if (!pMesh->IsInFrustum(true))
            return;
        pMesh->IsOccluded(pDevice);
        if (pMesh->IsOccludedNow())
            return;
    }

    pCache->PushStates();
    // Object overrides go on after the states set by GeomObjectPart::Render, so they win for this
    // draw.
    ApplyRenderStates(pCache);
    std::set<Light*> switchedOff;
    CullLights(switchedOff);
    pMesh->Render(pDevice);
    if (m_DebugFlags)
        DrawDebugInfo(nPart);
    // Lights come back before the states are popped. The checks leave out lights that are
    // disabled, have no slot or are already on in the device.
    for (Light* pLight : switchedOff)
        if (pLight->IsEnabled() && pLight->HasDeviceSlot() && !pCache->IsLightEnabled(static_cast<DWORD>(pLight->GetSlot())))
            pCache->LightEnable(static_cast<DWORD>(pLight->GetSlot()), TRUE);
    pCache->PopStates();
}

void GeomObject::SwitchLightOff(Light* pLight, CDeviceStateManager* pCache)
{
    if (pLight->HasDeviceSlot() && pCache->IsLightEnabled(static_cast<DWORD>(pLight->GetSlot())))
        pCache->LightEnable(static_cast<DWORD>(pLight->GetSlot()), FALSE);
}

// Switches off excluded lights first, then lights too far away to reach the object's box. The
// caller uses the set to turn them on again; a light caught by both steps is in it once.
void GeomObject::CullLights(std::set<Light*>& switchedOff)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (m_bHasExcludedLights)
        for (Light* pLight : m_ExcludedLights)
            if (pLight->IsEnabled())
            {
                switchedOff.insert(pLight);
                SwitchLightOff(pLight, pCache);
            }

    // Range culling only pays off for materials that draw a pass per light.
    if (!m_bLightCulling)
        return;
    // One mesh with another kind of material stops range culling for the whole object; meshes
    // without a material have no say.
    for (Mesh* pMesh : m_Meshes)
        if (pMesh->GetMaterial() && !pMesh->GetMaterial()->IsOmniPass())
            return;
    CLightManager* pManager = dynamic_cast<CLightManager*>(pCache->GetCurrentLightManager());
    if (!pManager)
        return;
    for (Light* pLight : pManager->GetLights())
    {
        if (!pLight->IsEnabled())
            continue;
        // The box is in local space and the light in world space; the matrix lets the test bring
        // them together.
        if (SphereIntersectsTransformedBox(m_BoxMin, m_BoxMax, pLight->GetCullingRange(), m_WorldMatrix,
                                           *pLight->GetPosition()))
            continue;
        SwitchLightOff(pLight, pCache);
        switchedOff.insert(pLight);
    }
}

// The index must be that of an existing mesh, as the mesh is asked for its transparency here. The
// answer is stored and decides the keys and the blending later on.
GeomObjectPart::GeomObjectPart(GeomObject* pOwner, unsigned nIndex)
    : m_pOwner(pOwner), m_nIndex(nIndex), m_bTransparent(pOwner->GetMesh(nIndex)->IsTransparent())
{
    m_nKey1 = m_bTransparent ? kTransparentKey : kOpaqueKey;
}

Mesh* GeomObjectPart::GetMesh() const
{
    return m_pOwner->GetMesh(m_nIndex);
}

// Marking the keys as ready stops UpdateSortKeys from replacing the given key.
void GeomObjectPart::SetKey1(int nKey)
{
    m_nKey1 = nKey;
    m_bKeysReady = true;
}

void GeomObjectPart::UpdateSortKeys()
{
    // Without an active camera every part is at distance 0 and the mesh
    // index alone orders the parts of an object.
    float distance = 0.0f;
    if (g_pActiveCamera)
    {
        const D3DXVECTOR3 between = *static_cast<Object*>(m_pOwner)->GetPosition() - *g_pActiveCamera->GetPosition();
        distance = D3DXVec3Length(&between);
        // A NaN compares false with everything and would upset a sort, so it counts as distance 0.
        if (std::isnan(distance))
            distance = 0.0f;
    }
    // The small step keeps meshes of one object in index order: at distance 50, mesh 2 gets about
    // 50.0002. Transparent parts are negated, so in rising order -50 comes before -10 and the
    // farther part is drawn first.
    m_fKey2 = distance + static_cast<float>(m_nIndex) * kIndexStep;
    if (m_bTransparent)
        m_fKey2 = -m_fKey2;
    // Computed once per part: opaque parts whose buffers have the same ordinal share a key and end
    // up side by side.
    if (!m_bTransparent && !m_bKeysReady)
    {
        m_bKeysReady = true;
        m_nKey1 = kOpaqueKey + GetVertexBufferOrdinal(GetMesh()->GetVertexBuffer());
    }
}

void GeomObjectPart::Render()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (m_bTransparent)
    {
        pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
        pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        pCache->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    }
    else
    {
        // Set explicitly, since the part before may have been transparent. The blend factors can
        // stay, as they have no effect with blending off.
        pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
        pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    }
    m_pOwner->RenderPart(pCache->GetDevice(), m_nIndex, nullptr);
}
