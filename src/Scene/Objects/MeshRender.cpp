/*
 * Draws a mesh through the cached device state, pass by pass, and tests whether its box is in view
 * or hidden by an occluder. Render refreshes the material, uploads vertices, obtains tangents,
 * updates the pooled ranges, then binds streams and draws; tangents come before the buffers are
 * fetched because building them can replace the vertex and index buffers. Skinning hangs on that
 * path: BindBoneMatrices resolves the bones and builds their bind matrices on first use, then
 * passes the current poses to the effect. The frustum and occlusion tests share the box corners in
 * m_Corners and leave their answers in members.
 */
#include "Engine/Mesh.h"

#include "Engine/Camera.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/SceneLinks.h"
#include "Engine/StringUtils.h"
#include "Engine/Technique.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace
{
const size_t kMaxLoggedName = 200;
const UINT kTangentStream = 1;

// True when every plane has a corner strictly in front of it; a corner on a
// plane is not in front.
bool CornersInside(const D3DXVECTOR3* pCorners, const D3DXPLANE* pPlanes, int nPlanes)
{
    // A box fails as soon as all eight corners lie behind or on one plane. A box beyond an edge of
    // the frustum that no single plane separates still passes, so the test errs towards drawing.
    for (int p = 0; p < nPlanes; ++p)
    {
        bool bInFront = false;
        for (int c = 0; c < 8 && !bInFront; ++c)
            bInFront = ClassifyPointToPlane(pPlanes[p], pCorners[c]) > 0;
        if (!bInFront)
            return false;
    }
    return true;
}

// Behind or on every plane.
bool CornersBehindAll(const D3DXVECTOR3* pCorners, const D3DXPLANE* pPlanes, int nPlanes)
{
    // True means the whole box lies within the volume: seven corners behind every plane and one in
    // front of a single plane already give false.
    for (int p = 0; p < nPlanes; ++p)
        for (int c = 0; c < 8; ++c)
            if (ClassifyPointToPlane(pPlanes[p], pCorners[c]) > 0)
                return false;
    return true;
}
} // namespace

// Climbs the parent chain and multiplies each parent on the right; with D3DX row vectors the
// object's own transform then applies first and the root's last. An object at x = 2 under an
// unrotated, unscaled parent at x = 10 ends at x = 12.
void ComputeObjectWorldMatrix(D3DXMATRIX* pOut, const Object* pObject)
{
    *pOut = pObject->GetLocalMatrix();
    for (const Object* pParent = pObject->GetParent(); pParent; pParent = pParent->GetParent())
        *pOut = *pOut * pParent->GetLocalMatrix();
}

// Answers false while the material is switched off or its effect is not ready, so Render neither
// builds tangents nor holds the mesh back for lack of them.
bool Mesh::NeedsTangents() const
{
    if (!m_pMaterial || !m_bUseMaterial)
        return false;
    const Technique* pTechnique = m_pMaterial->GetEffect().GetChosenTechnique();
    return pTechnique && m_pMaterial->GetEffect().IsReady() && pTechnique->NeedsTangents();
}

void Mesh::Render(IDirect3DDevice9* pDevice)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (m_bRefused || !m_pVertexBuffer || !m_pIndexBuffer || m_nFaceCount == 0)
        return;

    const bool bMaterial = m_pMaterial && m_bUseMaterial;
    int nPasses = 1;
    if (bMaterial)
    {
        // The update must come before the pass count and the technique are read, or this draw
        // could work with those of the old effect.
        if (m_pMaterial->IsDirty())
            m_pMaterial->UpdateEffect();
        nPasses = m_pMaterial->GetPassCount();
        Technique* pTechnique = m_pMaterial->GetTechnique();
        // The name is compared just when the technique changes; later draws with the same
        // technique reuse m_bOmniPass.
        if (pTechnique && pTechnique != m_pCachedTechnique)
        {
            m_pCachedTechnique = pTechnique;
            m_bOmniPass = pTechnique->GetName() == "OmniPass";
        }
    }
    if (nPasses <= 0)
        return;
    UploadVertices(m_bSmoothNormals && m_bOmniPass);

    const bool bTangents = NeedsTangents();
    // This is a reference to the member, not a copy: BuildTangentSpace assigns that member, so the
    // second test below sees the new stream. A copied pointer would stay null and the mesh would
    // be skipped.
    const std::shared_ptr<CManagedVertexBuffer>& tangents =
        m_bSmoothNormals ? m_pSmoothedTangentStream : m_pTangentStream;
    if (bTangents && !tangents)
        BuildTangentSpace();
    if (bTangents && !tangents)
    {
        // The technique's declaration reads stream 1: drawing without it
        // would read nothing (or anything), so the mesh is not drawn.
        if (!m_bTangentSkipLogged)
            LogPrintf(&g_Log, "Warning: object %s[%u] has no tangents for its bump effect and is not drawn\n",
                      EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex);
        m_bTangentSkipLogged = true;
        return;
    }

    // Every range is brought up to date before any is bound: an upload may
    // move the other ranges of its pooled buffer.
    m_pVertexBuffer->Update();
    m_pIndexBuffer->Update();
    if (bTangents)
        tangents->Update();
    if (m_pBlendStream)
        m_pBlendStream->Update();
    IDirect3DVertexBuffer9* pVertices = m_pVertexBuffer->GetBuffer();
    IDirect3DIndexBuffer9* pIndices = m_pIndexBuffer->GetBuffer();
    if (!pVertices || !pIndices)
        return;

    for (int pass = 0; pass < nPasses; ++pass)
    {
        // Push and pop bracket one pass. Nothing between them may return early, or the state stack
        // would be left unbalanced.
        pCache->PushStates();
        // Streams are handed out in order: vertices on 0, then tangents if needed, then blend
        // data. With both, blend data lands on 2; without tangents it moves down to 1.
        UINT nextStream = kTangentStream;
        if (bTangents)
        {
            pCache->SetStreamSource(kTangentStream, tangents->GetBuffer(), tangents->GetOffset(),
                                    sizeof(TangentVertex));
            nextStream = kTangentStream + 1;
        }
        else
            pCache->SetStreamSource(kTangentStream, nullptr, 0, 0);

        const UINT afterSkin =
            m_bSkinningEnabled && m_pBlendStream ? BindBoneMatrices(pDevice, nextStream) : nextStream;
        // An unchanged number means no blend stream was bound, so the slot is cleared of whatever
        // an earlier mesh left there.
        if (afterSkin == nextStream)
            pCache->SetStreamSource(nextStream, nullptr, 0, 0);

        if (m_bFixedFunction)
        {
            pCache->SetFVF(m_FVF);
            pCache->SetVertexShader(nullptr);
        }
        if (bMaterial)
            m_pMaterial->Apply(pDevice, pass);
        // Set after Apply so that the mesh's own cull mode wins over one set by the material. Zero
        // means the mesh has none.
        if (m_CullMode != 0)
            pCache->SetRenderState(D3DRS_CULLMODE, m_CullMode);
        if (m_bDumpRenderInfo)
            DumpRenderInfo(static_cast<unsigned>(pass));

        // With no stream of its own beside the vertices, the mesh reaches its
        // range of the pooled buffer through the draw's base vertex rather
        // than the stream's offset: the meshes of one buffer bind it once.
        // The device counts the base vertex into the highest index it draws,
        // so a range beyond what it can index (65,535 on many) is reached
        // through the offset instead.
        const UINT offset = m_pVertexBuffer->GetOffset();
        // Direct3D adds the base vertex to every stream, so tangents or blend data at offsets of
        // their own rule it out. It counts whole strides: offset 6400 with stride 32 gives base
        // vertex 200, while offset 6410 must go through the stream offset. With 1000 vertices the
        // range ends at 1200, which may not exceed the highest index plus one. The 64-bit sums
        // keep a large limit from wrapping to zero.
        const bool bBaseVertex = !bTangents && afterSkin == nextStream && m_nStride > 0 && offset % m_nStride == 0 &&
                                 offset / m_nStride + static_cast<unsigned long long>(m_nVertexCount) <=
                                     static_cast<unsigned long long>(pCache->GetMaxVertexIndex()) + 1;
        const INT baseVertex = bBaseVertex ? static_cast<INT>(offset / m_nStride) : 0;
        pCache->SetIndices(pIndices);
        pCache->SetStreamSource(0, pVertices, bBaseVertex ? 0 : offset, m_nStride);
        const UINT start = m_pIndexBuffer->GetStartIndex();
        if (pCache->UpdateClipPlane())
        {
            // The clip plane has just moved into clip space for a vertex
            // shader: one triangle first lets the device take the new plane
            // before the mesh is drawn.
            pCache->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, m_nVertexCount, start, 1);
            pCache->UpdateClipPlane();
        }
        pCache->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, m_nVertexCount, start, m_nFaceCount);
        pCache->PopStates();
    }
}

// Copies vertices to the pooled buffer when bKind differs from the last upload that succeeded. If
// no writable memory is returned, the recorded kind stays as it was, so the next draw tries again.
void Mesh::UploadVertices(bool bKind)
{
    if (bKind == m_bLastUploadKind)
        return;
    const std::vector<BYTE>* pSource = m_pVertices.get();
    if (m_bSmoothNormals)
    {
        if (!m_bSmoothedBuilt)
            BuildSmoothedVertices();
        pSource = &m_SmoothedVertices;
    }
    BYTE* pData = GetWritableVertexData();
    if (!pData)
        return;
    // The smallest of the three sizes bounds the copy, so neither the source nor the pooled range
    // is overrun.
    const size_t bytes = std::min<size_t>({static_cast<size_t>(m_nStride) * m_nVertexCount, pSource->size(),
                                           static_cast<size_t>(m_pVertexBuffer->GetSize())});
    std::memcpy(pData, pSource->data(), bytes);
    m_bLastUploadKind = bKind;
}

// Gives all vertices at one position the same normal, even where the file's format keeps them
// apart for different texture coordinates. The work starts from a full copy, so a format without
// normals yields the plain vertices, and a vertex whose position no triangle uses keeps its
// normal.
void Mesh::BuildSmoothedVertices()
{
    m_SmoothedVertices = *m_pVertices;
    m_bSmoothedBuilt = true;
    VertexLayout layout;
    GetVertexLayout(&layout, m_FVF);
    if (!layout.m_bHasNormal)
        return;

    // Positions sit at the start of each vertex; memcpy reads them from the byte array without
    // relying on alignment.
    auto position = [&](UINT v) {
        D3DXVECTOR3 p;
        std::memcpy(&p, m_pVertices->data() + static_cast<size_t>(v) * m_nStride, sizeof(p));
        return p;
    };
    std::map<MeshPositionKey, std::vector<UINT>> verticesAt;
    for (UINT v = 0; v < m_nVertexCount; ++v)
        verticesAt[MeshPositionKey(position(v))].push_back(v);

    // Plain sums of the face normals around each place, not weighted.
    std::map<MeshPositionKey, D3DXVECTOR3> sums;
    const std::vector<WORD>& indices = *m_pIndices;
    for (UINT f = 0; f < m_nFaceCount; ++f)
    {
        const D3DXVECTOR3 p0 = position(indices[3 * f]), p1 = position(indices[3 * f + 1]),
                          p2 = position(indices[3 * f + 2]);
        // The order of the cross product sets which side the normal faces. For corners (0,0,0),
        // (1,0,0), (0,1,0) it gives (0,0,-1); swapping the edges would turn every smoothed normal
        // round.
        const D3DXVECTOR3 e2 = p2 - p0, e1 = p1 - p0;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e2, &e1);
        D3DXVec3Normalize(&n, &n);
        for (const D3DXVECTOR3* p : {&p0, &p1, &p2})
        {
            // emplace leaves an existing sum alone, so the zero vector is just the starting value
            // for a new position.
            auto it = sums.emplace(MeshPositionKey(*p), D3DXVECTOR3(0, 0, 0)).first;
            it->second += n;
        }
    }
    // Two faces with (0,0,-1) and one with (1,0,0) sum to (1,0,-2), about (0.45, 0, -0.89) after
    // normalizing, written to every vertex at that position.
    for (const auto& entry : sums)
    {
        D3DXVECTOR3 s;
        D3DXVec3Normalize(&s, &entry.second);
        for (UINT v : verticesAt[entry.first])
            std::memcpy(m_SmoothedVertices.data() + static_cast<size_t>(v) * m_nStride + layout.m_NormalOffset, &s,
                        sizeof(s));
    }
}

// Without bRecompute the last answer is returned unchecked. Otherwise the box is tested again when
// the planes or the device's world matrix differ in any byte from those of the last test.
bool Mesh::IsInFrustum(bool bRecompute)
{
    if (!bRecompute)
        return m_bInFrustum;
    const D3DXPLANE* pPlanes = GetFrustumPlanes();
    const D3DMATRIX* pWorld = CDeviceStateManager::GetInstance()->GetTransform(D3DTS_WORLD);
    if (m_bFrustumCached && std::memcmp(m_CachedPlanes, pPlanes, sizeof(m_CachedPlanes)) == 0 &&
        std::memcmp(&m_CachedWorld, pWorld, sizeof(m_CachedWorld)) == 0)
        return m_bInFrustum;
    std::memcpy(m_CachedPlanes, pPlanes, sizeof(m_CachedPlanes));
    m_CachedWorld = D3DXMATRIX(*pWorld);
    m_bFrustumCached = true;
    m_bInFrustum = IsBoxInFrustum(pPlanes);
    return m_bInFrustum;
}

bool Mesh::IsBoxInFrustum(const D3DXPLANE planes[6]) const
{
    // A mesh without an owner relies on m_CachedWorld, which IsInFrustum must therefore fill
    // before calling this.
    const D3DXMATRIX world = m_pOwner ? m_pOwner->GetWorldMatrix() : m_CachedWorld;
    D3DXVECTOR3 corners[8];
    for (int c = 0; c < 8; ++c)
        D3DXVec3TransformCoord(&corners[c], &m_Corners[c], &world);
    return CornersInside(corners, planes, 6);
}

// The box is placed with the device's current world transform, so that must already be this
// mesh's. The flag is cleared first: no manager, no active volume or a failed read all count as
// visible.
void Mesh::IsOccluded(IDirect3DDevice9* pDevice)
{
    m_bOccluded = false;
    if (!m_pOccluderManager || (m_pOwner && !m_pOwner->GetOcclusionTest()) ||
        m_pOccluderManager->GetActiveVolumeCount() == 0)
        return;
    D3DXMATRIX world;
    if (FAILED(pDevice->GetTransform(D3DTS_WORLD, &world)))
        return;
    D3DXVECTOR3 corners[8];
    for (int c = 0; c < 8; ++c)
        D3DXVec3TransformCoord(&corners[c], &m_Corners[c], &world);
    const size_t nVolumes = m_pOccluderManager->GetActiveVolumeCount();
    // One volume has to hide the whole box by itself; two that each cover half of it do not count.
    for (size_t v = 0; v < nVolumes && !m_bOccluded; ++v)
        m_bOccluded = CornersBehindAll(corners, m_pOccluderManager->GetActiveVolume(v), 5);
}

bool Mesh::TestOcclusion()
{
    IsOccluded(CDeviceStateManager::GetInstance()->GetDevice());
    return m_bOccluded;
}

void Mesh::SetSkinningEnabled(bool bOn)
{
    m_bSkinningEnabled = bOn;
    if (!bOn)
        return;
    if (!m_BlendVertices.empty() && !m_pBlendStream)
    {
        CreateBoneInfo();
        m_bBoneMatricesBuilt = false;
    }
    // The bind-pose box says nothing about where a skinned mesh is drawn.
    m_bCullingEnabled = false;
}

void Mesh::CreateBoneInfo()
{
    m_pBlendStream = CVertexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(m_BlendVertices.size() * sizeof(BlendVertex)), D3DFVF_XYZ | D3DFVF_DIFFUSE, 0,
        D3DPOOL_DEFAULT, false, "BoneInfo");
    BlendVertex* pData = reinterpret_cast<BlendVertex*>(m_pBlendStream->GetData(true));
    if (!pData)
        return;
    // The markers for unused slots are replaced in a copy, so m_BlendVertices keeps them for a
    // later rebuild. Indices {2, empty, empty, empty} become {2, 0, 0, 0} with the second and
    // third weights at zero, which stops bone 0 from pulling through them.
    for (size_t i = 0; i < m_BlendVertices.size(); ++i)
    {
        BlendVertex out = m_BlendVertices[i];
        for (int k = 0; k < 4; ++k)
        {
            const bool bEmpty = out.m_Indices[k] == BlendVertex::EmptyBoneIndex;
            if (k < 3 && bEmpty)
                out.m_Weights[k] = 0.0f;
            if (bEmpty)
                out.m_Indices[k] = 0;
        }
        pData[i] = out;
    }
}

// The lookup runs once and its outcome is kept, refusal included, so a missing bone is logged once
// rather than on every draw. One missing object refuses the whole skin.
bool Mesh::ResolveBones()
{
    if (m_bBonesResolved)
        return !m_bBonesRefused;
    m_bBonesResolved = true;
    m_bBonesRefused = false;
    m_BoneObjects.assign(m_Bones.size(), nullptr);
    for (const Bone& bone : m_Bones)
    {
        Object* pObject = m_pScene ? m_pScene->FindObject(bone.name) : nullptr;
        if (!pObject)
        {
            LogPrintf(&g_Log, "Refused skin of object %s mesh %u: no object named %s for its bone; drawn unskinned\n",
                      EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex,
                      EscapeForLog(bone.name, kMaxLoggedName).c_str());
            m_bBonesRefused = true;
            m_BoneObjects.clear();
            return false;
        }
        // Slots follow bone.index, not list order, so the indices must stay below m_Bones.size().
        m_BoneObjects[bone.index] = pObject;
    }
    return true;
}

void Mesh::UpdateBoneMatrices()
{
    // Set before the bones are resolved, so a refused skin is not tried again on each draw.
    m_bBoneMatricesBuilt = true;
    if (!ResolveBones())
        return;
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    m_BoneBindMatrices.assign(m_Bones.size(), identity);
    D3DXMATRIX ownerWorld = identity;
    if (m_pOwner)
        ComputeObjectWorldMatrix(&ownerWorld, m_pOwner);
    for (const Bone& bone : m_Bones)
    {
        D3DXMATRIX boneWorld, inverse;
        ComputeObjectWorldMatrix(&boneWorld, m_BoneObjects[bone.index]);
        if (!D3DXMatrixInverse(&inverse, nullptr, &boneWorld))
            inverse = identity;
        // Takes a vertex from mesh space to world and then into the bone's space, as both stand
        // now. With the owner at x = 10 and the bone at x = 12 this moves by -2; once the bone is
        // at x = 15, BindBoneMatrices adds 15, and a vertex at 2 is drawn at 15, still on its
        // bone.
        m_BoneBindMatrices[bone.index] = ownerWorld * inverse;
    }
}

// Returns the next free stream, or nStream itself when nothing was bound; Render tells the two
// cases apart by that number.
UINT Mesh::BindBoneMatrices(IDirect3DDevice9* /*pDevice*/, UINT nStream)
{
    if (!m_bBoneMatricesBuilt)
        UpdateBoneMatrices();
    if (m_bBonesRefused || !m_pBlendStream)
        return nStream;
    // The variable is looked up again when the material changes or the weak pointer has expired,
    // since an effect that is rebuilt may drop its old variables.
    if (m_pMaterial != m_pBoneVariableMaterial || m_pBoneMatricesVariable.expired())
    {
        m_pBoneVariableMaterial = m_pMaterial;
        m_pBoneMatricesVariable.reset();
        if (m_pMaterial)
        {
            if (m_pMaterial->IsDirty())
                m_pMaterial->UpdateEffect();
            if (Technique* pTechnique = m_pMaterial->GetTechnique())
            {
                const Technique::VariableTable& variables = pTechnique->GetVariables();
                auto it = variables.find("BoneMatrices");
                if (it != variables.end())
                    m_pBoneMatricesVariable = it->second.variable;
            }
        }
    }
    std::shared_ptr<EffectVariable> pVariable = m_pBoneMatricesVariable.lock();
    if (!pVariable)
        return nStream;

    // Three rows per bone: the first three columns of bind x bone world.
    m_BoneRows.resize(3 * m_BoneObjects.size());
    for (size_t i = 0; i < m_BoneObjects.size(); ++i)
    {
        D3DXMATRIX m;
        D3DXMatrixIdentity(&m);
        if (m_BoneObjects[i] && i < m_BoneBindMatrices.size())
            m = m_BoneBindMatrices[i] * m_BoneObjects[i]->GetWorldMatrix();
        // Each row holds a matrix column, so a dot product with (x, y, z, 1) gives one output
        // coordinate. The fourth column is left out, being (0, 0, 0, 1) for affine transforms.
        // Bone 2 fills rows 6 to 8.
        for (int column = 0; column < 3; ++column)
            m_BoneRows[3 * i + column] = D3DXVECTOR4(m(0, column), m(1, column), m(2, column), m(3, column));
    }
    pVariable->SetVectorArray(reinterpret_cast<const float*>(m_BoneRows.data()),
                              static_cast<unsigned>(m_BoneRows.size()));
    CDeviceStateManager::GetInstance()->SetStreamSource(nStream, m_pBlendStream->GetBuffer(),
                                                        m_pBlendStream->GetOffset(), sizeof(BlendVertex));
    return nStream + 1;
}
