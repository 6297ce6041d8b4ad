/*
 * Builds, copies and changes a scene object made of meshes, and hands most settings on to those
 * meshes or their materials. The object takes a reference on each render mesh and key frame mesh
 * when it is built or copied, and gives them back in its destructor. Bounds come from GetBounds,
 * which merges the meshes' boxes under a given matrix; the local box stored at construction is
 * what light culling and the debug box use later. Render state overrides are kept in the object
 * and reach the device only while a part is drawn.
 */
#include "Engine/GeomObject.h"

#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/SceneLinks.h"
#include "Engine/ScenePack.h"
#include "Engine/VectorMath.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace
{
// One length for all objects, in world units; DrawDebugInfo reads it through GetDebugAxisLength.
float g_fDebugAxisLength = 30.0f;

// SetRenderState takes a DWORD, so a float state travels as its bit pattern: 1.0f becomes
// 0x3F800000, where a plain cast would give 1. Copying the bytes avoids reading a float through a
// DWORD pointer.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

GeomObject::GeomObject(const std::string& name) : Object(name) {}

// Frame 0 supplies the render meshes. With two or more frames, each frame, frame 0 included, also
// becomes a key frame of software meshes. A record without frames gives an object without meshes
// and an inverted box.
GeomObject::GeomObject(const ScenePack::GeomObject& record, CObjectScene* pScene)
    : Object(record.has_object() ? record.object() : ScenePack::ObjectProperties::default_instance())
{
    const int nFrames = record.meshframe_size();
    if (nFrames >= 2)
        m_KeyFrames.resize(static_cast<size_t>(nFrames));
    for (int c = 0; c < nFrames; ++c)
    {
        const ScenePack::MeshFrame& frame = record.meshframe(c);
        // Stored times are thousandths of the unit used here: 1500 becomes 1.5.
        const float time = static_cast<float>(frame.time()) * 0.001f;
        if (c == 0)
        {
            m_Meshes.resize(static_cast<size_t>(frame.mesh_size()));
            for (int i = 0; i < frame.mesh_size(); ++i)
            {
                m_Meshes[i] = new Mesh(frame.mesh(i), pScene, this, static_cast<unsigned>(i), nFrames == 1);
                m_Meshes[i]->AddRef();
            }
        }
        if (nFrames >= 2)
        {
            // The key time and the key frame are added in the same pass, so index c means the same
            // frame in m_MeshAnimation and in m_KeyFrames.
            m_MeshAnimation.AddKeyTime(time);
            MeshKeyFrame& key = m_KeyFrames[static_cast<size_t>(c)];
            key.m_fTime = time;
            for (int i = 0; i < frame.mesh_size(); ++i)
            {
                SoftwareMesh* pMesh = new SoftwareMesh(frame.mesh(i), Object::GetName(), static_cast<unsigned>(i));
                pMesh->AddRef();
                key.m_Meshes.push_back(pMesh);
            }
        }
    }
    // The box is read from m_Meshes, so this must follow the loop. It covers the shape of frame 0
    // in the object's own space.
    GetBoundingMin(&m_BoxMin);
    GetBoundingMax(&m_BoxMax);
}

// The copy does not take over m_Parts, because a part points back at its owner; GetPart makes new
// ones for the copy when asked.
GeomObject::GeomObject(const GeomObject& source, const std::string& newName, bool bCloneMeshes)
    : Object(source, newName), CObjectInformation(source), RenderQueueObject(source), CNoiseMeshVertices(source),
      m_ExcludedLights(source.m_ExcludedLights), m_bHasExcludedLights(source.m_bHasExcludedLights),
      m_MeshAnimation(source.m_MeshAnimation), m_KeyFrames(source.m_KeyFrames), m_bVisible(source.m_bVisible),
      m_Ambient(source.m_Ambient), m_ZWrite(source.m_ZWrite), m_DepthBias(source.m_DepthBias),
      m_CullMode(source.m_CullMode), m_SourceBlend(source.m_SourceBlend), m_DestBlend(source.m_DestBlend),
      m_FogColor(source.m_FogColor), m_AlphaTest(source.m_AlphaTest), m_AlphaBlend(source.m_AlphaBlend),
      m_FogEnable(source.m_FogEnable), m_MeshEvents(source.m_MeshEvents),
      m_fLastAnimationTime(source.m_fLastAnimationTime), m_DebugFlags(source.m_DebugFlags),
      m_bOcclusionTest(source.m_bOcclusionTest), m_pOctreeManager(source.m_pOctreeManager),
      m_bCulled(source.m_bCulled), m_BoxMin(source.m_BoxMin), m_BoxMax(source.m_BoxMax),
      m_bLightCulling(source.m_bLightCulling), m_FogDensity(source.m_FogDensity),
      m_ExtraRenderStates(source.m_ExtraRenderStates)
{
    // Copying m_KeyFrames copied only pointers, so both objects now share the software meshes.
    // Each destructor releases them once, hence one more reference here.
    for (MeshKeyFrame& key : m_KeyFrames)
        for (SoftwareMesh* pMesh : key.m_Meshes)
            pMesh->AddRef();
    for (size_t i = 0; i < source.m_Meshes.size(); ++i)
    {
        // Either way the copy gets Mesh objects of its own, which must then be told their new
        // owner and index.
        Mesh* pMesh = bCloneMeshes ? source.m_Meshes[i]->Clone() : new Mesh(*source.m_Meshes[i]);
        pMesh->AddRef();
        pMesh->SetOwner(this, static_cast<unsigned>(i));
        m_Meshes.push_back(pMesh);
    }
}

GeomObject::~GeomObject()
{
    m_Parts.clear();
    m_MeshEvents.clear();
    // A key frame mesh shared with a clone lives on until the last holder has released it.
    for (MeshKeyFrame& key : m_KeyFrames)
        for (SoftwareMesh* pMesh : key.m_Meshes)
            pMesh->Release();
    m_KeyFrames.clear();
    m_ExcludedLights.clear();
    for (Mesh* pMesh : m_Meshes)
        pMesh->Release();
    m_Meshes.clear();
    m_ExtraRenderStates.clear();
}

// Copies the object under its name plus suffix, then optionally its materials, its place in the
// tree and its child GeomObjects. The caller gets the top copy only.
GeomObject* GeomObject::Clone(const std::string& suffix, CObjectScene* pScene, GeomObject* pParent,
                              bool bCloneMaterials, bool bCloneMeshes, bool bAttach, bool bRecursive)
{
    GeomObject* pCopy = new GeomObject(*this, Object::GetName() + suffix, bCloneMeshes);
    if (bCloneMaterials && pScene)
    {
        for (Mesh* pMesh : pCopy->m_Meshes)
        {
            Material* pSource = pMesh->GetMaterial();
            if (!pSource)
                continue;
            const std::string name = pSource->GetName() + suffix;
            // Looking the name up first keeps sharing intact: two meshes using "wood" with suffix
            // "_2" both end up with one "wood_2", made for the first of them. A later clone with
            // the same suffix finds it as well.
            Material* pMaterial = pScene->GetMaterial(name);
            if (!pMaterial)
            {
                pMaterial = new Material(*pSource, name);
                pScene->AddMaterial(name, pMaterial);
            }
            pMesh->SetMaterial(pMaterial);
        }
    }
    if (bAttach)
    {
        // Without a given parent the copy becomes a sibling of the source; a source at the root
        // leaves the copy without a parent.
        Object* pNewParent = pParent ? pParent : GetParent();
        if (pNewParent)
            pNewParent->AddChild(pCopy);
    }
    if (bRecursive)
    {
        // Cloning attaches the copies: walk a list of our own.
        const std::vector<Object*> children = GetChildren();
        // The copy is passed as the parent, so the new tree mirrors the old one. Children of other
        // types are left out, along with whatever hangs below them.
        for (Object* pChild : children)
            if (GeomObject* pGeomChild = dynamic_cast<GeomObject*>(pChild))
                pGeomChild->Clone(suffix, pScene, pCopy, bCloneMaterials, bCloneMeshes, bAttach, bRecursive);
    }
    // The recursion has finished by now, so copied children enter the scene before their parent.
    if (pScene && bAttach)
        pScene->AddObject(pCopy);
    return pCopy;
}

// The first mesh alone decides for the object, and one without a material counts as opaque.
// GeomObjectPart asks its own mesh instead.
bool GeomObject::IsTransparent()
{
    return !m_Meshes.empty() && m_Meshes[0]->GetMaterial() && m_Meshes[0]->GetMaterial()->HasAlphaMap();
}

void GeomObject::MakeDynamic()
{
    if (m_pOctreeManager)
        m_pOctreeManager->RemoveStaticObject(this);
    Object::MakeDynamic();
}

int GeomObject::GetVertexCount()
{
    int count = 0;
    for (Mesh* pMesh : m_Meshes)
        count += pMesh->GetVertexCount();
    return count;
}

int GeomObject::GetFaceCount()
{
    int count = 0;
    for (Mesh* pMesh : m_Meshes)
        count += static_cast<int>(pMesh->GetFaceCount());
    return count;
}

// Matrices here act on row vectors, so the translation stands in the fourth row.
D3DXVECTOR3 GeomObject::GetPosition() const
{
    return D3DXVECTOR3(m_WorldMatrix._41, m_WorldMatrix._42, m_WorldMatrix._43);
}

// Parts are made on demand but without gaps: asking for part 2 first creates 0, 1 and 2. The
// object keeps ownership, and a returned pointer survives growth of m_Parts because the vector
// holds shared pointers, not the parts themselves.
RenderQueueObjectPart* GeomObject::GetPart(unsigned index)
{
    if (index >= m_Meshes.size())
        return nullptr;
    // Part i is the part of mesh i, whatever order they are asked for in.
    while (m_Parts.size() <= index)
        m_Parts.push_back(std::make_shared<GeomObjectPart>(this, static_cast<unsigned>(m_Parts.size())));
    return m_Parts[index].get();
}

BYTE* GeomObject::GetNoiseVertices(unsigned nMesh, unsigned* pCount, unsigned* pStride)
{
    *pCount = 0;
    *pStride = 0;
    // The counts are already zero here, so a caller that loops over them does nothing for a bad
    // index.
    if (nMesh >= m_Meshes.size())
        return nullptr;
    Mesh* pMesh = m_Meshes[nMesh];
    *pCount = pMesh->GetVertexCount();
    *pStride = pMesh->GetStride();
    return pMesh->GetWritableVertexData();
}

void GeomObject::SetVisible(bool bVisible, bool bRecursive)
{
    m_bVisible = bVisible;
    if (!bRecursive)
        return;
    // The walk goes through GeomObjects only: a child of another type is skipped together with its
    // descendants.
    for (Object* pChild : GetChildren())
        if (pChild->GetType() == ObjectType::GeomObject)
            if (GeomObject* pGeomChild = dynamic_cast<GeomObject*>(pChild))
                pGeomChild->SetVisible(bVisible, true);
}

// The flag lets CullLights skip the list when nothing was ever added. Adding a light twice does no
// harm, since the lights switched off are gathered in a set.
void GeomObject::AddExcludedLight(Light* pLight)
{
    m_bHasExcludedLights = true;
    m_ExcludedLights.push_back(pLight);
}

// RenderPart calls this between PushStates and PopStates, so the overrides end with the draw.
// Depth writing is sent on each call; the others go out only if they were set, which leaves the
// state of the part or the scene in force.
void GeomObject::ApplyRenderStates(CDeviceStateManager* pCache)
{
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, m_ZWrite);
    if (m_Ambient.m_bSet)
        pCache->SetRenderState(D3DRS_AMBIENT, m_Ambient.m_Value);
    if (m_SourceBlend.m_bSet)
        pCache->SetRenderState(D3DRS_SRCBLEND, m_SourceBlend.m_Value);
    if (m_DestBlend.m_bSet)
        pCache->SetRenderState(D3DRS_DESTBLEND, m_DestBlend.m_Value);
    if (m_FogColor.m_bSet)
        pCache->SetRenderState(D3DRS_FOGCOLOR, m_FogColor.m_Value);
    if (m_AlphaTest.m_bSet)
        pCache->SetRenderState(D3DRS_ALPHATESTENABLE, m_AlphaTest.m_Value);
    if (m_FogEnable.m_bSet)
        pCache->SetRenderState(D3DRS_FOGENABLE, m_FogEnable.m_Value ? TRUE : FALSE);
    if (m_DepthBias.m_bSet)
        pCache->SetRenderState(D3DRS_DEPTHBIAS, FloatBits(m_DepthBias.m_Value));
    if (m_AlphaBlend.m_bSet)
        pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, m_AlphaBlend.m_Value ? 1 : 0);
    if (m_FogDensity.m_bSet)
        pCache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(m_FogDensity.m_Value));
    // Sent last, so an extra entry wins over a field above that names the same state.
    ApplyExtraRenderStates(pCache);
}

void GeomObject::ApplyExtraRenderStates(CDeviceStateManager* pCache)
{
    for (const auto& entry : m_ExtraRenderStates)
        pCache->SetRenderState(entry.first, entry.second);
}

// Cull mode is not among the states ApplyRenderStates sends; it takes effect through the meshes,
// so they must be told at once.
void GeomObject::SetCullMode(DWORD mode)
{
    m_CullMode = mode;
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetCullMode(mode);
}

// This changes the material itself, so other meshes that share it change too. Clone with its own
// materials first if only one object should be affected.
void GeomObject::SetAlphaRef(DWORD alphaRef)
{
    for (Mesh* pMesh : m_Meshes)
        if (Material* pMaterial = pMesh->GetMaterial())
            pMaterial->SetAlphaRef(alphaRef);
}

void GeomObject::SetMapFrameRate(unsigned framesPerSecond, int mapSlot)
{
    for (Mesh* pMesh : m_Meshes)
        if (Material* pMaterial = pMesh->GetMaterial())
            pMaterial->SetMapFrameRate(framesPerSecond, mapSlot);
}

// Materials are compared by pointer, not by name. A null pOldMaterial picks the meshes that have
// none.
void GeomObject::ReplaceMaterial(Material* pNewMaterial, Material* pOldMaterial)
{
    for (Mesh* pMesh : m_Meshes)
        if (pMesh->GetMaterial() == pOldMaterial)
            pMesh->SetMaterial(pNewMaterial);
}

void GeomObject::SetSkinningEnabled(bool bOn)
{
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetSkinningEnabled(bOn);
}

// True only if all meshes have it on, which includes an object with no meshes.
bool GeomObject::IsSkinningEnabled() const
{
    return std::all_of(m_Meshes.begin(), m_Meshes.end(), [](const Mesh* pMesh) { return pMesh->IsSkinningEnabled(); });
}

void GeomObject::ResolveBones()
{
    for (Mesh* pMesh : m_Meshes)
        if (pMesh->GetBoneCount() > 0)
            pMesh->ResolveBones();
}

void GeomObject::RemoveMesh(Mesh* pMesh)
{
    auto it = std::find(m_Meshes.begin(), m_Meshes.end(), pMesh);
    if (it == m_Meshes.end())
        return;
    // Erasing drops only the pointer; the reference goes afterwards, as Release may destroy the
    // mesh. A mesh that is not in the list is left alone and not released.
    m_Meshes.erase(it);
    pMesh->Release();
}

// Starts from an inverted box, so the first mesh sets both ends and later ones widen it: x ranges
// 0..2 and -1..1 give -1..2. With no meshes the box stays inverted, and callers detect that by
// low.x > high.x.
void GeomObject::GetBounds(const D3DXMATRIX& m, bool bRecursive, D3DXVECTOR3* pMin, D3DXVECTOR3* pMax) const
{
    *pMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    *pMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const Mesh* pMesh : m_Meshes)
    {
        D3DXVECTOR3 low, high;
        pMesh->GetBoundingMin(&low, m);
        pMesh->GetBoundingMax(&high, m);
        D3DXVec3Minimize(pMin, pMin, &low);
        D3DXVec3Maximize(pMax, pMax, &high);
    }
    if (!bRecursive)
        return;
    for (Object* pChild : GetChildren())
        if (pChild->GetType() == ObjectType::GeomObject)
            if (const GeomObject* pGeomChild = dynamic_cast<const GeomObject*>(pChild))
            {
                D3DXVECTOR3 low, high;
                // A child is measured with its own world matrix, not with m, so a recursive call
                // makes sense only when m is this object's world matrix. An empty child returns an
                // inverted box, which changes nothing in the merge.
                pGeomChild->GetBounds(pGeomChild->m_WorldMatrix, true, &low, &high);
                D3DXVec3Minimize(pMin, pMin, &low);
                D3DXVec3Maximize(pMax, pMax, &high);
            }
}

// The identity matrix keeps the result in the object's own space. Children are left out because
// their boxes would come back in world space.
void GeomObject::GetBoundingMin(D3DXVECTOR3* pOut) const
{
    D3DXVECTOR3 high;
    GetBounds(VectorMath::Identity(), false, pOut, &high);
}

void GeomObject::GetBoundingMax(D3DXVECTOR3* pOut) const
{
    D3DXVECTOR3 low;
    GetBounds(VectorMath::Identity(), false, &low, pOut);
}

// With no meshes the inverted box makes the size negative.
void GeomObject::GetSize(D3DXVECTOR3* pOut) const
{
    D3DXVECTOR3 low, high;
    GetBounds(VectorMath::Identity(), false, &low, &high);
    *pOut = high - low;
}

// The box is aligned to the world axes and follows m_WorldMatrix, so it must be asked for again
// after the object moves.
void GeomObject::GetWorldBoundingMin(D3DXVECTOR3* pOut, bool bRecursive)
{
    D3DXVECTOR3 high;
    GetBounds(m_WorldMatrix, bRecursive, pOut, &high);
}

void GeomObject::GetWorldBoundingMax(D3DXVECTOR3* pOut, bool bRecursive)
{
    D3DXVECTOR3 low;
    GetBounds(m_WorldMatrix, bRecursive, &low, pOut);
}

void GeomObject::SetDebugAxisLength(float length)
{
    g_fDebugAxisLength = length;
}

float GeomObject::GetDebugAxisLength()
{
    return g_fDebugAxisLength;
}
