/*
 * Finds where a ray meets a mesh, and draws or writes out mesh data for debugging. BuildPickTree
 * copies positions and triangles into a tree of nested cubes in the mesh's own space.
 * Mesh::IntersectRay brings the ray into that space and searches the tree; without a usable tree
 * or inverse it tests the buffers triangle by triangle in world space. The tree's triangles are
 * indices into m_PickPositions, so the two must be built together and again when the geometry
 * changes. The debug views hand their lines and boxes to CDebugInfo, and the dump writes to a
 * folder per mesh and pass.
 */
#include "Engine/Mesh.h"

#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/StringUtils.h"
#include "Engine/Technique.h"
#include "Engine/VectorMath.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const size_t kMaxLoggedName = 200;
float g_fDebugVectorLength = 0.01f;
DeviceStateDumper g_DeviceStateDumper;

const D3DXCOLOR kWhite(1, 1, 1, 1);

// Copies the bytes out, since a place in a vertex buffer need not be aligned or hold a real
// D3DXVECTOR3 object.
D3DXVECTOR3 ReadVector(const BYTE* pBytes)
{
    D3DXVECTOR3 v;
    std::memcpy(&v, pBytes, sizeof(v));
    return v;
}

} // namespace

using VectorMath::TransformCoord;
using VectorMath::TransformNormal;

void SetDebugVectorLength(float length)
{
    g_fDebugVectorLength = length;
}

float GetDebugVectorLength()
{
    return g_fDebugVectorLength;
}

// An empty dumper switches the state dump off, as DumpRenderInfo tests it before the call.
void SetDeviceStateDumper(const DeviceStateDumper& dumper)
{
    g_DeviceStateDumper = dumper;
}

std::string GetRenderInfoRoot()
{
    return GetLogFolder() + "RenderInfo";
}

// Builds the node for a cube with edge size around centre. A triangle that reaches into several
// child cubes is kept in each of them, so none is lost at a border.
PickTreeNode PickTreeNode::Build(float size, const D3DXVECTOR3& centre, const std::vector<PickTriangle>& candidates,
                                 const std::vector<D3DXVECTOR3>& positions, unsigned depth)
{
    PickTreeNode node;
    node.m_Centre = centre;
    node.m_fSize = size;
    // A mesh gathered in one point has no cube to scale into: its (empty)
    // triangles stay in one leaf.
    if (!(size > 0.0f))
    {
        node.m_Triangles = candidates;
        return node;
    }

    std::vector<PickTriangle> selection;
    for (const PickTriangle& triangle : candidates)
    {
        float corners[3][3];
        for (int c = 0; c < 3; ++c)
        {
            // Scaled this way the cube's faces lie at -0.5 and 0.5: with size 8 around the origin,
            // a coordinate of 4 becomes 0.5.
            const D3DXVECTOR3 scaled = (positions[triangle.m_Corners[c]] - centre) / size;
            corners[c][0] = scaled.x;
            corners[c][1] = scaled.y;
            corners[c][2] = scaled.z;
        }
        if (TriangleIntersectsUnitCube(corners[0], corners[1], corners[2]))
            selection.push_back(triangle);
    }
    // The depth limit is needed because triangles that meet in one point share a cube however
    // small it gets. An empty selection makes an empty leaf.
    if (selection.size() <= 1 || depth >= MaxDepth)
    {
        node.m_Triangles = std::move(selection);
        return node;
    }
    const float quarter = size / 4;
    node.m_Children.reserve(8);
    for (int octant = 0; octant < 8; ++octant)
    {
        // Each bit of octant picks the side on one axis: 5 is binary 101, so plus x, minus y, plus
        // z. A cube of size 8 has children of size 4 with centres 2 away on each axis, which fill
        // it exactly.
        const D3DXVECTOR3 offset((octant & 1) ? quarter : -quarter, (octant & 2) ? quarter : -quarter,
                                 (octant & 4) ? quarter : -quarter);
        node.m_Children.push_back(Build(size / 2, centre + offset, selection, positions, depth + 1));
    }
    return node;
}

// Stops at the first hit it finds: a leaf answers with the first triangle in its list that the ray
// meets, and children are tried by the distance of their centres from the origin. pFace may be
// null.
bool PickTreeNode::IntersectRay(const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                                const std::vector<D3DXVECTOR3>& positions, D3DXVECTOR3* pPoint, UINT* pFace) const
{
    const D3DXVECTOR3 half(m_fSize / 2, m_fSize / 2, m_fSize / 2);
    if (!RayIntersectsBox(origin, direction, m_Centre - half, m_Centre + half))
        return false;
    for (const PickTriangle& triangle : m_Triangles)
        if (RayIntersectsTriangle(pPoint, positions[triangle.m_Corners[0]], positions[triangle.m_Corners[1]],
                                  positions[triangle.m_Corners[2]], origin, direction))
        {
            if (pFace)
                *pFace = triangle.m_nFace;
            return true;
        }
    if (m_Children.empty())
        return false;

    float distances[8];
    size_t order[8];
    for (size_t i = 0; i < m_Children.size() && i < 8; ++i)
    {
        const D3DXVECTOR3 between = m_Children[i].m_Centre - origin;
        distances[i] = D3DXVec3Length(&between);
        order[i] = i;
    }
    const size_t nChildren = std::min<size_t>(m_Children.size(), 8);
    // The stable sort keeps children at equal distance in octant order, so the same ray gives the
    // same answer each time.
    std::stable_sort(order, order + nChildren, [&](size_t a, size_t b) { return distances[a] < distances[b]; });
    for (size_t i = 0; i < nChildren; ++i)
        if (m_Children[order[i]].IntersectRay(origin, direction, positions, pPoint, pFace))
            return true;
    return false;
}

void PickTreeNode::Draw(const D3DXMATRIX& world) const
{
    // Inner nodes hold no triangles themselves, so only filled leaves show.
    if (!m_Triangles.empty())
        CDebugInfo::GetInstance()->AddBox(TransformCoord(m_Centre, world), D3DXVECTOR3(m_fSize, m_fSize, m_fSize),
                                          world, kWhite);
    for (const PickTreeNode& child : m_Children)
        child.Draw(world);
}

void Mesh::BuildPickTree()
{
    const std::vector<BYTE>& vertices = *m_pVertices;
    m_PickPositions.clear();
    m_PickPositions.reserve(m_nVertexCount);
    // Stops at the last vertex that lies whole inside the data, whatever the stored count says.
    // The position must be the first thing in a vertex.
    for (UINT v = 0; v < m_nVertexCount && (static_cast<size_t>(v) + 1) * m_nStride <= vertices.size(); ++v)
        m_PickPositions.push_back(ReadVector(vertices.data() + static_cast<size_t>(v) * m_nStride));

    const std::vector<WORD>& indices = *m_pIndices;
    std::vector<PickTriangle> candidates;
    candidates.reserve(m_nFaceCount);
    for (UINT f = 0; f < m_nFaceCount && 3 * f + 2 < indices.size(); ++f)
    {
        // The face number is stored with the triangle, so skipping a bad one does not shift the
        // numbers of those after it.
        PickTriangle triangle = {{indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]}, f};
        // The pack checks keep indices inside the vertices; a stray one
        // would read past the positions.
        if (std::all_of(std::begin(triangle.m_Corners), std::end(triangle.m_Corners),
                        [&](uint32_t i) { return i < m_PickPositions.size(); }))
            candidates.push_back(triangle);
    }

    // The root cube is centred on the object's origin, not on the box.
    float c = 0.0f;
    // Takes the largest distance from the origin along any axis. A box from (-1,0,0) to (3,2,1)
    // gives 3, so the cube runs from -3 to 3 and holds the whole box.
    for (const D3DXVECTOR3& corner : m_Corners)
        c = std::max({c, std::fabs(corner.x), std::fabs(corner.y), std::fabs(corner.z)});
    m_PickTree = PickTreeNode::Build(2 * c, D3DXVECTOR3(0, 0, 0), candidates, m_PickPositions, 0);
}

// Ray and hit point are in world space on both paths. pHit is required and pFace may be null; on a
// miss neither is written.
bool Mesh::IntersectRay(D3DXVECTOR3* pHit, UINT* pFace, const D3DXVECTOR3& origin, const D3DXVECTOR3& direction,
                        const D3DXMATRIX& world) const
{
    D3DXMATRIX inverse;
    // A world matrix that flattens the mesh has no inverse and leads to the buffer search below. A
    // miss in the tree is final and does not.
    if (!m_PickTree.IsEmpty() && D3DXMatrixInverse(&inverse, nullptr, &world))
    {
        // The whole inverse carries the direction too, so that a scale that
        // differs between the axes still bends the ray as it bends the mesh.
        D3DXVECTOR3 point;
        if (!m_PickTree.IntersectRay(TransformCoord(origin, inverse), TransformNormal(direction, inverse),
                                     m_PickPositions, &point, pFace))
            return false;
        *pHit = TransformCoord(point, world);
        return true;
    }

    if (!m_pVertexBuffer || !m_pIndexBuffer)
        return false;
    const BYTE* pVertices = m_pVertexBuffer->GetData(false);
    const WORD* pIndices = reinterpret_cast<const WORD*>(m_pIndexBuffer->GetData(false));
    if (!pVertices || !pIndices)
        return false;
    // Counts are cut to what the buffers hold, and a stride of 0 is not divided by. Three faces
    // ask for 9 indices, but 16 bytes hold 8, so only two triangles are tested.
    const size_t nVertices = std::min<size_t>(m_nVertexCount, m_pVertexBuffer->GetSize() / std::max(m_nStride, 1u));
    const size_t nIndices = std::min<size_t>(3 * static_cast<size_t>(m_nFaceCount), m_pIndexBuffer->GetSize() / 2);
    // Here the triangles go to world space instead of the ray to the mesh, so no inverse is
    // needed. All of them are tested and the nearest hit wins.
    float best = FLT_MAX;
    bool bHit = false;
    for (size_t i = 0; i + 2 < nIndices; i += 3)
    {
        D3DXVECTOR3 corners[3];
        bool bInside = true;
        for (int c = 0; c < 3 && bInside; ++c)
        {
            const size_t v = pIndices[i + c];
            bInside = v < nVertices;
            if (bInside)
                corners[c] = TransformCoord(ReadVector(pVertices + v * m_nStride), world);
        }
        D3DXVECTOR3 point;
        if (!bInside || !RayIntersectsTriangle(&point, corners[0], corners[1], corners[2], origin, direction))
            continue;
        const D3DXVECTOR3 between = point - origin;
        const float distance = D3DXVec3Length(&between);
        if (distance < best)
        {
            best = distance;
            bHit = true;
            *pHit = point;
            if (pFace)
                *pFace = static_cast<UINT>(i / 3);
        }
    }
    return bHit;
}

// Draws the mesh as a white wireframe, then normals in red, tangents in green and binormals in
// blue. The states pushed here are popped on the last line, so a return in between would leave
// them changed.
void Mesh::DrawVectors()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    IDirect3DDevice9* pDevice = pCache->GetDevice();
    pCache->PushStates();
    if (pDevice && !m_bRefused && m_pVertexBuffer && m_pIndexBuffer && m_nFaceCount > 0)
    {
        m_pVertexBuffer->Update();
        m_pIndexBuffer->Update();
        pCache->SetIndices(m_pIndexBuffer->GetBuffer());
        pCache->SetStreamSource(0, m_pVertexBuffer->GetBuffer(), m_pVertexBuffer->GetOffset(), m_nStride);
        // A vertex format with both shaders null selects the fixed-function pipeline.
        pCache->SetFVF(m_FVF);
        pCache->SetVertexShader(nullptr);
        pCache->SetPixelShader(nullptr);
        pCache->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
        pCache->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
        // Stage 0 takes colour and alpha from this factor alone, so textures, lighting and vertex
        // colours have no effect; disabling stage 1 ends the chain there.
        pCache->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
        pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pCache->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, m_nVertexCount, m_pIndexBuffer->GetStartIndex(),
                                      m_nFaceCount);
    }

    const D3DXMATRIX world = m_pOwner ? m_pOwner->GetWorldMatrix() : VectorMath::Identity();
    D3DXMATRIX normals;
    if (!D3DXMatrixInverse(&normals, nullptr, &world))
        normals = world;
    // With the inverse above this makes the inverse transpose, which keeps normals square to a
    // surface scaled unevenly. Under scale (2,1,1) the normal (1,1,0) becomes (0.5,1,0), still at
    // right angles to the edge (1,-1,0), now (2,-1,0).
    D3DXMatrixTranspose(&normals, &normals);
    const float length = g_fDebugVectorLength;
    const BYTE* pVertices = m_pVertexBuffer ? m_pVertexBuffer->GetData(false) : nullptr;
    VertexLayout layout;
    GetVertexLayout(&layout, m_FVF);
    if (pVertices && m_nStride > 0)
    {
        const std::shared_ptr<CManagedVertexBuffer>& tangents =
            m_bSmoothNormals ? m_pSmoothedTangentStream : m_pTangentStream;
        const BYTE* pTangents = tangents ? tangents->GetData(false) : nullptr;
        const size_t nVertices = std::min<size_t>(m_nVertexCount, m_pVertexBuffer->GetSize() / m_nStride);
        // Zero without a tangent stream, so the loop then draws normals only; a short stream stops
        // the tangents early.
        const size_t nTangents = pTangents ? tangents->GetSize() / sizeof(TangentVertex) : 0;
        CDebugInfo* pDebug = CDebugInfo::GetInstance();
        for (size_t v = 0; v < nVertices; ++v)
        {
            const BYTE* pVertex = pVertices + v * m_nStride;
            const D3DXVECTOR3 p = TransformCoord(ReadVector(pVertex), world);
            if (layout.m_bHasNormal)
                pDebug->AddLine(p, p + length * TransformNormal(ReadVector(pVertex + layout.m_NormalOffset), normals),
                                D3DXCOLOR(1, 0, 0, 1));
            if (v >= nTangents)
                continue;
            const BYTE* pTangent = pTangents + v * sizeof(TangentVertex);
            pDebug->AddLine(p, p + length * TransformNormal(ReadVector(pTangent), normals), D3DXCOLOR(0, 1, 0, 1));
            // The second vector is read 16 bytes into a TangentVertex, so a change to that struct
            // must be matched here.
            pDebug->AddLine(p, p + length * TransformNormal(ReadVector(pTangent + 16), normals),
                            D3DXCOLOR(0, 0, 1, 1));
        }
    }
    pCache->PopStates();
}

void Mesh::DrawPickTree(const D3DXMATRIX& world) const
{
    m_PickTree.Draw(world);
}

void Mesh::DrawBones()
{
    if (m_Bones.empty() || !ResolveBones())
        return;
    const D3DXVECTOR3 extent = m_BoundsMax - m_BoundsMin;
    const float s = 0.1f * std::min({extent.x, extent.y, extent.z});
    for (Object* pBone : m_BoneObjects)
    {
        if (!pBone)
            continue;
        // Starts from a small cube at the bone's origin, so a bone without children still shows,
        // and grows to take in each child. With s = 0.2 and a child at (1,0,0), the box runs from
        // -0.1 to 1 on x and from -0.1 to 0.1 on y and z.
        D3DXVECTOR3 low(-s / 2, -s / 2, -s / 2), high(s / 2, s / 2, s / 2);
        for (const Object* pChild : pBone->GetChildren())
        {
            const D3DXMATRIX& local = pChild->GetLocalMatrix();
            const D3DXVECTOR3 at(local._41, local._42, local._43);
            D3DXVec3Minimize(&low, &low, &at);
            D3DXVec3Maximize(&high, &high, &at);
        }
        const D3DXMATRIX& world = pBone->GetWorldMatrix();
        // The midpoint is transformed as an offset, without translation, because the bone's
        // position is added separately.
        const D3DXVECTOR3 centre = *pBone->GetPosition() + TransformNormal((low + high) * 0.5f, world);
        CDebugInfo::GetInstance()->AddBox(centre, high - low, world, kWhite);
    }
}

// CreateDirectoryA makes one level only, so the parent folder must exist. Its result is not
// needed: a folder already there is fine, and without one fopen fails and nothing is written.
void Mesh::WriteMeshInfo(const std::string& folder)
{
    CreateDirectoryA(folder.c_str(), nullptr);
    FILE* pFile = std::fopen((folder + "\\MeshInfo.txt").c_str(), "w");
    if (!pFile)
        return;
    if (m_pMaterial)
    {
        MaterialEffect& effect = m_pMaterial->GetEffect();
        Technique* pTechnique = effect.GetChosenTechnique();
        if (pTechnique && m_pMaterial->IsOmniPass())
        {
            const Technique* pAmbient = effect.GetAmbientTechnique();
            std::fprintf(pFile, "Ambient effect: %s [%u]\n", pAmbient->GetName().c_str(),
                         static_cast<unsigned>(pAmbient->GetPassCount()));
        }
        if (pTechnique)
            std::fprintf(pFile, "Effect: %s; Technique: %s [%u]\n", effect.GetName().c_str(),
                         pTechnique->GetName().c_str(), static_cast<unsigned>(pTechnique->GetPassCount()));
    }
    std::fclose(pFile);
}

// A name that comes out as Door, with mesh 3 and pass 1, gives Door_Mesh03_Pass01, so passes do
// not overwrite each other.
std::string Mesh::GetRenderInfoFolder(unsigned nPass) const
{
    // The owner's name comes from a pack: made safe, it cannot leave the
    // one folder the dumps go in.
    return GetRenderInfoRoot() + "\\" +
           FormatString("%s_Mesh%02u_Pass%02u", MakeSafeFileName(OwnerName()).c_str(), m_nIndex, nPass);
}

void Mesh::DumpRenderInfo(unsigned nPass)
{
    LogPrintf(&g_Log, "Out render information %u mesh of %s object\n", m_nIndex,
              EscapeForLog(OwnerName(), kMaxLoggedName).c_str());
    // The root comes first, since the folder for this mesh and pass can only be made inside an
    // existing one.
    CreateDirectoryA(GetRenderInfoRoot().c_str(), nullptr);
    const std::string folder = GetRenderInfoFolder(nPass);
    if (g_DeviceStateDumper)
        g_DeviceStateDumper(folder.c_str());
    WriteMeshInfo(folder);
}
