// Meshes built from records on the stand-alone recording device: cache
// reordering with the copies and the pool buffers kept in step, refused
// records, the split of skinned formats by their position type, materials,
// conversions, clones, frame blending, smoothed normals and the tangent
// stream with its cache files.
#include "MeshTestSupport.h"

#include "Engine/BufferManager.h"
#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

using namespace MeshTesting;

namespace
{
// A grid of n x n vertices in the z = 0 plane, two triangles per cell.
ScenePack::Mesh GridMesh(int n, DWORD fvf)
{
    // The stride is taken from the format, so the same helper fills vertices with one texture set
    // or two; a second set adds 8 bytes to each vertex.
    const UINT stride = D3DXGetFVFVertexSize(fvf);
    std::string bytes(static_cast<size_t>(n * n) * stride, '\0');
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            // Every float a different value, so that misplaced bytes show.
            float* p = reinterpret_cast<float*>(&bytes[static_cast<size_t>(y * n + x) * stride]);
            // The whole part of a value names the vertex and the fraction names the float: float 3
            // of vertex 5 holds 5.03. With at most ten floats in the formats used here the
            // fraction stays below 0.1, so it cannot run into the next vertex's values.
            for (UINT f = 0; f < stride / 4; ++f)
                p[f] = static_cast<float>(y * n + x) + 0.01f * f;
            p[0] = static_cast<float>(x);
            p[1] = static_cast<float>(y);
            p[2] = 0.0f;
        }
    std::vector<uint16_t> indices;
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            // In a 4 x 4 grid the first cell has a = 0, b = 1, c = 4, d = 5 and gives (0, 4, 1)
            // and (1, 4, 5); the last one ends the list with (11, 14, 15). The tests below rely on
            // this order. The casts to 16 bits limit n * n to 65536.
            const uint16_t a = static_cast<uint16_t>(y * n + x), b = a + 1, c = a + n, d = c + 1;
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
    return MakeMesh(fvf, bytes, n * n, indices);
}

// The triangles as vertex contents, each starting at its smallest corner, so
// that lists in any order and numbering compare equal.
std::multiset<std::string> TriangleContents(const std::vector<BYTE>& vertices, const std::vector<WORD>& indices,
                                            UINT stride)
{
    // A multiset rather than a set, so a triangle that replaced another by appearing twice still
    // makes the comparison fail.
    std::multiset<std::string> triangles;
    // Written as t + 2 < size because size() is unsigned: an empty list ends the loop at once,
    // where size() - 2 would wrap round.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
    {
        std::array<std::string, 3> corners;
        for (int c = 0; c < 3; ++c)
            corners[c].assign(reinterpret_cast<const char*>(&vertices[indices[t + c] * stride]), stride);
        // The corners are only rotated, not sorted, so the winding is kept: (a, b, c) and (b, c,
        // a) give the same string, while the flipped (a, c, b) gives another one and is reported
        // as a difference.
        const size_t first = std::min_element(corners.begin(), corners.end()) - corners.begin();
        triangles.insert(corners[first] + corners[(first + 1) % 3] + corners[(first + 2) % 3]);
    }
    return triangles;
}

// Copies the bytes out of the managed buffer, so the result can be compared with the mesh's own
// copy and stays valid when the buffer is changed or released later. The pointer must not be null.
std::vector<BYTE> Data(const std::shared_ptr<CManagedVertexBuffer>& p)
{
    const BYTE* pData = p->GetData(false);
    return std::vector<BYTE>(pData, pData + p->GetSize());
}

// The buffer reports its size in bytes, so it is halved to count 16-bit indices.
std::vector<WORD> Data(const std::shared_ptr<CManagedIndexBuffer>& p)
{
    const WORD* pData = reinterpret_cast<const WORD*>(p->GetData(false));
    return std::vector<WORD>(pData, pData + p->GetSize() / 2);
}

// Reads through memcpy, since a float at some byte offset need not be aligned and a cast would
// break the aliasing rules. The caller must leave sizeof(T) bytes after the offset; nothing checks
// it.
template <class T> T At(const std::vector<BYTE>& bytes, size_t offset)
{
    T value;
    std::memcpy(&value, &bytes[offset], sizeof(T));
    return value;
}

// The optimizer, the cache switch and the managers are process-wide, so each test must hand them
// back. The test's local meshes are gone before TearDown runs, and the device, being a member, is
// still alive while the buffer managers are destroyed.
class MeshTest : public testing::Test
{
protected:
    void SetUp() override { GraphicsTest::FreshStateManager(&m_Device); }
    void TearDown() override
    {
        // An empty optimizer restores the default order. Several tests install lambdas that hold
        // references to their own local counters, and those must not be called once the test has
        // returned.
        SetMeshFaceOptimizer(MeshFaceOptimizer());
        SetTangentCacheEnabled(false);
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        CDeviceStateManager::SetInstance(nullptr);
    }

    TestHarness::CRecordingDevice m_Device;
    GeomObject m_Owner{"Log01"};
    CFakeScene m_Scene;
};
} // namespace

TEST_F(MeshTest, CacheOrderKeepsEveryTriangleAndTheCopiesMatchTheBuffers)
{
    struct Case
    {
        const char* name;
        DWORD fvf;
        // Read together with bOptimise: the reversing function is installed in the last case too,
        // but with optimisation off it must not be called.
        bool bReverse; // our own face order instead of the platform's
        bool bOptimise;
    };
    const Case kCases[] = {
        {"OneSetPlatformOrder", 0x112, false, true},
        {"TwoSetsPlatformOrder", 0x212, false, true},
        {"OneSetReversed", 0x112, true, true},
        {"TwoSetsNotOptimised", 0x212, true, false},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        int nCalls = 0;
        // Reversal is its own inverse, so the expected result is the same whether an entry of the
        // remap names the old face or the new one. With 18 faces, entry 0 becomes 17 and entry 17
        // becomes 0.
        if (c.bReverse)
            SetMeshFaceOptimizer([&](const WORD*, UINT nFaces, UINT, DWORD* pRemap) -> HRESULT {
                ++nCalls;
                for (UINT f = 0; f < nFaces; ++f)
                    pRemap[f] = nFaces - 1 - f;
                return S_OK;
            });
        else
            SetMeshFaceOptimizer(MeshFaceOptimizer());
        // 4 x 4 vertices make 3 x 3 cells of two triangles, hence the 16 vertices and 18 faces
        // expected below.
        const ScenePack::Mesh record = GridMesh(4, c.fvf);
        Mesh mesh(record, &m_Scene, &m_Owner, 0, c.bOptimise);
        const UINT stride = D3DXGetFVFVertexSize(c.fvf);
        ASSERT_FALSE(mesh.IsRefused());
        EXPECT_EQ(mesh.GetVertexCount(), 16);
        EXPECT_EQ(mesh.GetFaceCount(), 18u);
        EXPECT_EQ(nCalls, c.bReverse && c.bOptimise ? 1 : 0);

        // The same triangles of the same vertices, however numbered.
        const std::vector<BYTE> loaded(record.vertices().begin(), record.vertices().end());
        // The record keeps its indices as raw bytes, so they are copied into words before they can
        // be compared with the mesh's list.
        std::vector<WORD> loadedIndices(record.numindices());
        std::memcpy(loadedIndices.data(), record.indices().data(), record.indices().size());
        // Reordering faces and renumbering vertices change both arrays, so neither can be compared
        // directly with the record. Comparing by content still catches a vertex moved without its
        // index, or the other way round.
        EXPECT_EQ(TriangleContents(mesh.GetVertices(), mesh.GetIndices(), stride),
                  TriangleContents(loaded, loadedIndices, stride));
        EXPECT_EQ(Data(mesh.GetManagedVertexBuffer()), mesh.GetVertices());
        EXPECT_EQ(Data(mesh.GetManagedIndexBuffer()), mesh.GetIndices());
        EXPECT_EQ(mesh.GetManagedVertexBuffer()->GetUsage(), static_cast<DWORD>(D3DUSAGE_WRITEONLY));
        // The tag joins the owner's name and the mesh number in two digits, here 0 as 00.
        EXPECT_EQ(mesh.GetManagedVertexBuffer()->GetNameTag(), "Log01_mesh00");

        if (c.bReverse && c.bOptimise)
        {
            // The last triangle (11, 14, 15) comes first and its vertices
            // are numbered as they are first used.
            EXPECT_EQ(std::vector<WORD>(mesh.GetIndices().begin(), mesh.GetIndices().begin() + 3),
                      (std::vector<WORD>{0, 1, 2}));
            // Vertex 11 lies in row 2, column 3 of the grid, as 11 = 2 * 4 + 3, and GridMesh
            // writes the column to x and the row to y. Finding it at offset 0 shows that the
            // vertices moved along with the new numbers.
            EXPECT_EQ(At<float>(mesh.GetVertices(), 0), 3.0f); // vertex 11 = (3, 2)
            EXPECT_EQ(At<float>(mesh.GetVertices(), 4), 2.0f);
        }
        // Without optimisation even the order of the bytes must survive, which is stricter than
        // the comparison of triangles above.
        if (!c.bOptimise)
        {
            EXPECT_EQ(mesh.GetVertices(), loaded);
        }
    }
}

TEST_F(MeshTest, FailedOptimisationIsLoggedAndKeepsTheLoadedOrder)
{
    struct Case
    {
        const char* name;
        MeshFaceOptimizer optimizer;
        const char* logged;
    };
    // The first optimizer reports an error and leaves the remap unwritten. The second reports
    // success with a useless remap, so the mesh has to check the entries itself and log E_FAIL in
    // place of the S_OK it was given.
    const Case kCases[] = {
        {"Fails", [](const WORD*, UINT, UINT, DWORD*) -> HRESULT { return D3DERR_INVALIDCALL; },
         "FAILED to optimize mesh (parent object Log01) index buffer: D3DERR_INVALIDCALL"},
        // A remap that names one face twice would lose a triangle.
        {"NotAPermutation",
         [](const WORD*, UINT nFaces, UINT, DWORD* pRemap) -> HRESULT {
             for (UINT f = 0; f < nFaces; ++f)
                 pRemap[f] = 0;
             return S_OK;
         },
         "FAILED to optimize mesh (parent object Log01) index buffer: E_FAIL"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        SetMeshFaceOptimizer(c.optimizer);
        const ScenePack::Mesh record = GridMesh(3, 0x112);
        // The capture starts before the mesh is built because the message comes from the
        // constructor.
        LogCapture log;
        Mesh mesh(record, &m_Scene, &m_Owner, 0, true);
        EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        EXPECT_EQ(mesh.GetVertices(), std::vector<BYTE>(record.vertices().begin(), record.vertices().end()));
        EXPECT_EQ(Data(mesh.GetManagedIndexBuffer()), mesh.GetIndices());
        // The first triangle of a 3 x 3 grid is (0, 3, 1), so the second index is 3 in the loaded
        // order. Numbering by first use would have made it 1.
        EXPECT_EQ(mesh.GetIndex(1), 3);
    }
}

TEST_F(MeshTest, RefusedRecordsLeaveAMeshWithNothingToDraw)
{
    struct Case
    {
        const char* name;
        ScenePack::Mesh record;
        const char* logged;
    };
    // A quad has vertices 0 to 3, so the 4 in the last place is the smallest index out of range.
    // The message counts indices from zero and therefore names index 5.
    ScenePack::Mesh pastEnd = QuadMesh(0, 0, 1, 1);
    pastEnd.set_indices(Bytes(std::vector<uint16_t>{0, 2, 1, 1, 2, 4}));
    // Four vertices of 32 bytes need 128 bytes; taking one float away leaves the 124 in the
    // message.
    ScenePack::Mesh shortBlob = QuadMesh(0, 0, 1, 1);
    shortBlob.mutable_vertices()->resize(shortBlob.vertices().size() - 4);
    // One more than the largest count accepted here: the tangent test further down builds a mesh
    // of 65535 vertices. The positions are zero and a single triangle is enough, as the count
    // alone causes the refusal.
    const int kTooMany = 65536;
    ScenePack::Mesh tooMany = MakeMesh(D3DFVF_XYZ, std::string(kTooMany * 12, '\0'), kTooMany, {0, 1, 2});
    const Case kCases[] = {
        {"IndexPastTheVertices", pastEnd, "Refused scene record Log01: mesh 0: index 5 names vertex 4 of 4"},
        {"VertexBytesShort", shortBlob, "Refused scene record Log01: mesh 0: 124 vertex bytes for 4 vertices of 32 bytes"},
        {"MoreVerticesThanIndicesReach", tooMany,
         "Refused scene record Log01: mesh 0: 65536 vertices, more than 16-bit indices reach"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Mesh mesh(c.record, &m_Scene, &m_Owner, 0, true);
        EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        EXPECT_TRUE(mesh.IsRefused());
        EXPECT_EQ(mesh.GetVertexCount(), 0);
        EXPECT_EQ(mesh.GetFaceCount(), 0u);
        EXPECT_FALSE(mesh.GetManagedVertexBuffer());
        EXPECT_FALSE(mesh.GetManagedIndexBuffer());
        // Calls recorded earlier are dropped so that the count covers Render alone. A refused mesh
        // has no buffers, and Render must return without drawing rather than use them.
        m_Device.ClearCalls();
        mesh.Render(&m_Device);
        EXPECT_EQ(m_Device.CountCalls("DrawIndexedPrimitive"), 0u);
    }
}

TEST_F(MeshTest, SkinnedFormatsSplitByTheirPositionType)
{
    struct Case
    {
        const char* name;
        DWORD fvf;
        std::vector<float> betas; // after the position
        std::vector<BYTE> indexBytes; // the last beta, when the format has indices
        std::array<float, 3> weights;
        std::array<BYTE, 4> indices;
        bool bSkinned;
    };
    // A 255 marks an influence that is not used. OneWeight expects two matrices, 0 and 1, since a
    // blend has one matrix more than it has weights and the last takes the remainder, here 0.5. In
    // ColourIndices the stored bytes 1, 2, 3, 0 are blue, green, red and alpha, so reading red
    // first gives 3, 2, 1, 0.
    const Case kCases[] = {
        {"FourBetasLastIndexed", D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {0.5f, 0.25f, 0.125f}, {1, 255, 2, 3}, {0.5f, 0.25f, 0.125f}, {1, 255, 2, 3}, true},
        {"ThreeBetasLastIndexed", D3DFVF_XYZB3 | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_NORMAL | D3DFVF_TEX1,
         {0.75f, 0.25f}, {3, 2, 255, 255}, {0.75f, 0.25f, 0}, {3, 2, 255, 255}, true},
        // Without indices the weights blend the first matrices in order.
        {"OneWeight", D3DFVF_XYZB1 | D3DFVF_NORMAL | D3DFVF_TEX1, {0.5f}, {}, {0.5f, 0, 0}, {0, 1, 255, 255}, true},
        // Colour indices lie as blue, green, red, alpha.
        {"ColourIndices", D3DFVF_XYZB2 | D3DFVF_LASTBETA_D3DCOLOR | D3DFVF_NORMAL | D3DFVF_TEX1, {0.5f},
         {1, 2, 3, 0}, {0.5f, 0, 0}, {3, 2, 1, 0}, true},
        // A pre-transformed position only loses its w.
        {"PreTransformed", D3DFVF_XYZRHW | D3DFVF_NORMAL | D3DFVF_TEX1, {7.0f}, {}, {0, 0, 0}, {0, 0, 0, 0}, false},
    };
    const DWORD kSplit = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes;
        auto add = [&bytes](const void* p, size_t n) { bytes.append(static_cast<const char*>(p), n); };
        const std::vector<Vertex112> quad = QuadVertices(0, 0, 1, 1);
        // Each vertex is laid out as the format demands: 12 bytes of position, the betas, the four
        // index bytes if there are some, then 20 bytes of normal and texture coordinates.
        // FourBetasLastIndexed comes to 12 + 12 + 4 + 20 = 48 bytes, PreTransformed to 12 + 4 + 20
        // = 36. The size check after the loop guards this sum.
        for (const Vertex112& v : quad)
        {
            add(&v.x, 12);
            add(c.betas.data(), c.betas.size() * 4);
            add(c.indexBytes.data(), c.indexBytes.size());
            add(&v.nx, 20);
        }
        ASSERT_EQ(bytes.size(), 4 * D3DXGetFVFVertexSize(c.fvf));
        ScenePack::Mesh record = MakeMesh(c.fvf, bytes, 4, QuadIndices());
        // Four bones in slots 0 to 3 cover the indices used in the cases, so none of them is
        // refused for a missing bone.
        for (int b = 0; b < 4; ++b)
        {
            ScenePack::Bone* pBone = record.add_bone();
            pBone->set_name("Bone" + std::to_string(b));
            pBone->set_index(b);
        }
        int nOptimised = 0;
        // The order stays as it is; the function is there to count whether the mesh asks for an
        // optimisation at all.
        SetMeshFaceOptimizer([&](const WORD*, UINT nFaces, UINT, DWORD* pRemap) -> HRESULT {
            ++nOptimised;
            for (UINT f = 0; f < nFaces; ++f)
                pRemap[f] = f;
            return S_OK;
        });
        LogCapture log;
        Mesh mesh(record, &m_Scene, &m_Owner, 0, true);
        EXPECT_EQ(log.Text(), "");
        EXPECT_EQ(mesh.GetFVF(), kSplit);
        EXPECT_EQ(mesh.GetStride(), 32u);
        const std::string split = Bytes(quad);
        const std::vector<WORD> quadIndices(QuadIndices().begin(), QuadIndices().end());
        // The betas must be gone and the rest must close up without a gap. The contents are
        // compared as triangles because the unskinned case passes through the optimizer and may be
        // renumbered.
        EXPECT_EQ(TriangleContents(mesh.GetVertices(), mesh.GetIndices(), 32),
                  TriangleContents(std::vector<BYTE>(split.begin(), split.end()), quadIndices, 32));
        // An assertion, because the checks below loop over this list and would pass without
        // testing anything if a skinned mesh had come out empty. For PreTransformed the list is
        // meant to be empty, so its weights and indices are not compared.
        ASSERT_EQ(mesh.GetBlendVertices().size(), c.bSkinned ? 4u : 0u);
        EXPECT_EQ(mesh.GetBoneCount(), c.bSkinned ? 4u : 0u);
        // Skinned meshes keep their order and get a buffer for rewriting.
        EXPECT_EQ(nOptimised, c.bSkinned ? 0 : 1);
        EXPECT_EQ(mesh.GetManagedVertexBuffer()->GetUsage(),
                  static_cast<DWORD>(D3DUSAGE_WRITEONLY | (c.bSkinned ? D3DUSAGE_DYNAMIC : 0)));
        for (const BlendVertex& blend : mesh.GetBlendVertices())
        {
            // Exact comparison is possible because the weights are copied, not computed. Three
            // weights are stored for four indices; the fourth follows from the others.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(blend.m_Weights[k], c.weights[k]) << k;
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(blend.m_Indices[k], c.indices[k]) << k;
        }
        if (!c.bSkinned)
            continue;
        // The blend stream empties the unused influences.
        mesh.SetSkinningEnabled(true);
        EXPECT_FALSE(mesh.IsCullingEnabled());
        ASSERT_TRUE(mesh.GetBlendStream());
        EXPECT_EQ(mesh.GetBlendStream()->GetNameTag(), "BoneInfo");
        const BlendVertex* pStream = reinterpret_cast<const BlendVertex*>(mesh.GetBlendStream()->GetData(false));
        for (int k = 0; k < 4; ++k)
        {
            // The stored list keeps the 255, but the stream replaces it by bone 0 with weight 0,
            // so the index stays inside the bone table and adds nothing. In FourBetasLastIndexed
            // the indices 1, 255, 2, 3 become 1, 0, 2, 3 and the weights 0.5, 0.25, 0.125 become
            // 0.5, 0, 0.125.
            const bool bEmpty = c.indices[k] == BlendVertex::EmptyBoneIndex;
            EXPECT_EQ(pStream[0].m_Indices[k], bEmpty ? 0 : c.indices[k]) << k;
            if (k < 3)
            {
                EXPECT_EQ(pStream[0].m_Weights[k], bEmpty ? 0.0f : c.weights[k]) << k;
            }
        }
    }
}

TEST_F(MeshTest, SkinNamingBonesPastTheTableIsRefused)
{
    struct Case
    {
        const char* name;
        int boneIndex;
        BYTE vertexIndex;
        const char* logged;
    };
    // The table has two bones, so slots 0 and 1 are valid. Each case breaks one thing only: the
    // first a bone's own slot, with the vertices naming bone 0, the second the vertices, with both
    // bones in valid slots.
    const Case kCases[] = {
        {"BoneSlotPastTheTable", 5, 0,
         "Refused scene record Log01: mesh 0: bone B has slot 5 of 2; drawn without its skin"},
        {"VertexNamesAMissingBone", 1, 7,
         "Refused scene record Log01: mesh 0: vertex 0 names bone 7 of 2; drawn without its skin"},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::string bytes;
        for (const Vertex112& v : QuadVertices(0, 0, 1, 1))
        {
            bytes.append(reinterpret_cast<const char*>(&v.x), 12);
            const float weight = 1.0f;
            bytes.append(reinterpret_cast<const char*>(&weight), 4);
            // One weight and four index bytes fill the two betas of the format, 20 bytes a vertex
            // with the position. The 255 entries are unused influences and must not be reported as
            // missing bones.
            const BYTE indices[4] = {c.vertexIndex, 255, 255, 255};
            bytes.append(reinterpret_cast<const char*>(indices), 4);
        }
        ScenePack::Mesh record = MakeMesh(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, bytes, 4, QuadIndices());
        ScenePack::Bone* pA = record.add_bone();
        pA->set_name("A");
        pA->set_index(0);
        ScenePack::Bone* pB = record.add_bone();
        pB->set_name("B");
        pB->set_index(c.boneIndex);
        LogCapture log;
        Mesh mesh(record, &m_Scene, &m_Owner, 0, true);
        EXPECT_TRUE(log.HasLine(c.logged)) << log.Text();
        // Only the skin is refused, not the mesh: the betas are still stripped, leaving a plain
        // position format, and the buffer is the static kind because nothing will rewrite its
        // vertices.
        EXPECT_TRUE(mesh.GetBlendVertices().empty());
        EXPECT_EQ(mesh.GetBoneCount(), 0u);
        EXPECT_EQ(mesh.GetFVF(), static_cast<DWORD>(D3DFVF_XYZ));
        EXPECT_EQ(mesh.GetManagedVertexBuffer()->GetUsage(), static_cast<DWORD>(D3DUSAGE_WRITEONLY));
    }
}

TEST_F(MeshTest, MaterialsComeFromTheSceneOrAreMadeForTheName)
{
    // Declared before the meshes so that it outlives them: the scene and the meshes hold plain
    // pointers to it.
    Material lit;
    lit.SetName("Lit");
    lit.SetMapPresent(MapId::Light, true);
    lit.SetMapPresent(MapId::Alpha, true);
    m_Scene.m_Materials["Lit"] = &lit;

    // A name the scene lacks: a white, two-sided material of that name that
    // the mesh and its copies share and free.
    {
        Mesh mesh(QuadMesh(0, 0, 1, 1, "Nowhere"), &m_Scene, &m_Owner, 0, true);
        ASSERT_NE(mesh.GetMaterial(), nullptr);
        EXPECT_EQ(mesh.GetMaterial()->GetName(), "Nowhere");
        EXPECT_TRUE(mesh.GetMaterial()->IsTwoSided());
        EXPECT_EQ(mesh.GetMaterial()->GetD3DMaterial().Diffuse.g, 1.0f);
        EXPECT_FALSE(mesh.IsTransparent());
        // The copy must point to the very same material, not to an equal one. Both meshes end with
        // this block, which exercises the shared release.
        Mesh copy(mesh);
        EXPECT_EQ(copy.GetMaterial(), mesh.GetMaterial());
        // No scene at all is treated like a scene that lacks the name.
        Mesh unowned(QuadMesh(0, 0, 1, 1, "Nowhere"), nullptr, &m_Owner, 0, true);
        EXPECT_EQ(unowned.GetMaterial()->GetName(), "Nowhere");
    }

    // With one texture set the light map reads set 0, whatever it said.
    lit.GetMap(MapId::Light)->SetTexCoordChannel(1);
    ScenePack::Mesh twoSets = GridMesh(2, 0x212);
    twoSets.set_materialname("Lit");
    Mesh second(twoSets, &m_Scene, &m_Owner, 0, true);
    EXPECT_EQ(second.GetMaterial(), &lit);
    // Lit has its alpha map marked as present and the mesh reports itself transparent, unlike the
    // mesh above whose material was made for its name.
    EXPECT_TRUE(second.IsTransparent());
    EXPECT_EQ(lit.GetMap(MapId::Light)->GetTexCoordIndex(), 1);
    Mesh first(QuadMesh(0, 0, 1, 1, "Lit"), &m_Scene, &m_Owner, 0, true);
    EXPECT_EQ(lit.GetMap(MapId::Light)->GetTexCoordIndex(), 0);
}

TEST_F(MeshTest, CopyVerticesConvertsOrCopiesRaw)
{
    Mesh mesh(QuadMesh(0, 0, 2, 3), &m_Scene, &m_Owner, 0, false);
    // Position and one texture set take 20 bytes a vertex, so the normal is dropped and u moves
    // from offset 24 to offset 12. The buffer is filled with 0xCD so that bytes left unwritten
    // cannot pass for zeros.
    std::vector<BYTE> out(4 * 20, 0xCD);
    mesh.CopyVertices(out.data(), static_cast<UINT>(out.size()), D3DFVF_XYZ | D3DFVF_TEX1);
    const std::vector<Vertex112> quad = QuadVertices(0, 0, 2, 3);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(At<float>(out, i * 20 + 0), quad[i].x) << i;
        EXPECT_EQ(At<float>(out, i * 20 + 4), quad[i].y) << i;
        EXPECT_EQ(At<float>(out, i * 20 + 12), quad[i].u) << i;
        EXPECT_EQ(At<float>(out, i * 20 + 16), quad[i].v) << i;
    }
    // Its own format: raw bytes, never past the destination.
    std::vector<BYTE> raw(10, 0xCD);
    // Format 0 asks for the mesh's own layout. Six bytes are less than one vertex and not even a
    // whole number of floats, so the copy must stop at the byte; the 0xCD behind it shows that it
    // did.
    mesh.CopyVertices(raw.data(), 6, 0);
    EXPECT_EQ(std::vector<BYTE>(raw.begin(), raw.begin() + 6), std::vector<BYTE>(mesh.GetVertices().begin(), mesh.GetVertices().begin() + 6));
    EXPECT_EQ(raw[6], 0xCD);
}

TEST_F(MeshTest, CloneHasItsOwnVerticesAndSharesTheIndices)
{
    Mesh mesh(QuadMesh(0, 0, 1, 1), &m_Scene, &m_Owner, 2, false);
    Mesh* pClone = mesh.Clone();
    // A clone starts without a reference, so the caller has to take one before using it and give
    // it back with Release, as at the end of this test.
    EXPECT_EQ(pClone->GetRefCount(), 0);
    pClone->AddRef();
    EXPECT_NE(&pClone->GetVertices(), &mesh.GetVertices());
    EXPECT_EQ(pClone->GetVertices(), mesh.GetVertices());
    EXPECT_NE(pClone->GetManagedVertexBuffer(), mesh.GetManagedVertexBuffer());
    EXPECT_EQ(pClone->GetManagedVertexBuffer()->GetNameTag(), "Log01_mesh02_clone");
    EXPECT_EQ(Data(pClone->GetManagedVertexBuffer()), mesh.GetVertices());
    // The index buffer is compared by pointer: the two meshes must hold the same one, whereas the
    // vertex buffers must differ but have equal contents.
    EXPECT_EQ(pClone->GetManagedIndexBuffer(), mesh.GetManagedIndexBuffer());
    EXPECT_EQ(pClone->GetMaterial(), mesh.GetMaterial());
    pClone->Release();
}

TEST_F(MeshTest, VertexBufferUsageMovesTheVerticesToAnotherPoolBuffer)
{
    Mesh mesh(QuadMesh(0, 0, 1, 1), &m_Scene, &m_Owner, 0, false);
    // Holding the old buffer keeps its memory from being reused, so the comparison of pointers is
    // meaningful, and lets its contents be read after the mesh has let go of it.
    const std::shared_ptr<CManagedVertexBuffer> before = mesh.GetManagedVertexBuffer();
    mesh.SetVertexBufferUsage(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC);
    EXPECT_NE(mesh.GetManagedVertexBuffer(), before);
    EXPECT_EQ(mesh.GetVertexBufferUsage(), static_cast<DWORD>(D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC));
    EXPECT_EQ(Data(mesh.GetManagedVertexBuffer()), Data(before));
}

TEST_F(MeshTest, FramesBlendPositionsAndNormals)
{
    Mesh mesh(QuadMesh(0, 0, 1, 1), &m_Scene, &m_Owner, 0, false);
    SoftwareMesh a(QuadMesh(0, 0, 1, 1)), b(QuadMesh(10, 20, 11, 21));
    // Only vertex 0 of the second frame gets another normal, and the checks read only vertex 0.
    // Its y component has to move from 0 to 1 with t.
    b.GetVertices()[0].m_Normal = D3DXVECTOR3(0, 1, 0);
    struct Case
    {
        float t;
        float x, y, ny;
    };
    // At t = 0.25 the corner goes a quarter of the way from (0, 0) to (10, 20), which is (2.5, 5),
    // and the normal's y is the plain linear mix 0.25. The first two cases pin the end points to
    // the frames themselves.
    for (const Case& c : {Case{0.0f, 0, 0, 0}, Case{1.0f, 10, 20, 1}, Case{0.25f, 2.5f, 5, 0.25f}})
    {
        mesh.InterpolateFrames(c.t, a, b);
        const std::vector<BYTE> data = Data(mesh.GetManagedVertexBuffer());
        EXPECT_FLOAT_EQ(At<float>(data, 0), c.x) << c.t;
        EXPECT_FLOAT_EQ(At<float>(data, 4), c.y) << c.t;
        EXPECT_FLOAT_EQ(At<float>(data, 16), c.ny) << c.t;
        EXPECT_FLOAT_EQ(At<float>(data, 24), 0.0f) << "texture coordinates stay";
    }
    // The blended vertices are in the managed copy, which the buffer must report as newer than
    // what the device holds, or the next draw would show the previous frame.
    EXPECT_FALSE(mesh.GetManagedVertexBuffer()->IsUpToDate());
}

TEST_F(MeshTest, SmoothedNormalsAverageTheFacesAroundEachPlace)
{
    // Two faces folded at a right angle along x = 0, with vertices of their
    // own at the fold: the fold's normals become the mean of both faces,
    // each face's normal being (p2 - p0) x (p1 - p0).
    m_Scene.m_Patterns = {"Smooth.*"};
    GeomObject owner("SmoothLog");
    // Vertices 0 and 3 share one place, as do 1 and 4. The first face gives (1, 0, 0) x (0, 1, 0)
    // = (0, 0, 1), although its stored normals point to -z, so averaging the stored normals would
    // fail the test. The second, indexed 3, 5, 4, gives (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    const std::vector<Vertex112> vertices = {
        {0, 0, 0, 0, 0, -1, 0, 0}, {0, 1, 0, 0, 0, -1, 0, 0}, {1, 0, 0, 0, 0, -1, 0, 0},
        {0, 0, 0, 1, 0, 0, 0, 0},  {0, 1, 0, 1, 0, 0, 0, 0},  {0, 0, 1, 1, 0, 0, 0, 0}};
    Mesh mesh(MakeMesh(0x112, Bytes(vertices), 6, {0, 1, 2, 3, 5, 4}), &m_Scene, &owner, 0, false);
    ASSERT_TRUE(mesh.GetSmoothNormals());
    const std::vector<BYTE>& smoothed = mesh.GetSmoothedVertices();
    ASSERT_EQ(smoothed.size(), 6 * 32u);
    // The mean of (0, 0, 1) and (1, 0, 0) is (0.5, 0, 0.5); scaled to unit length both parts
    // become the square root of one half. Vertices 2 and 5 belong to one face each and keep that
    // face's normal.
    const float h = std::sqrt(0.5f);
    const D3DXVECTOR3 expected[6] = {{h, 0, h}, {h, 0, h}, {0, 0, 1}, {h, 0, h}, {h, 0, h}, {1, 0, 0}};
    for (size_t i = 0; i < 6; ++i)
    {
        const D3DXVECTOR3 n = At<D3DXVECTOR3>(smoothed, i * 32 + 12);
        EXPECT_NEAR(n.x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(n.z, expected[i].z, 1e-5f) << i;
    }
    // The pool buffer must hold the smoothed vertices, since drawing reads from there.
    EXPECT_EQ(Data(mesh.GetManagedVertexBuffer()), smoothed);
}

class MeshTangentTest : public MeshTest
{
protected:
    // Both triangles use the edge from vertex 0 to vertex 2, but u runs towards +x on one side and
    // -x on the other. The edge's vertices need opposite tangents and have to be doubled, turning
    // 4 vertices into 6.
    static ScenePack::Mesh MirroredMesh(int nUnused = 0)
    {
        // The quad's right half, and a left half whose u grows towards -x.
        std::vector<Vertex112> vertices = {
            {0, 0, 0, 0, 0, -1, 0, 1}, {1, 0, 0, 0, 0, -1, 1, 1}, {0, 1, 0, 0, 0, -1, 0, 0}, {-1, 0, 0, 0, 0, -1, 1, 1}};
        // The extra vertices are used by no triangle; they only raise the count towards the limit
        // of 16-bit indices.
        vertices.resize(vertices.size() + nUnused, Vertex112{5, 5, 5, 0, 0, -1, 0, 0});
        return MakeMesh(0x112, Bytes(vertices), static_cast<int>(vertices.size()), {0, 2, 1, 0, 2, 3});
    }

    // Copies the stream as typed entries, one for each vertex of the mesh. The mesh must have a
    // stream, because the pointer is used unchecked.
    static std::vector<TangentVertex> Stream(const Mesh& mesh)
    {
        const std::shared_ptr<CManagedVertexBuffer>& p = mesh.GetTangentStream();
        const TangentVertex* pData = reinterpret_cast<const TangentVertex*>(p->GetData(false));
        return std::vector<TangentVertex>(pData, pData + p->GetSize() / sizeof(TangentVertex));
    }
};

TEST_F(MeshTangentTest, QuadGetsTheHandComputedFrame)
{
    struct Case
    {
        const char* name;
        DWORD fvf;
        float normalZ; // 0: a zero normal, taken as (0, 0, 1)
    };
    for (const Case& c : {Case{"Normals", 0x112, -1.0f}, Case{"ZeroNormals", 0x112, 0.0f},
                          Case{"NoNormals", D3DFVF_XYZ | D3DFVF_TEX1, 0.0f}})
    {
        SCOPED_TRACE(c.name);
        std::string bytes;
        // Taken by value because the normal is changed for the case before the vertex is written.
        // The format without normals skips those 12 bytes.
        for (Vertex112 v : QuadVertices(0, 0, 1, 1))
        {
            v.nz = c.normalZ;
            bytes.append(reinterpret_cast<const char*>(&v.x), 12);
            if (c.fvf & D3DFVF_NORMAL)
                bytes.append(reinterpret_cast<const char*>(&v.nx), 12);
            bytes.append(reinterpret_cast<const char*>(&v.u), 8);
        }
        Mesh mesh(MakeMesh(c.fvf, bytes, 4, QuadIndices()), &m_Scene, &m_Owner, 0, false);
        mesh.ComputeTangentSpace(false, false);
        ASSERT_TRUE(mesh.GetTangentStream());
        EXPECT_FALSE(mesh.IsTangentFailed());
        // The quad's texture runs the same way over both triangles, so no vertex is doubled.
        EXPECT_EQ(mesh.GetVertexCount(), 4);
        EXPECT_EQ(mesh.GetTangentStream()->GetFormat(), 0xA0200ul);
        for (const TangentVertex& v : Stream(mesh))
        {
            // u grows along +x, which gives the tangent (1, 0, 0), and v grows as y falls, which
            // gives the binormal (0, -1, 0).
            EXPECT_NEAR(v.m_Tangent.x, 1.0f, 1e-6f);
            EXPECT_NEAR(v.m_Tangent.y, 0.0f, 1e-6f);
            EXPECT_EQ(v.m_Tangent.w, 1.0f);
            EXPECT_NEAR(v.m_Binormal.y, -1.0f, 1e-6f);
            EXPECT_EQ(v.m_Binormal.w, 0.0f);
        }
    }
}

TEST_F(MeshTangentTest, SplitVerticesRebuildBuffersAndCopies)
{
    const ScenePack::Mesh record = MirroredMesh();
    Mesh mesh(record, &m_Scene, &m_Owner, 0, false);
    mesh.ComputeTangentSpace(false, false);
    ASSERT_EQ(mesh.GetVertexCount(), 6);
    // The list maps each new vertex to the one it came from. The doubles are appended as 4 and 5,
    // copies of 0 and 2, so the first four keep their numbers; the second face (0, 2, 3) becomes
    // (4, 5, 3) and the first is untouched.
    EXPECT_EQ(mesh.GetNewToOld(), (std::vector<uint32_t>{0, 1, 2, 3, 0, 2}));
    EXPECT_EQ(mesh.GetIndices(), (std::vector<WORD>{0, 2, 1, 4, 5, 3}));
    EXPECT_EQ(Data(mesh.GetManagedIndexBuffer()), mesh.GetIndices());
    EXPECT_EQ(Data(mesh.GetManagedVertexBuffer()), mesh.GetVertices());
    // The doubled vertex 4 must carry all 32 bytes of vertex 0, not just its position.
    EXPECT_EQ(std::vector<BYTE>(mesh.GetVertices().begin() + 4 * 32, mesh.GetVertices().begin() + 5 * 32),
              std::vector<BYTE>(record.vertices().begin(), record.vertices().begin() + 32));
    const std::vector<TangentVertex> stream = Stream(mesh);
    ASSERT_EQ(stream.size(), 6u);
    // Entries 0 and 4 belong to the same place and differ in the direction of the tangent, which
    // is the reason for the split.
    EXPECT_NEAR(stream[0].m_Tangent.x, 1.0f, 1e-6f);
    EXPECT_NEAR(stream[4].m_Tangent.x, -1.0f, 1e-6f);
    EXPECT_EQ(mesh.GetOriginalVertexIndex(5), 2u);
}

TEST_F(MeshTangentTest, SplitPastSixteenBitIndicesDrawsWithoutTangents)
{
    // 65535 vertices, and the seam needs two more.
    Mesh mesh(MirroredMesh(65531), &m_Scene, &m_Owner, 0, false);
    ASSERT_EQ(mesh.GetVertexCount(), 65535);
    // A copy, not a reference, so that the later comparison shows whether the abandoned build
    // changed the mesh's vertices.
    const std::vector<BYTE> vertices = mesh.GetVertices();
    LogCapture log;
    mesh.ComputeTangentSpace(false, false);
    EXPECT_TRUE(log.HasLine("Warning: tangents of object Log01[0] need 65537 vertices; drawn without them"))
        << log.Text();
    EXPECT_TRUE(mesh.IsTangentFailed());
    EXPECT_FALSE(mesh.GetTangentStream());
    EXPECT_EQ(mesh.GetVertexCount(), 65535);
    EXPECT_TRUE(mesh.GetNewToOld().empty());
    EXPECT_EQ(mesh.GetVertices(), vertices);
    // A failed build is not tried again.
    mesh.ComputeTangentSpace(false, false);
    EXPECT_FALSE(mesh.GetTangentStream());
}

TEST_F(MeshTangentTest, CacheFilesHaveSafeNamesAndReplaceTheMend)
{
    // The cache goes below the folder of this test run, which is where the paths built further
    // down look for it.
    SetTangentCacheFolder(TestEnv::RunFolder());
    // The name holds a space, folder separators with two dots between them, and a colon. The
    // expected file name has none of the separators, so the file lands in the Tangents folder
    // instead of climbing out of it, and it ends with the mesh number 3.
    GeomObject owner("Log 01\\..\\x:");
    Mesh first(MirroredMesh(), &m_Scene, &owner, 3, false);
    first.ComputeTangentSpace(false, false);
    first.SaveTangentCache(false);
    const std::string base = TestEnv::RunPath("Tangents\\Log_01_.._x_3");
    FILE* pFile = std::fopen((base + ".tbn").c_str(), "rb");
    ASSERT_NE(pFile, nullptr);
    // One byte more than expected is asked for, so a read of exactly 6 * 32 bytes proves that the
    // file is no longer than that. The spare byte is cut off again before the contents are used.
    std::vector<BYTE> tangentFile(6 * 32 + 1);
    EXPECT_EQ(std::fread(tangentFile.data(), 1, tangentFile.size(), pFile), 6 * 32u);
    std::fclose(pFile);
    tangentFile.resize(6 * 32);

    // Both files: the stream is the file, and the mesh follows the cached
    // vertex set. A mark in the tangents that no computation gives tells the
    // cache read from a silent computation.
    std::vector<BYTE> marked = tangentFile;
    const float kMark = 7.0f;
    // Overwrites the fourth float of the first entry, leaving the size and the rest of the file as
    // they were.
    std::memcpy(marked.data() + 12, &kMark, sizeof(kMark));
    pFile = std::fopen((base + ".tbn").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(marked.data(), 1, marked.size(), pFile);
    std::fclose(pFile);
    // The first mesh was computed with the cache off and saved explicitly; from here on
    // BuildTangentSpace may read the files instead.
    SetTangentCacheEnabled(true);
    Mesh second(MirroredMesh(), &m_Scene, &owner, 3, false);
    LogCapture cacheLog;
    second.BuildTangentSpace();
    EXPECT_EQ(cacheLog.Text(), "");
    ASSERT_TRUE(second.GetTangentStream());
    EXPECT_EQ(Data(second.GetTangentStream()), marked);
    EXPECT_EQ(second.GetNewToOld(), first.GetNewToOld());
    // The tangents alone would not do: the stream has six entries, so indices and vertices must be
    // split in the same way as in the mesh that wrote the cache.
    EXPECT_EQ(second.GetIndices(), first.GetIndices());
    EXPECT_EQ(second.GetVertices(), first.GetVertices());

    // The index file reads back as written.
    Mesh third(MirroredMesh(), &m_Scene, &owner, 3, false);
    // Reads only the index file into a mesh that still has its four loaded vertices, which checks
    // the file format apart from the rest of the build.
    ASSERT_TRUE(third.ReadMendFile(base + ".mend"));
    EXPECT_EQ(third.GetNewToOld(), first.GetNewToOld());
    EXPECT_EQ(third.GetIndices32(), first.GetIndices32());

    // A cache that names vertices the mesh lacks is ignored: the mender runs.
    const uint32_t broken[] = {1, 9, 6, 0, 0, 0, 0, 0, 0};
    // Only the index file is replaced. The marked tangent file stays in place, so a build that
    // kept using it would be noticed.
    pFile = std::fopen((base + ".mend").c_str(), "wb");
    ASSERT_NE(pFile, nullptr);
    std::fwrite(broken, sizeof(broken), 1, pFile);
    std::fclose(pFile);
    LogCapture log;
    Mesh fourth(MirroredMesh(), &m_Scene, &owner, 3, false);
    fourth.BuildTangentSpace();
    // The log shows each backslash of the name doubled, hence four in the literal for one in the
    // name.
    EXPECT_TRUE(log.HasLine("Warning: tangent cache of object Log 01\\\\..\\\\x:[3] does not fit the mesh; ignored"))
        << log.Text();
    EXPECT_EQ(fourth.GetNewToOld(), first.GetNewToOld());
    // Equal to the computed tangents, not to the marked ones: when the index file is ignored, the
    // tangent file beside it is ignored too.
    EXPECT_EQ(Data(fourth.GetTangentStream()), tangentFile);
}
