/*
 * Turns scene records into drawable meshes: the data is validated, split into plain vertices and
 * separate blend data, optionally reordered for the vertex cache, and copied into managed vertex
 * and index buffers. m_pVertices and m_pIndices stay in system memory as the source for bounds and
 * copies, while frame interpolation and triangle sorting write only to the managed buffers. Copied
 * meshes share those arrays; Clone gives the new mesh its own vertices. The loading order matters,
 * because later stages read the format, stride and blend data that earlier ones leave behind.
 */
#include "Engine/Mesh.h"

#include "Engine/GeomObject.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/SceneLinks.h"
#include "Engine/ScenePack.h"
#include "Engine/ScenePackValidation.h"
#include "Engine/StringUtils.h"

#include <dxerr9.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

namespace
{
// Read while a mesh loads, so a change leaves meshes that are already loaded as they are.
bool g_bMeshOptimizationEnabled = true;
// While this is empty, Optimize falls back to OptimizeFacesOnDevice.
MeshFaceOptimizer g_FaceOptimizer;

const size_t kMaxLoggedName = 200;
// Bytes of position and normal that a vertex animation frame replaces.
const UINT kAnimatedVertexBytes = 24;

HRESULT OptimizeFacesOnDevice(const WORD* pIndices, UINT nFaces, UINT nVertices, DWORD* pFaceRemap)
{
    // FALSE says the indices are 16 bits wide. Optimize reads the result as the old face number
    // for each new place.
    return D3DXOptimizeFaces(pIndices, nFaces, nVertices, FALSE, pFaceRemap);
}

// Every face exactly once: anything else would lose or repeat triangles.
bool IsPermutation(const std::vector<DWORD>& remap)
{
    // With as many entries as faces, no entry out of range and none repeated, every face must
    // occur: {1, 0, 2} passes, {0, 0, 2} fails at its second entry. The range test comes first
    // because it guards the lookup in seen.
    std::vector<bool> seen(remap.size(), false);
    for (DWORD face : remap)
    {
        if (face >= remap.size() || seen[face])
            return false;
        seen[face] = true;
    }
    return true;
}

D3DXVECTOR3 ReadPosition(const BYTE* pVertex)
{
    D3DXVECTOR3 p;
    // Copied bytewise, as a vertex inside a byte array is not a D3DXVECTOR3 object that could be
    // read through a cast pointer.
    std::memcpy(&p, pVertex, sizeof(p));
    return p;
}

// Locks the whole buffer, fills it by its description and unlocks it; a
// failed lock is returned as it is.
template <class TDesc, class TBuffer, class TFill> HRESULT LockAndFill(TBuffer* pBuffer, TFill fill)
{
    void* pData = nullptr;
    const HRESULT hr = pBuffer->Lock(0, 0, &pData, 0);
    if (FAILED(hr))
        return hr;
    TDesc desc;
    pBuffer->GetDesc(&desc);
    fill(pData, desc);
    return pBuffer->Unlock();
}

int32_t GridCoordinate(float value)
{
    // Ten thousand steps per unit, cut towards zero: 1.23456 becomes 12345. The product is a
    // double so that large values can be compared with the int limits before the cast, which would
    // be undefined outside them; 300000 gives 3000000000 and is held at INT_MAX.
    const double scaled = static_cast<double>(value) * 10000.0;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends up at
    // INT_MIN.
    if (!(scaled > INT_MIN))
        return INT_MIN;
    if (!(scaled < INT_MAX))
        return INT_MAX;
    return static_cast<int32_t>(scaled);
}
} // namespace

void SetMeshOptimizationEnabled(bool bEnabled)
{
    g_bMeshOptimizationEnabled = bEnabled;
}

void SetMeshFaceOptimizer(const MeshFaceOptimizer& optimizer)
{
    g_FaceOptimizer = optimizer;
}

// Fills pRemap with the new number of each old vertex, counted in order of first use; unused
// vertices follow at the end. With five vertices and the triangle 3, 1, 0 the result is {2, 1, 3,
// 0, 4}. The result is a permutation, so reordered vertices fit in an array of the same size.
void BuildVertexRemapFromFaces(const WORD* pIndices, UINT nIndices, UINT nVertices, std::vector<DWORD>* pRemap)
{
    const DWORD kUnset = 0xFFFFFFFF;
    pRemap->assign(nVertices, kUnset);
    DWORD next = 0;
    for (UINT i = 0; i < nIndices; ++i)
    {
        const WORD v = pIndices[i];
        // Indices beyond the vertex count are skipped and use up no number.
        if (v < nVertices && (*pRemap)[v] == kUnset)
            (*pRemap)[v] = next++;
    }
    for (DWORD& slot : *pRemap)
        if (slot == kUnset)
            slot = next++;
}

MeshPositionKey::MeshPositionKey(const D3DXVECTOR3& position)
    : x(GridCoordinate(position.x)), y(GridCoordinate(position.y)), z(GridCoordinate(position.z)), scale(10000)
{
}

// Orders by x, then y, then z on whole numbers, so positions that fall into the same grid cell
// count as equal keys. The scale takes no part.
bool MeshPositionKey::operator<(const MeshPositionKey& other) const
{
    if (x != other.x)
        return x < other.x;
    if (y != other.y)
        return y < other.y;
    return z < other.z;
}

// Keeps only position and normal of each vertex. A refused record, or one without normals, leaves
// m_Vertices empty, and Mesh::InterpolateFrames then moves nothing.
SoftwareMesh::SoftwareMesh(const ScenePack::Mesh& record, const std::string& owner, unsigned nIndex)
{
    if (!ValidateScenePackMesh(record, owner, nIndex))
        return;
    const DWORD fvf = static_cast<DWORD>(record.vertexformat());
    const UINT stride = GetScenePackVertexSize(fvf);
    VertexLayout layout;
    GetVertexLayout(&layout, fvf);
    if (!layout.m_bHasNormal)
    {
        LogPrintf(&g_Log, "Refused scene record %s: mesh %u: animation frame without normals\n",
                  EscapeForLog(owner, kMaxLoggedName).c_str(), nIndex);
        return;
    }
    const UINT count = static_cast<UINT>(record.numvertices());
    m_Vertices.resize(count);
    const BYTE* pData = reinterpret_cast<const BYTE*>(record.vertices().data());
    for (UINT i = 0; i < count; ++i)
    {
        const BYTE* pVertex = pData + static_cast<size_t>(i) * stride;
        std::memcpy(&m_Vertices[i].m_Position, pVertex, 12);
        std::memcpy(&m_Vertices[i].m_Normal, pVertex + layout.m_NormalOffset, 12);
    }
}

Mesh::Mesh(const ScenePack::Mesh& record, CObjectScene* pScene, GeomObject* pOwner, unsigned nIndex, bool bOptimise)
    : m_pVertices(std::make_shared<std::vector<BYTE>>()), m_pIndices(std::make_shared<std::vector<WORD>>()),
      m_pOwner(pOwner), m_nIndex(nIndex), m_pScene(pScene)
{
    D3DXMatrixIdentity(&m_CachedWorld);
    // Must be known before LoadFromRecord, which passes it on to UploadVertices.
    m_bSmoothNormals = pScene && pScene->MatchesNamePattern(OwnerName());
    LoadFromRecord(record, pScene, bOptimise);
    ComputeBounds();
}

Mesh::Mesh(const Mesh& other) : RefCounter(other)
{
    *this = other;
    // The assignment above copies every member, so these two are reset after it: a copy starts
    // without an occluder manager and not occluded.
    m_pOccluderManager = nullptr;
    m_bOccluded = false;
}

Mesh& Mesh::operator=(const Mesh& other) = default;

Mesh::~Mesh() = default;

std::string Mesh::OwnerName() const
{
    return m_pOwner ? m_pOwner->GetName() : std::string();
}

std::string Mesh::BufferTag(const char* pszSuffix) const
{
    // Owner "Crate", mesh 3 and suffix "_clone" give "Crate_mesh03_clone".
    return OwnerName() + FormatString("_mesh%02u%s", m_nIndex, pszSuffix);
}

DWORD Mesh::UsageForVertexBuffers() const
{
    DWORD usage = 0;
    // An override wins even over a skinned mesh's need for a dynamic buffer; D3DUSAGE_WRITEONLY is
    // added in each case.
    if (m_bUsageOverrideSet)
        usage = m_UsageOverride;
    else if (!m_BlendVertices.empty())
        usage = D3DUSAGE_DYNAMIC;
    return usage | D3DUSAGE_WRITEONLY;
}

std::shared_ptr<CManagedVertexBuffer> Mesh::CreateVertexRange(UINT nBytes, DWORD fvf, const char* pszSuffix) const
{
    // The default pool accepts both static and dynamic usage; Direct3D 9 refuses D3DUSAGE_DYNAMIC
    // in the managed pool.
    return CVertexBufferManager::GetInstance()->CreateBuffer(nBytes, fvf, UsageForVertexBuffers(), D3DPOOL_DEFAULT,
                                                             false, BufferTag(pszSuffix));
}

void Mesh::LoadFromRecord(const ScenePack::Mesh& record, CObjectScene* pScene, bool bOptimise)
{
    const std::string owner = OwnerName();
    m_FVF = static_cast<DWORD>(record.vertexformat());
    m_nStride = GetScenePackVertexSize(m_FVF);
    if (!ValidateScenePackMesh(record, owner, m_nIndex))
    {
        // Nothing of a refused record is read: the mesh stays empty, has no
        // buffers and draws nothing.
        m_bRefused = true;
        m_nVertexCount = 0;
        m_nFaceCount = 0;
        return;
    }
    if (m_FVF & D3DFVF_DIFFUSE)
        LogPrintf(&g_Log, "Object %s[%u] have vertex color.\n", EscapeForLog(owner, kMaxLoggedName).c_str(), m_nIndex);

    m_nVertexCount = static_cast<UINT>(record.numvertices());
    m_pVertices->assign(record.vertices().begin(), record.vertices().end());
    // Splitting comes first: LoadBones returns at once unless m_BlendVertices has been filled.
    SplitBlendData();
    LoadBones(record);

    // Indices left over after the last whole triangle are dropped: 7 indices give 2 triangles and
    // 6 stored indices.
    m_nFaceCount = static_cast<UINT>(record.numindices()) / 3;
    const std::string& bytes = record.indices();
    m_pIndices->resize(3 * m_nFaceCount);
    // The record stores each index with its low byte first, so 0x34, 0x12 reads as 0x1234. The
    // cast to BYTE keeps a char of 0x80 or more from being sign-extended into the upper bits.
    for (size_t i = 0; i < m_pIndices->size(); ++i)
        (*m_pIndices)[i] = static_cast<WORD>(static_cast<BYTE>(bytes[2 * i]) | static_cast<BYTE>(bytes[2 * i + 1]) << 8);

    // Optimize moves vertices but not m_BlendVertices, so a skinned mesh must keep its order or
    // its weights would belong to other vertices. It is still called then, because it also creates
    // the buffers.
    Optimize(bOptimise && m_BlendVertices.empty() && g_bMeshOptimizationEnabled);
    UploadVertices(m_bSmoothNormals);
    FindMaterial(record.materialname(), pScene);
}

void Mesh::SplitBlendData()
{
    const DWORD kSplitBits = 0x100C;
    if (!(m_FVF & kSplitBits))
        return;

    // What follows x, y and z in the position part: blend values by the
    // position type, or the w of a pre-transformed or homogeneous position.
    UINT nBetas = 0, nExtra = 0;
    switch (m_FVF & D3DFVF_POSITION_MASK)
    {
    case D3DFVF_XYZRHW:
    case D3DFVF_XYZW:
        nExtra = 4;
        break;
    case D3DFVF_XYZB1:
    case D3DFVF_XYZB2:
    case D3DFVF_XYZB3:
    case D3DFVF_XYZB4:
    case D3DFVF_XYZB5:
        // The blend position types are two apart: D3DFVF_XYZB3 is 0x00A and D3DFVF_XYZB1 is 0x006,
        // so (10 - 6) / 2 + 1 gives 3 values, or 12 bytes.
        nBetas = ((m_FVF & D3DFVF_POSITION_MASK) - D3DFVF_XYZB1) / 2 + 1;
        nExtra = 4 * nBetas;
        break;
    default:
        break;
    }
    // With a LASTBETA flag the last of the values holds four packed bone indices and not a weight.
    // D3DFVF_XYZB3 then has two weights, at bytes 12 and 16, and its indices at byte 20.
    const bool bIndexed = nBetas > 0 && (m_FVF & (D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR));
    const UINT nWeights = nBetas - (bIndexed ? 1 : 0);

    const DWORD newFVF =
        (m_FVF & ~(D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR)) | D3DFVF_XYZ;
    const UINT newStride = m_nStride - nExtra;
    // The tail is everything after the position part, such as normal, colour and texture
    // coordinates. It moves up to byte 12, where it starts in a plain D3DFVF_XYZ vertex.
    const UINT nTail = m_nStride - 12 - nExtra;
    auto pSplit = std::make_shared<std::vector<BYTE>>(static_cast<size_t>(newStride) * m_nVertexCount);
    if (nBetas > 0)
        m_BlendVertices.resize(m_nVertexCount);
    for (UINT i = 0; i < m_nVertexCount; ++i)
    {
        const BYTE* pFrom = m_pVertices->data() + static_cast<size_t>(i) * m_nStride;
        BYTE* pTo = pSplit->data() + static_cast<size_t>(i) * newStride;
        std::memcpy(pTo, pFrom, 12);
        std::memcpy(pTo + 12, pFrom + 12 + nExtra, nTail);
        if (nBetas == 0)
            continue;
        BlendVertex& blend = m_BlendVertices[i];
        for (UINT k = 0; k < 3; ++k)
        {
            // At most three weights are kept, and the ones the format lacks are 0.
            blend.m_Weights[k] = 0.0f;
            if (k < nWeights)
                std::memcpy(&blend.m_Weights[k], pFrom + 12 + 4 * k, 4);
        }
        if (bIndexed)
        {
            const BYTE* pIndices = pFrom + 12 + 4 * (nBetas - 1);
            if (m_FVF & D3DFVF_LASTBETA_D3DCOLOR)
            {
                // A colour's bytes lie as blue, green, red, alpha and are
                // read as red, green, blue, alpha.
                const BYTE swizzled[4] = {pIndices[2], pIndices[1], pIndices[0], pIndices[3]};
                std::memcpy(blend.m_Indices, swizzled, 4);
            }
            else
                std::memcpy(blend.m_Indices, pIndices, 4);
        }
        else
        {
            // Without indices the weights blend the first matrices in order,
            // one more than there are weights.
            for (UINT k = 0; k < 4; ++k)
                blend.m_Indices[k] = k <= nWeights ? static_cast<BYTE>(k) : BlendVertex::EmptyBoneIndex;
        }
    }
    // Replaced only after the loop, which still needs the old format and stride to read the
    // source. Bounds, optimising and uploading then see plain D3DFVF_XYZ vertices.
    m_FVF = newFVF;
    m_nStride = newStride;
    m_pVertices = pSplit;
}

void Mesh::LoadBones(const ScenePack::Mesh& record)
{
    if (m_BlendVertices.empty())
        return;
    const size_t nBones = static_cast<size_t>(record.bone_size());
    std::string problem;
    for (const ScenePack::Bone& bone : record.bone())
    {
        // Only the low byte counts, to match the BYTE indices stored in the vertices. Slots run
        // from 0 to nBones - 1, so with two bones slot 2 is refused.
        const BYTE slot = static_cast<BYTE>(bone.index() & 0xFF);
        if (slot >= nBones)
        {
            problem = FormatString("bone %s has slot %u of %u", EscapeForLog(bone.name(), kMaxLoggedName).c_str(),
                                   slot, static_cast<unsigned>(nBones));
            break;
        }
        m_Bones.push_back(Bone{bone.name(), slot});
    }
    // The break leaves only the inner loop; the test for an empty problem ends the outer one, so
    // the first fault found is the one logged. Vertices without stored indices are checked too:
    // two weights refer to bones 0, 1 and 2 and so need three bones.
    for (size_t i = 0; problem.empty() && i < m_BlendVertices.size(); ++i)
        for (BYTE index : m_BlendVertices[i].m_Indices)
            if (index != BlendVertex::EmptyBoneIndex && index >= nBones)
            {
                problem = FormatString("vertex %u names bone %u of %u", static_cast<unsigned>(i), index,
                                       static_cast<unsigned>(nBones));
                break;
            }
    if (problem.empty())
        return;
    // The bone arrays have no entry there: the skin is refused and the mesh
    // keeps its bind pose.
    LogPrintf(&g_Log, "Refused scene record %s: mesh %u: %s; drawn without its skin\n",
              EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), m_nIndex, problem.c_str());
    // With both lists empty the mesh counts as unskinned from here on: it may be optimised, and
    // its buffers are not made dynamic unless an override says so.
    m_Bones.clear();
    m_BlendVertices.clear();
}

void Mesh::FindMaterial(const std::string& name, CObjectScene* pScene)
{
    Material* pMaterial = pScene ? pScene->GetMaterial(name) : nullptr;
    if (!pMaterial)
    {
        // The scene does not list it; copies of this mesh share it and the
        // last of them frees it.
        m_pOwnedMaterial = std::make_shared<Material>();
        m_pOwnedMaterial->SetName(name);
        pMaterial = m_pOwnedMaterial.get();
    }
    else if (pMaterial->IsMapPresent(MapId::Light))
    {
        // A light map's coordinate index is reset only if the vertices carry exactly one texture
        // set. m_FVF is already the split format here.
        VertexLayout layout;
        GetVertexLayout(&layout, m_FVF);
        if (layout.m_TextureSetCount == 1)
            if (Map* pLight = pMaterial->GetMap(MapId::Light))
                pLight->ResetTexCoordIndex();
    }
    m_pMaterial = pMaterial;
    // Taken once from the material; SetMaterial refreshes it when another one is given.
    m_bTransparent = pMaterial->HasAlphaMap();
}

// Reorders triangles and then vertices if asked to, and in any case creates and fills the index
// and vertex buffers. If the optimiser fails, the failure is logged and the mesh is uploaded in
// its original order.
void Mesh::Optimize(bool bOptimise)
{
    std::vector<WORD>& indices = *m_pIndices;
    bool bReordered = false;
    if (bOptimise && m_nFaceCount > 0)
    {
        std::vector<DWORD> faceRemap(m_nFaceCount);
        const MeshFaceOptimizer& optimizer = g_FaceOptimizer ? g_FaceOptimizer : OptimizeFacesOnDevice;
        HRESULT hr = optimizer(indices.data(), m_nFaceCount, m_nVertexCount, faceRemap.data());
        // The optimiser can be replaced from outside, so its answer is checked before faceRemap is
        // used to index the triangles.
        if (SUCCEEDED(hr) && !IsPermutation(faceRemap))
            hr = E_FAIL;
        if (FAILED(hr))
            LogPrintf(&g_Log, "FAILED to optimize mesh (parent object %s) index buffer: %s\n",
                      EscapeForLog(OwnerName(), kMaxLoggedName).c_str(), DXGetErrorString9A(hr));
        else
        {
            std::vector<WORD> reordered(indices.size());
            // faceRemap goes from new place to old face: {2, 0, 1} puts old triangle 2 first. The
            // three corners move together, so the winding stays.
            for (UINT f = 0; f < m_nFaceCount; ++f)
                std::memcpy(&reordered[3 * f], &indices[3 * faceRemap[f]], 3 * sizeof(WORD));
            indices.swap(reordered);
            bReordered = true;
        }
    }
    if (bReordered)
    {
        // The vertices follow the new triangle order, numbered as the
        // triangles first use them, so that the cache sees them in turn.
        std::vector<DWORD> remap;
        // This remap runs the other way, from old vertex to new place. Vertices and indices must
        // both go through it, or triangles would point at the wrong vertices.
        BuildVertexRemapFromFaces(indices.data(), static_cast<UINT>(indices.size()), m_nVertexCount, &remap);
        auto pReordered = std::make_shared<std::vector<BYTE>>(m_pVertices->size());
        for (UINT v = 0; v < m_nVertexCount; ++v)
            std::memcpy(pReordered->data() + static_cast<size_t>(remap[v]) * m_nStride,
                        m_pVertices->data() + static_cast<size_t>(v) * m_nStride, m_nStride);
        m_pVertices = pReordered;
        for (WORD& index : indices)
            index = static_cast<WORD>(remap[index]);
    }

    m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(indices.size() * sizeof(WORD)), D3DFMT_INDEX16, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
        BufferTag());
    if (BYTE* pData = m_pIndexBuffer->GetData(true))
        std::memcpy(pData, indices.data(), indices.size() * sizeof(WORD));

    m_pVertexBuffer = CreateVertexRange(m_nStride * m_nVertexCount, m_FVF);
    if (BYTE* pData = m_pVertexBuffer->GetData(true))
        std::memcpy(pData, m_pVertices->data(), m_pVertices->size());
}

void Mesh::ComputeBounds()
{
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    // The identity matrix leaves the box in the mesh's own space. Without vertices, as after a
    // refused record, the minimum stays at FLT_MAX and the maximum at -FLT_MAX, an inverted box.
    GetBoundingMin(&m_BoundsMin, identity);
    GetBoundingMax(&m_BoundsMax, identity);
    const D3DXVECTOR3& a = m_BoundsMin;
    const D3DXVECTOR3& b = m_BoundsMax;
    // Minimum and maximum come first, then the other six corners of the box.
    m_Corners = {a,
                 b,
                 D3DXVECTOR3(a.x, a.y, b.z),
                 D3DXVECTOR3(a.x, b.y, b.z),
                 D3DXVECTOR3(b.x, a.y, b.z),
                 D3DXVECTOR3(b.x, a.y, a.z),
                 D3DXVECTOR3(b.x, b.y, a.z),
                 D3DXVECTOR3(a.x, b.y, a.z)};
}

// Transforms every vertex and not just the box corners, so the result fits tightly under rotation
// too. It reads m_pVertices, so positions written by InterpolateFrames do not count.
void Mesh::GetBoundingMin(D3DXVECTOR3* pOut, const D3DXMATRIX& m) const
{
    *pOut = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    for (UINT i = 0; i < m_nVertexCount; ++i)
    {
        D3DXVECTOR3 p = ReadPosition(m_pVertices->data() + static_cast<size_t>(i) * m_nStride);
        D3DXVec3TransformCoord(&p, &p, &m);
        D3DXVec3Minimize(pOut, pOut, &p);
    }
}

void Mesh::GetBoundingMax(D3DXVECTOR3* pOut, const D3DXMATRIX& m) const
{
    *pOut = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (UINT i = 0; i < m_nVertexCount; ++i)
    {
        D3DXVECTOR3 p = ReadPosition(m_pVertices->data() + static_cast<size_t>(i) * m_nStride);
        D3DXVec3TransformCoord(&p, &p, &m);
        D3DXVec3Maximize(pOut, pOut, &p);
    }
}

// Gives the new mesh its own vertex array and vertex buffer, so that changing its vertices leaves
// the source alone. The index array stays shared. The caller receives a mesh made with new.
Mesh* Mesh::Clone() const
{
    Mesh* pClone = new Mesh(*this);
    pClone->m_pVertices = std::make_shared<std::vector<BYTE>>(*m_pVertices);
    if (m_pVertexBuffer)
    {
        pClone->m_pVertexBuffer = CreateVertexRange(m_nStride * m_nVertexCount, m_FVF, "_clone");
        // What the source draws now (its buffer may hold smoothed normals).
        const BYTE* pSource = m_pVertexBuffer->GetData(false);
        // If the buffer gives no data, the system-memory vertices stand in.
        if (!pSource)
            pSource = m_pVertices->data();
        if (BYTE* pData = pClone->m_pVertexBuffer->GetData(true))
            std::memcpy(pData, pSource, std::min<size_t>(pClone->m_pVertexBuffer->GetSize(), m_pVertices->size()));
    }
    return pClone;
}

void Mesh::CopyVertices(void* pDest, UINT nBytes, DWORD destFVF) const
{
    const std::vector<BYTE>& source = *m_pVertices;
    // A format of 0, or the mesh's own, means a plain byte copy, cut to the shorter of the two
    // sizes.
    if (destFVF == 0 || destFVF == m_FVF)
    {
        std::memcpy(pDest, source.data(), std::min<size_t>(nBytes, source.size()));
        return;
    }
    // Elements the mesh cannot supply, and room beyond its last vertex, read as zero.
    std::memset(pDest, 0, nBytes);
    const UINT destStride = D3DXGetFVFVertexSize(destFVF);
    if (destStride == 0)
        return;
    VertexLayout from, to;
    GetVertexLayout(&from, m_FVF);
    GetVertexLayout(&to, destFVF);
    BYTE* pOut = static_cast<BYTE*>(pDest);
    // Only whole vertices are written: 100 bytes at a stride of 32 take three, and the last 4
    // bytes stay zero.
    for (UINT i = 0; i < m_nVertexCount && static_cast<size_t>(i + 1) * destStride <= nBytes; ++i)
    {
        const BYTE* pSrc = source.data() + static_cast<size_t>(i) * m_nStride;
        BYTE* pDst = pOut + static_cast<size_t>(i) * destStride;
        std::memcpy(pDst, pSrc, 12);
        if (from.m_bHasNormal && to.m_bHasNormal)
            std::memcpy(pDst + to.m_NormalOffset, pSrc + from.m_NormalOffset, 12);
        if (from.m_bHasDiffuse && to.m_bHasDiffuse)
            std::memcpy(pDst + to.m_DiffuseOffset, pSrc + from.m_DiffuseOffset, 4);
        for (UINT set = 0; set < 3; ++set)
        {
            if (set >= from.m_TextureSetCount || set >= to.m_TextureSetCount)
                break;
            // Sets may differ in size: going from three floats to two copies 8 bytes, and from two
            // to three leaves the third float at zero.
            const UINT bytes = std::min(GetTextureSetSize(m_FVF, set), GetTextureSetSize(destFVF, set));
            std::memcpy(pDst + GetTextureSetOffset(destFVF, set), pSrc + GetTextureSetOffset(m_FVF, set), bytes);
        }
    }
}

HRESULT Mesh::CopyToVertexBuffer(IDirect3DVertexBuffer9* pBuffer) const
{
    // The buffer's own description supplies size and format, so CopyVertices converts to whatever
    // layout it was created with.
    return LockAndFill<D3DVERTEXBUFFER_DESC>(pBuffer, [this](void* pData, const D3DVERTEXBUFFER_DESC& desc) {
        CopyVertices(pData, desc.Size, desc.FVF);
    });
}

HRESULT Mesh::CopyIndicesToIndexBuffer(IDirect3DIndexBuffer9* pBuffer) const
{
    return LockAndFill<D3DINDEXBUFFER_DESC>(
        pBuffer, [this](void* pData, const D3DINDEXBUFFER_DESC& desc) { CopyIndices(pData, desc.Size); });
}

void Mesh::CopyIndices(void* pDest, UINT nBytes) const
{
    // A short destination gets only the leading indices, and a longer one keeps its old tail. The
    // order is that of loading, since SortTriangles changes only the index buffer.
    std::memcpy(pDest, m_pIndices->data(), std::min<size_t>(nBytes, m_pIndices->size() * sizeof(WORD)));
}

void Mesh::SetVertexBufferUsage(DWORD usage)
{
    // Usage is fixed when a buffer is created, so changing it means a new buffer with the same
    // size, format and pool, and the old contents copied over.
    auto moved = [&](const std::shared_ptr<CManagedVertexBuffer>& pOld) {
        std::shared_ptr<CManagedVertexBuffer> pNew = CVertexBufferManager::GetInstance()->CreateBuffer(
            pOld->GetSize(), pOld->GetFormat(), usage, pOld->GetPool(), pOld->IsOwnBuffer(), BufferTag());
        const BYTE* pFrom = pOld->GetData(false);
        BYTE* pTo = pNew->GetData(true);
        if (pFrom && pTo)
            std::memcpy(pTo, pFrom, pOld->GetSize());
        return pNew;
    };
    if (m_pVertexBuffer && m_pVertexBuffer->GetUsage() != usage)
        m_pVertexBuffer = moved(m_pVertexBuffer);
    // A reference, so that the assignment below replaces the member itself. Only the tangent
    // stream that matches m_bSmoothNormals is moved.
    std::shared_ptr<CManagedVertexBuffer>& tangents = m_bSmoothNormals ? m_pSmoothedTangentStream : m_pTangentStream;
    if (tangents && tangents->GetUsage() != usage)
        tangents = moved(tangents);
    // Recorded even if nothing was moved, so that buffers created later, including those for
    // clones, get this usage.
    m_bUsageOverrideSet = true;
    m_UsageOverride = usage;
}

DWORD Mesh::GetVertexBufferUsage() const
{
    // Without a buffer this is the usage a new one would be given.
    return m_pVertexBuffer ? m_pVertexBuffer->GetUsage() : UsageForVertexBuffers();
}

BYTE* Mesh::GetWritableVertexData()
{
    return m_pVertexBuffer ? m_pVertexBuffer->GetData(true) : nullptr;
}

void Mesh::InterpolateFrames(float t, const SoftwareMesh& a, const SoftwareMesh& b)
{
    BYTE* pData = GetWritableVertexData();
    if (!pData || m_nStride < kAnimatedVertexBytes)
        return;
    const std::vector<SoftwareMesh::Vertex>& first = a.GetVertices();
    const std::vector<SoftwareMesh::Vertex>& second = b.GetVertices();
    for (UINT i = 0; i < m_nVertexCount; ++i)
    {
        // Vertices split for tangents take the frame data of the vertex they
        // were copied from; each frame is read only as far as it goes.
        const UINT source = GetOriginalVertexIndex(i);
        if (source >= first.size() || source >= second.size())
            continue;
        SoftwareMesh::Vertex v;
        v.m_Position = first[source].m_Position * (1.0f - t) + second[source].m_Position * t;
        v.m_Normal = first[source].m_Normal * (1.0f - t) + second[source].m_Normal * t;
        // Only the start of each vertex is overwritten; colour and texture coordinates behind it
        // stay.
        std::memcpy(pData + static_cast<size_t>(i) * m_nStride, &v, sizeof(v));
    }
}

void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst, const BYTE* pVertices,
                             UINT nVertices, UINT nStride, WORD* pTriangles, UINT nTriangles)
{
    // Distances are worked out once per vertex, as triangles usually share corners. The world
    // matrix brings the vertices into the space of eye.
    std::vector<float> distances(nVertices);
    for (UINT i = 0; i < nVertices; ++i)
    {
        D3DXVECTOR3 p = ReadPosition(pVertices + static_cast<size_t>(i) * nStride);
        D3DXVec3TransformCoord(&p, &p, &world);
        const D3DXVECTOR3 d = p - eye;
        distances[i] = D3DXVec3Length(&d);
    }
    struct Keyed
    {
        float key;
        WORD corners[3];
    };
    std::vector<Keyed> keyed(nTriangles);
    for (UINT t = 0; t < nTriangles; ++t)
    {
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c)
        {
            const WORD v = pTriangles[3 * t + c];
            keyed[t].corners[c] = v;
            // An index out of range adds 0, so the triangle is kept and merely sorts as nearer.
            sum += v < nVertices ? distances[v] : 0.0f;
        }
        // The key is the mean corner distance: 2, 4 and 6 give 4.
        keyed[t].key = sum / 3.0f;
    }
    // A stable sort leaves triangles at equal distance in their previous order, so they do not
    // swap places from one call to the next.
    std::stable_sort(keyed.begin(), keyed.end(), [bFarFirst](const Keyed& a, const Keyed& b) {
        return bFarFirst ? a.key > b.key : a.key < b.key;
    });
    for (UINT t = 0; t < nTriangles; ++t)
        std::memcpy(pTriangles + 3 * t, keyed[t].corners, sizeof(keyed[t].corners));
}

void Mesh::SortTriangles(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst)
{
    // Sorts the index buffer in place, each time starting from the order the last sort left.
    // Nothing is done after ReleaseBuffers.
    if (!m_pVertexBuffer || !m_pIndexBuffer)
        return;
    const BYTE* pVertices = m_pVertexBuffer->GetData(false);
    WORD* pIndices = reinterpret_cast<WORD*>(m_pIndexBuffer->GetData(true));
    if (!pVertices || !pIndices)
        return;
    SortTrianglesByDistance(eye, world, bFarFirst, pVertices, m_nVertexCount, m_nStride, pIndices, m_nFaceCount);
}

void Mesh::SetMaterial(Material* pMaterial)
{
    m_pMaterial = pMaterial;
    // A null material leaves the transparency flag as it was.
    if (pMaterial)
        m_bTransparent = pMaterial->HasAlphaMap();
}

void Mesh::SetOwner(GeomObject* pOwner, unsigned nIndex)
{
    // Both feed the buffer tags and log lines made from now on.
    m_pOwner = pOwner;
    m_nIndex = nIndex;
}

IDirect3DVertexBuffer9* Mesh::GetVertexBuffer()
{
    return m_pVertexBuffer ? m_pVertexBuffer->GetBuffer() : nullptr;
}

bool Mesh::UsesLowerVertexBuffer(Mesh* pOther)
{
    // std::less gives a total order even for pointers to unrelated buffers, where a plain < is
    // unspecified. Sorting with it brings meshes with the same buffer together.
    return std::less<IDirect3DVertexBuffer9*>()(GetVertexBuffer(), pOther->GetVertexBuffer());
}

void Mesh::ReleaseBuffers()
{
    // The arrays in system memory stay, so bounds and vertex copies still work.
    m_pVertexBuffer.reset();
    m_pIndexBuffer.reset();
}

UINT Mesh::RemapIndex(UINT i) const
{
    // Indices beyond the table, or any index while it is empty, map to themselves.
    return i < m_IndexRemap.size() ? m_IndexRemap[i] : i;
}

void Mesh::AppendBoneNameSuffix(const std::string& suffix)
{
    for (Bone& bone : m_Bones)
        bone.name += suffix;
    // Whatever was worked out from the old names is marked as out of date. Slots do not change, so
    // the vertices' bone indices stay valid.
    m_bBoneMatricesBuilt = false;
    m_bBonesResolved = false;
}

void Mesh::RenameBone(const std::string& oldName, const std::string& newName)
{
    for (Bone& bone : m_Bones)
        if (bone.name == oldName)
        {
            bone.name = newName;
            // Only the first bone with that name is renamed.
            break;
        }
    m_bBoneMatricesBuilt = false;
    m_bBonesResolved = false;
}

int ClassifyPointToPlane(const D3DXPLANE& plane, const D3DXVECTOR3& point)
{
    // Positive on the side the normal points to, without a tolerance: for the plane y = 2, given
    // as (0, 1, 0, -2), a point at height 5 gives 3 and returns 1, and height 2 returns 0.
    const float d = plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d;
    return d < 0.0f ? -1 : (d > 0.0f ? 1 : 0);
}
