// The device side of one mesh record of a geometric object: its vertex bytes
// and 16-bit triangle list in processor memory, a vertex and an index range in
// the buffer pools, the material it is drawn with (not owned, unless the mesh
// had to make a default one), its object-space box, and what drawing needs on
// the way: a copy with smoothed normals, a tangent stream for bump effects,
// the blend stream and bone matrices of a skinned mesh, and the cached answer
// of the frustum test.
//
// Meshes are counted (RefCounter): a geometric object holds one reference on
// each of its meshes; copies share the vertex bytes, indices and buffers.
#pragma once

#include "Engine/BufferManager.h"
#include "Engine/RefCounter.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class COccluderVolumes;
class CObjectScene;
class EffectVariable;
class GeomObject;
class Material;
class Object;
class Technique;
namespace ScenePack
{
class Mesh;
}

// The second vertex stream of a skinned mesh: three weights and four bone
// indices; EmptyBoneIndex marks an unused influence.
struct BlendVertex
{
    static constexpr BYTE EmptyBoneIndex = 255;
    float m_Weights[3];
    BYTE m_Indices[4];
};
static_assert(sizeof(BlendVertex) == 16, "the blend stream has a stride of 16");

// The tangent stream of a bump-mapped mesh: tangent and 1, binormal and 0.
struct TangentVertex
{
    static constexpr DWORD FVF = 0xA0200; // two sets of four floats
    D3DXVECTOR4 m_Tangent;
    D3DXVECTOR4 m_Binormal;
};
static_assert(sizeof(TangentVertex) == 32, "the tangent stream has a stride of 32");

// One key frame of a vertex animation: position and normal per vertex.
class SoftwareMesh : public RefCounter
{
public:
    struct Vertex
    {
        D3DXVECTOR3 m_Position;
        D3DXVECTOR3 m_Normal;
    };

    SoftwareMesh() = default;
    // The first 24 bytes of every vertex of the record. A record that fails
    // the pack checks, or whose vertices carry no normal, gives no vertices
    // (logged with the owner's name and the mesh's place).
    explicit SoftwareMesh(const ScenePack::Mesh& record, const std::string& owner = std::string(),
                          unsigned nIndex = 0);

    const std::vector<Vertex>& GetVertices() const { return m_Vertices; }
    std::vector<Vertex>& GetVertices() { return m_Vertices; }
    unsigned GetVertexCount() const { return static_cast<unsigned>(m_Vertices.size()); }

private:
    std::vector<Vertex> m_Vertices;
};

// A vertex position on a grid of 1/10000, for finding vertices that share a
// place when normals are smoothed.
struct MeshPositionKey
{
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t scale;

    explicit MeshPositionKey(const D3DXVECTOR3& position);
    bool operator==(const MeshPositionKey& other) const { return x == other.x && y == other.y && z == other.z; }
    bool operator<(const MeshPositionKey& other) const;
};

class Mesh : public RefCounter
{
public:
    struct Bone
    {
        std::string name;
        // The slot in the bone arrays.
        BYTE index;
    };

    // Builds the whole mesh: buffers, material, bounds. A record that fails
    // the pack checks (or has more vertices than 16-bit indices reach) is
    // refused with a log line: the mesh then has no vertices and draws
    // nothing. bOptimise reorders the triangles and vertices for the vertex
    // cache (single-frame objects only).
    Mesh(const ScenePack::Mesh& record, CObjectScene* pScene, GeomObject* pOwner, unsigned nIndex, bool bOptimise);
    // Shares what operator= shares; no occluder manager, not occluded.
    Mesh(const Mesh& other);
    // Every member but the reference count; vertex bytes, indices, buffers
    // and streams are shared, vectors and boxes copied.
    Mesh& operator=(const Mesh& other);
    ~Mesh() override;

    // A copy with vertex bytes and a vertex buffer of its own; the index
    // buffer stays shared. Its count starts at 0.
    Mesh* Clone() const;

    // Steps of construction.
    void LoadFromRecord(const ScenePack::Mesh& record, CObjectScene* pScene, bool bOptimise);
    void SplitBlendData();
    void Optimize(bool bOptimise);

    // Bounds over the vertex positions carried by m (starting at +FLT_MAX /
    // -FLT_MAX, so a mesh without vertices gives those).
    void GetBoundingMin(D3DXVECTOR3* pOut, const D3DXMATRIX& m) const;
    void GetBoundingMax(D3DXVECTOR3* pOut, const D3DXMATRIX& m) const;
    const std::vector<D3DXVECTOR3>& GetCorners() const { return m_Corners; }
    const D3DXVECTOR3& GetBoundsMin() const { return m_BoundsMin; }
    const D3DXVECTOR3& GetBoundsMax() const { return m_BoundsMax; }

    // Vertices converted into another format (0 or the mesh's own: a raw
    // copy limited by the size). Position, normal, diffuse colour and the
    // first three texture sets are carried where both formats have them.
    void CopyVertices(void* pDest, UINT nBytes, DWORD destFVF) const;
    HRESULT CopyToVertexBuffer(IDirect3DVertexBuffer9* pBuffer) const;
    HRESULT CopyIndicesToIndexBuffer(IDirect3DIndexBuffer9* pBuffer) const;
    // At most nBytes of the index data.
    void CopyIndices(void* pDest, UINT nBytes) const;

    // Moves the vertex buffer (and the active tangent stream) to a pool
    // buffer of that usage; later rebuilds keep it.
    void SetVertexBufferUsage(DWORD usage);
    DWORD GetVertexBufferUsage() const;

    // Vertex animation: positions and normals blended between two key
    // frames; a vertex the frames do not have keeps what it has.
    void InterpolateFrames(float t, const SoftwareMesh& a, const SoftwareMesh& b);
    // Reorders the triangles by their mean distance from the eye.
    void SortTriangles(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst);

    // The material is not owned (except the default one the mesh makes for
    // a material name the scene lacks). A non-null material decides the
    // transparent flag.
    void SetMaterial(Material* pMaterial);
    Material* GetMaterial() const { return m_pMaterial; }
    bool IsTransparent() const { return m_bTransparent; }
    void SetTransparent(bool bTransparent) { m_bTransparent = bTransparent; }

    DWORD GetCullMode() const { return m_CullMode; }
    void SetCullMode(DWORD mode) { m_CullMode = mode; }
    bool IsCullingEnabled() const { return m_bCullingEnabled; }
    void SetCullingEnabled(bool bEnabled) { m_bCullingEnabled = bEnabled; }
    void SetUseMaterial(bool bUse) { m_bUseMaterial = bUse; }
    void SetUseVertexShader(bool bUse) { m_bFixedFunction = !bUse; }
    void SetOwner(GeomObject* pOwner, unsigned nIndex);
    GeomObject* GetOwner() const { return m_pOwner; }
    unsigned GetIndexInOwner() const { return m_nIndex; }
    void SetOccluderManager(COccluderVolumes* pManager) { m_pOccluderManager = pManager; }
    COccluderVolumes* GetOccluderManager() const { return m_pOccluderManager; }
    void SetDumpRenderInfo(bool bDump) { m_bDumpRenderInfo = bDump; }
    bool GetSmoothNormals() const { return m_bSmoothNormals; }

    DWORD GetFVF() const { return m_FVF; }
    UINT GetStride() const { return m_nStride; }
    WORD GetVertexCount() const { return static_cast<WORD>(m_nVertexCount); }
    UINT GetFaceCount() const { return m_nFaceCount; }
    UINT GetIndexCount() const { return 3 * m_nFaceCount; }
    WORD GetIndex(UINT i) const { return (*m_pIndices)[i]; }
    // Whether the record was refused: such a mesh has nothing to draw.
    bool IsRefused() const { return m_bRefused; }

    // Processor copies.
    const std::vector<BYTE>& GetVertices() const { return *m_pVertices; }
    const std::vector<WORD>& GetIndices() const { return *m_pIndices; }
    const std::vector<BYTE>& GetSmoothedVertices() const { return m_SmoothedVertices; }
    const std::vector<BlendVertex>& GetBlendVertices() const { return m_BlendVertices; }
    // The vertex buffer's own copy, marked for upload (null without one).
    BYTE* GetWritableVertexData();

    // Pool ranges.
    const std::shared_ptr<CManagedVertexBuffer>& GetManagedVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetManagedIndexBuffer() const { return m_pIndexBuffer; }
    const std::shared_ptr<CManagedVertexBuffer>& GetTangentStream() const { return m_pTangentStream; }
    const std::shared_ptr<CManagedVertexBuffer>& GetSmoothedTangentStream() const { return m_pSmoothedTangentStream; }
    const std::shared_ptr<CManagedVertexBuffer>& GetBlendStream() const { return m_pBlendStream; }
    // Brought up to date first.
    IDirect3DVertexBuffer9* GetVertexBuffer();
    // Ordering for batching draws by buffer: this one's device buffer lower.
    bool UsesLowerVertexBuffer(Mesh* pOther);
    void ReleaseBuffers();
    // The index remap table is never filled here: i itself.
    UINT RemapIndex(UINT i) const;

    // Bones.
    size_t GetBoneCount() const { return m_Bones.size(); }
    const Bone& GetBone(size_t i) const { return m_Bones[i]; }
    BYTE GetBoneIndex(size_t i) const { return m_Bones[i].index; }
    void AppendBoneNameSuffix(const std::string& suffix);
    void RenameBone(const std::string& oldName, const std::string& newName);
    // Finds every bone's object in the scene. A bone whose name no object
    // carries is refused: logged once, and the mesh draws unskinned.
    bool ResolveBones();

    // Drawing (MeshRender.cpp).
    void Render(IDirect3DDevice9* pDevice);
    void UploadVertices(bool bKind);
    void BuildSmoothedVertices();
    // The box against FrustumPlanes under the owner's world matrix; cached
    // while the planes and the state cache's world transform stay the same.
    bool IsInFrustum(bool bRecompute);
    bool IsBoxInFrustum(const D3DXPLANE planes[6]) const;
    void IsOccluded(IDirect3DDevice9* pDevice);
    bool TestOcclusion();
    bool IsOccludedNow() const { return m_bOccluded; }
    void SetSkinningEnabled(bool bOn);
    bool IsSkinningEnabled() const { return m_bSkinningEnabled; }
    void CreateBoneInfo();
    UINT BindBoneMatrices(IDirect3DDevice9* pDevice, UINT nStream);
    void UpdateBoneMatrices();
    const std::vector<D3DXVECTOR4>& GetBoneRows() const { return m_BoneRows; }

    // Tangent space (MeshTangents.cpp).
    void BuildTangentSpace();
    void PrepareTangentSpace();
    void ComputeTangentSpace(bool bSmooth, bool bLoaded);
    UINT GetOriginalVertexIndex(UINT i) const;
    bool LoadTangentCache(bool bSmooth);
    void SaveTangentCache(bool bSmooth);
    bool WriteMendFile(const std::string& path) const;
    bool ReadMendFile(const std::string& path);
    bool IsTangentFailed() const { return m_bTangentFailed; }
    const std::vector<uint32_t>& GetNewToOld() const { return m_NewToOld; }
    const std::vector<uint32_t>& GetIndices32() const { return m_Indices32; }

private:
    std::string OwnerName() const;
    // The pool buffers a mesh makes carry its owner's name and index.
    std::string BufferTag(const char* pszSuffix = "") const;
    DWORD UsageForVertexBuffers() const;
    std::shared_ptr<CManagedVertexBuffer> CreateVertexRange(UINT nBytes, DWORD fvf, const char* pszSuffix = "") const;
    void ComputeBounds();
    void FindMaterial(const std::string& name, CObjectScene* pScene);
    void LoadBones(const ScenePack::Mesh& record);
    bool NeedsTangents() const;

    // Geometry.
    std::shared_ptr<std::vector<BYTE>> m_pVertices;
    std::vector<BYTE> m_SmoothedVertices;
    bool m_bSmoothedBuilt = false;
    UINT m_nVertexCount = 0;
    std::shared_ptr<std::vector<WORD>> m_pIndices;
    UINT m_nFaceCount = 0;
    DWORD m_FVF = 0;
    UINT m_nStride = 0;
    bool m_bRefused = false;

    // Skin.
    std::vector<BlendVertex> m_BlendVertices;
    std::vector<Bone> m_Bones;
    bool m_bBonesResolved = false;
    bool m_bBonesRefused = false;

    // Buffers.
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::shared_ptr<CManagedVertexBuffer> m_pTangentStream;
    std::shared_ptr<CManagedVertexBuffer> m_pSmoothedTangentStream;
    bool m_bUsageOverrideSet = false;
    DWORD m_UsageOverride = 0;

    // Material.
    Material* m_pMaterial = nullptr;
    // The default material made for a name the scene lacks; copies share it.
    std::shared_ptr<Material> m_pOwnedMaterial;
    bool m_bTransparent = false;
    Technique* m_pCachedTechnique = nullptr;
    bool m_bOmniPass = false;
    bool m_bTangentSkipLogged = false;

    // Drawing switches.
    DWORD m_CullMode = 0;
    bool m_bCullingEnabled = true;
    bool m_bFixedFunction = true;
    bool m_bUseMaterial = true;
    bool m_bDumpRenderInfo = false;
    bool m_bSmoothNormals = false;
    bool m_bLastUploadKind = false;

    // Bounds and culling.
    D3DXVECTOR3 m_BoundsMin = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_BoundsMax = D3DXVECTOR3(0, 0, 0);
    std::vector<D3DXVECTOR3> m_Corners;
    D3DXPLANE m_CachedPlanes[6] = {};
    D3DXMATRIX m_CachedWorld;
    bool m_bFrustumCached = false;
    bool m_bInFrustum = true;
    COccluderVolumes* m_pOccluderManager = nullptr;
    bool m_bOccluded = false;

    // Identity.
    GeomObject* m_pOwner = nullptr;
    unsigned m_nIndex = 0;
    CObjectScene* m_pScene = nullptr;

    // Tangent space.
    std::vector<uint32_t> m_NewToOld;
    std::vector<uint32_t> m_Indices32;
    bool m_bTangentFailed = false;
    std::vector<UINT> m_IndexRemap;

    // Bone state.
    std::shared_ptr<CManagedVertexBuffer> m_pBlendStream;
    std::vector<Object*> m_BoneObjects;
    std::vector<D3DXMATRIX> m_BoneBindMatrices;
    std::vector<D3DXVECTOR4> m_BoneRows;
    std::weak_ptr<EffectVariable> m_pBoneMatricesVariable;
    Material* m_pBoneVariableMaterial = nullptr;
    bool m_bBoneMatricesBuilt = false;
    bool m_bSkinningEnabled = false;
};

// Reorders a triangle list for the vertex cache: face i of the result is
// face pFaceRemap[i] of the input. The default is D3DXOptimizeFaces; tests
// put their own in its place (an empty function restores the default).
typedef std::function<HRESULT(const WORD* pIndices, UINT nFaces, UINT nVertices, DWORD* pFaceRemap)>
    MeshFaceOptimizer;
void SetMeshFaceOptimizer(const MeshFaceOptimizer& optimizer);

// The vertex order that follows a triangle list: pRemap[old] = new, vertices
// numbered as the triangles first use them, unused ones behind in their own
// order.
void BuildVertexRemapFromFaces(const WORD* pIndices, UINT nIndices, UINT nVertices, std::vector<DWORD>* pRemap);

// Cache reordering at load (on at start).
void SetMeshOptimizationEnabled(bool bEnabled);

// Sorts the triangles by the mean distance of their corners (carried by the
// world matrix) from the eye.
void SortTrianglesByDistance(const D3DXVECTOR3& eye, const D3DXMATRIX& world, bool bFarFirst, const BYTE* pVertices,
                             UINT nVertices, UINT nStride, WORD* pTriangles, UINT nTriangles);

// -1, 0 or 1 as the point lies behind, on or in front of the plane.
int ClassifyPointToPlane(const D3DXPLANE& plane, const D3DXVECTOR3& point);

// The object's local matrix times every parent's local matrix up the chain.
void ComputeObjectWorldMatrix(D3DXMATRIX* pOut, const Object* pObject);

// Reading tangent caches (off at start).
void SetTangentCacheEnabled(bool bEnabled);
// The folder that holds the cache folder "Tangents": the log's folder
// unless set.
void SetTangentCacheFolder(const std::string& folder);
std::string GetTangentCacheFolder();
