// Meshes on the real device: a pack's mesh drawn with its material and read
// back, the tangent stream read by a vertex shader, the draw a bump mesh
// without tangents skips, and the culling tests that end a draw before it
// starts (seen in the recording device's call log).
#include "MeshTestSupport.h"
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/Storage.h"
#include "Engine/TextureLoading.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace MeshTesting;
using namespace SceneTesting;

namespace
{
// A mesh whose right half is mapped along +x and whose left half is mapped
// mirrored: tangent +x on the right, -x on the left. nUnused vertices more
// that no triangle uses.
ScenePack::Mesh MirroredMesh(const std::string& material, int nUnused = 0)
{
    std::vector<Vertex112> vertices = {{0, -10, 0, 0, 0, -1, 0, 1},
                                       {10, -10, 0, 0, 0, -1, 1, 1},
                                       {0, 10, 0, 0, 0, -1, 0, 0},
                                       {-10, -10, 0, 0, 0, -1, 1, 1}};
    vertices.resize(vertices.size() + nUnused, Vertex112{0, 0, 50, 0, 0, -1, 0, 0});
    return MakeMesh(0x112, Bytes(vertices), static_cast<int>(vertices.size()), {0, 2, 1, 0, 2, 3}, material);
}

// Occluder volumes of a test: each five planes, occluding what lies behind
// or on all of them.
class CFakeOccluders : public COccluderVolumes
{
public:
    size_t GetActiveVolumeCount() override { return m_Volumes.size(); }
    const D3DXPLANE* GetActiveVolume(size_t index) override { return m_Volumes[index].data(); }

    std::vector<std::vector<D3DXPLANE>> m_Volumes;
};

class MeshDrawTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        m_pTextures = std::make_unique<CSceneTextureCache>(m_pDevice.get());
        // 90 degrees across 64 pixels: at z = 0 the picture spans -20..20,
        // 1.6 pixels per unit.
        m_Camera.SetAspect(1.0f);
        PlaceCamera(m_Camera, D3DXVECTOR3(0, 0, -20), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
        m_Camera.Apply(m_pDevice.get());
        m_Plain.SetName("Plain");
        m_Bump.SetName("Bump");
        m_Bump.SetEffectPattern("TangentColour");
        m_Scene.m_Materials["Plain"] = &m_Plain;
        m_Scene.m_Materials["Bump"] = &m_Bump;
    }
    void TearDown() override
    {
        g_pActiveCamera = nullptr;
        g_pActiveMapCamera = nullptr;
        m_pTextures.reset();
        ReleaseTextureLoaderResources();
        CSuiteDeviceTest::TearDown();
    }

    std::vector<D3DCOLOR> Frame(const std::function<void()>& draw)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        draw();
        m_pDevice->EndScene();
        return Screen();
    }

    static D3DCOLOR At(const std::vector<D3DCOLOR>& screen, float worldX, float worldY)
    {
        const int x = static_cast<int>(32 + worldX * 1.6f), y = static_cast<int>(32 - worldY * 1.6f);
        return screen[y * Width + x];
    }

    static void ExpectColour(D3DCOLOR actual, D3DCOLOR expected)
    {
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(static_cast<int>((actual >> shift) & 0xFF), static_cast<int>((expected >> shift) & 0xFF), 2)
                << std::hex << actual << " against " << expected;
    }

    size_t Draws() const { return m_pDevice->CountCalls("DrawIndexedPrimitive"); }

    std::unique_ptr<CSceneTextureCache> m_pTextures;
    Camera m_Camera{"Eye"};
    CFakeScene m_Scene;
    Material m_Plain;
    Material m_Bump;
};
} // namespace

TEST_F(MeshDrawTest, MeshOfAPackIsDrawnWithItsMaterial)
{
    std::unique_ptr<ScenePack::Scene> pPack = LoadScenePack(Storage::CMainStorage::GetInstance(), "QUAD.SSS");
    ASSERT_TRUE(pPack);
    ASSERT_EQ(pPack->geomobject_size(), 1);
    Material plain(pPack->material(0), TextureImageMap(), m_pTextures.get());
    m_Scene.m_Materials["Plain"] = &plain;
    GeomObject quad(pPack->geomobject(0), &m_Scene);
    ASSERT_EQ(quad.GetMeshCount(), 1u);
    EXPECT_EQ(quad.GetMesh(0)->GetMaterial(), &plain);

    const std::vector<D3DCOLOR> screen = Frame([&] { quad.RenderPart(m_pDevice.get(), 0); });
    EXPECT_EQ(Draws(), 1u);
    EXPECT_EQ(At(screen, 0, 0), 0xFFFFFFu);
    EXPECT_EQ(At(screen, 9, 9), 0xFFFFFFu);
    EXPECT_EQ(At(screen, -9, -9), 0xFFFFFFu);
    EXPECT_EQ(At(screen, 12, 0), 0u);
    EXPECT_EQ(At(screen, 0, -12), 0u);
    // The render states the draw changed are back as they were.
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_CULLMODE), static_cast<DWORD>(D3DCULL_CCW));
}

TEST_F(MeshDrawTest, TangentStreamReachesTheVertexShader)
{
    GeomObject object(MakeObject("Seam", {{MirroredMesh("Bump")}}), &m_Scene);
    const std::vector<D3DCOLOR> screen = Frame([&] { object.RenderPart(m_pDevice.get(), 0); });
    Mesh* pMesh = object.GetMesh(0);
    ASSERT_TRUE(pMesh->GetTangentStream());
    EXPECT_EQ(pMesh->GetVertexCount(), 6);
    // 0.5 + 0.5 T: (1, 0.5, 0.5) right of the seam, (0, 0.5, 0.5) left.
    ExpectColour(At(screen, 3, -5), 0xFF8080);
    ExpectColour(At(screen, -3, -5), 0x008080);
    const std::vector<TestHarness::DeviceCall> streams = m_pDevice->CallsOf("SetStreamSource");
    bool bTangentsBound = false;
    for (const TestHarness::DeviceCall& call : streams)
        bTangentsBound |= call.args[0] == 1 && call.args[1] != 0 && call.args[3] == sizeof(TangentVertex);
    EXPECT_TRUE(bTangentsBound);
}

TEST_F(MeshDrawTest, BumpMeshWithoutTangentsIsNotDrawn)
{
    // The seam would split past what 16-bit indices reach.
    GeomObject object(MakeObject("Wide", {{MirroredMesh("Bump", 65531)}}), &m_Scene);
    LogCapture log;
    const std::vector<D3DCOLOR> screen = Frame([&] {
        object.RenderPart(m_pDevice.get(), 0);
        object.RenderPart(m_pDevice.get(), 0);
    });
    EXPECT_EQ(Draws(), 0u);
    EXPECT_TRUE(object.GetMesh(0)->IsTangentFailed());
    // Each said once, not at every draw.
    EXPECT_EQ(log.CountLine("Warning: tangents of object Wide[0] need 65537 vertices; drawn without them"), 1)
        << log.Text();
    EXPECT_EQ(log.CountLine("Warning: object Wide[0] has no tangents for its bump effect and is not drawn"), 1)
        << log.Text();
    EXPECT_EQ(At(screen, 3, -5), 0u);
}

// A device of 16-bit vertex indices counts the draw's base vertex into the
// highest index: a mesh past vertex 65,535 of its pooled buffer is reached
// through the stream's offset, one that ends at that vertex still through
// the base vertex.
TEST_F(MeshDrawTest, MeshesPastWhatTheDeviceIndexesAreDrawnThroughTheStreamOffset)
{
    Device()->GetDeviceCaps(&m_pDevice->m_Caps);
    m_pDevice->m_Caps.MaxVertexIndex = 0xFFFF;
    m_pDevice->m_bOverrideCaps = true;
    m_pManager->Init(m_pDevice.get());

    const int nFiller = 65532;
    const std::vector<Vertex112> filler(nFiller, Vertex112{0, 0, 50, 0, 0, -1, 0, 0});
    GeomObject object(MakeObject("Pool", {{MakeMesh(0x112, Bytes(filler), nFiller, {0, 1, 2}),
                                           QuadMesh(-15, -5, -5, 5), QuadMesh(5, -5, 15, 5)}}),
                      &m_Scene);
    ASSERT_EQ(object.GetMeshCount(), 3u);
    const UINT stride = sizeof(Vertex112);
    CManagedVertexBuffer& ending = *object.GetMesh(1)->GetManagedVertexBuffer();
    CManagedVertexBuffer& past = *object.GetMesh(2)->GetManagedVertexBuffer();
    ASSERT_EQ(ending.GetBuffer(), past.GetBuffer()) << "one pooled buffer";
    ASSERT_EQ(ending.GetOffset(), 65532u * stride);
    ASSERT_EQ(past.GetOffset(), 65536u * stride);

    m_pDevice->RecordDrawStates(true);
    const std::vector<D3DCOLOR> screen = Frame([&] {
        object.RenderPart(m_pDevice.get(), 1);
        object.RenderPart(m_pDevice.get(), 2);
    });
    const std::vector<TestHarness::DeviceCall> draws = m_pDevice->CallsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    ASSERT_EQ(m_pDevice->DrawStates().size(), 2u);
    const struct
    {
        uint64_t baseVertex;
        UINT offset;
    } expected[] = {{65532, 0}, {0, 65536 * stride}};
    for (size_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "ending at vertex 65,535" : "past it");
        EXPECT_EQ(draws[i].args[1], expected[i].baseVertex);
        EXPECT_EQ(m_pDevice->DrawStates()[i].streams.at(0).offset, expected[i].offset);
    }
    EXPECT_NE(At(screen, -10, 0), 0u);
    EXPECT_NE(At(screen, 10, 0), 0u);
    EXPECT_EQ(At(screen, 0, 0), 0u);
    EXPECT_EQ(At(screen, 10, 8), 0u);
}

TEST_F(MeshDrawTest, MeshOutsideTheFrustumIssuesNoDraw)
{
    GeomObject quad(MakeObject("Quad", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);

    m_pDevice->ClearCalls();
    quad.SetWorldMatrix(Translation(1000, 0, 0));
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_EQ(m_pDevice->CountCalls("SetStreamSource"), 0u);
    EXPECT_EQ(m_pDevice->CountCalls("SetRenderState"), 0u);

    // Culling off: drawn wherever it is.
    quad.GetMesh(0)->SetCullingEnabled(false);
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(MeshDrawTest, FrustumAnswerIsKeptWhilePlanesAndWorldStay)
{
    GeomObject quad(MakeObject("Quad", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    Mesh* pMesh = quad.GetMesh(0);
    m_pManager->SetTransform(D3DTS_WORLD, &quad.GetWorldMatrix());
    EXPECT_TRUE(pMesh->IsInFrustum(true));
    // The object moves, the cached world transform does not: the corners
    // are not tested again.
    quad.SetWorldMatrix(Translation(1000, 0, 0));
    EXPECT_TRUE(pMesh->IsInFrustum(true));
    m_pManager->SetTransform(D3DTS_WORLD, &quad.GetWorldMatrix());
    EXPECT_FALSE(pMesh->IsInFrustum(true));
    EXPECT_FALSE(pMesh->IsInFrustum(false));

    // Corners on a plane are not in front of it.
    quad.SetWorldMatrix(Translation(0, 0, 0));
    D3DXPLANE planes[6];
    for (D3DXPLANE& plane : planes)
        plane = D3DXPLANE(0, 0, 0, 1000);
    planes[4] = D3DXPLANE(0, 0, 1, 0);
    EXPECT_FALSE(pMesh->IsBoxInFrustum(planes));
    planes[4] = D3DXPLANE(0, 0, 1, 0.001f);
    EXPECT_TRUE(pMesh->IsBoxInFrustum(planes));
}

TEST_F(MeshDrawTest, OccludedMeshIssuesNoDraw)
{
    GeomObject quad(MakeObject("Quad", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    CFakeOccluders occluders;
    quad.GetMesh(0)->SetOccluderManager(&occluders);
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u) << "no volumes this frame";

    // A box round the quad whose front face touches it: the quad's corners
    // lie behind or on every plane.
    occluders.m_Volumes.push_back({D3DXPLANE(1, 0, 0, -20), D3DXPLANE(-1, 0, 0, -20), D3DXPLANE(0, 1, 0, -20),
                                   D3DXPLANE(0, -1, 0, -20), D3DXPLANE(0, 0, -1, 0)});
    m_pDevice->ClearCalls();
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 0u);
    EXPECT_TRUE(quad.GetMesh(0)->IsOccludedNow());

    quad.ClearOcclusionTest();
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
}

TEST_F(MeshDrawTest, PassesFollowTheMaterial)
{
    GeomObject quad(MakeObject("Quad", {{QuadMesh(-10, -10, 10, 10)}}), &m_Scene);
    Mesh* pMesh = quad.GetMesh(0);

    // No material: one pass with the device as it is, by the mesh's format.
    pMesh->SetMaterial(nullptr);
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
    const std::vector<TestHarness::DeviceCall> formats = m_pDevice->CallsOf("SetFVF");
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].args[0], 0x112u);
    EXPECT_EQ(m_pDevice->CallsOf("SetVertexShader").at(0).args[0], 0u);

    // A material whose effect is nowhere has no passes: nothing is drawn.
    Material lost;
    lost.SetEffectPattern("Nowhere.*");
    pMesh->SetMaterial(&lost);
    m_pDevice->ClearCalls();
    quad.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 0u);
}

TEST_F(MeshDrawTest, ClipPlaneMovingIntoClipSpaceGetsOneTriangleFirst)
{
    GeomObject object(MakeObject("Seam", {{MirroredMesh("Bump")}}), &m_Scene);
    const float plane[4] = {0, 1, 0, 100};
    m_pManager->SetClipPlane(0, plane);
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    // The last draw was by fixed function: the plane is in its world form.
    m_pDevice->SetVertexShader(nullptr);
    m_pManager->UpdateClipPlane();
    m_pDevice->ClearCalls();
    Frame([&] { object.RenderPart(m_pDevice.get(), 0); });
    const std::vector<TestHarness::DeviceCall> draws = m_pDevice->CallsOf("DrawIndexedPrimitive");
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].args[5], 1u);
    EXPECT_EQ(draws[1].args[5], 2u);
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(MeshDrawTest, SkinnedMeshWritesItsBoneRowsAndBindsItsBlendStream)
{
    // Every vertex hangs on bone 1 alone.
    std::string bytes;
    for (const Vertex112& v : QuadVertices(-10, -10, 10, 10))
    {
        bytes.append(reinterpret_cast<const char*>(&v.x), 12);
        const float weight = 1.0f;
        bytes.append(reinterpret_cast<const char*>(&weight), 4);
        const BYTE indices[4] = {1, 255, 255, 255};
        bytes.append(reinterpret_cast<const char*>(indices), 4);
    }
    ScenePack::Mesh record = MakeMesh(D3DFVF_XYZB2 | D3DFVF_LASTBETA_UBYTE4, bytes, 4, QuadIndices(), "Skin");
    for (const char* pszBone : {"Root", "Tip"})
    {
        ScenePack::Bone* pBone = record.add_bone();
        pBone->set_name(pszBone);
        pBone->set_index(record.bone_size() - 1);
    }
    Material skin;
    skin.SetName("Skin");
    skin.SetEffectPattern("SkinRows");
    m_Scene.m_Materials["Skin"] = &skin;
    Object root("Root"), tip("Tip");
    tip.SetLocalMatrix(Translation(5, 0, 0));
    tip.SetWorldMatrix(Translation(5, 3, 0));
    auto blendStreamBound = [&] {
        for (const TestHarness::DeviceCall& call : m_pDevice->CallsOf("SetStreamSource"))
            if (call.args[0] == 1 && call.args[1] != 0 && call.args[3] == sizeof(BlendVertex))
                return true;
        return false;
    };

    // A bone that no object carries: the skin is refused and the mesh drawn
    // without it.
    m_Scene.m_Objects["Tip"] = &tip;
    GeomObject refused(MakeObject("Refused", {{record}}), &m_Scene);
    LogCapture log;
    refused.ResolveBones();
    EXPECT_TRUE(
        log.HasLine("Refused skin of object Refused mesh 0: no object named Root for its bone; drawn unskinned"))
        << log.Text();
    refused.SetSkinningEnabled(true);
    refused.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_FALSE(blendStreamBound());

    // Bone rows: the first three columns of bind x bone world, the bind
    // matrix taking the bone's rest place out.
    m_Scene.m_Objects["Root"] = &root;
    GeomObject skinned(MakeObject("Skinned", {{record}}), &m_Scene);
    skinned.SetSkinningEnabled(true);
    EXPECT_TRUE(skinned.IsSkinningEnabled());
    EXPECT_FALSE(skinned.GetMesh(0)->IsCullingEnabled());
    m_pDevice->ClearCalls();
    skinned.RenderPart(m_pDevice.get(), 0);
    EXPECT_EQ(Draws(), 1u);
    EXPECT_TRUE(blendStreamBound());
    const std::vector<D3DXVECTOR4> expected = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0},
                                               {1, 0, 0, 0}, {0, 1, 0, 3}, {0, 0, 1, 0}};
    const std::vector<D3DXVECTOR4>& rows = skinned.GetMesh(0)->GetBoneRows();
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(rows[i][c], expected[i][c], 1e-5f) << i << " " << c;
    const EffectVariable& variable = *skin.GetTechnique()->GetVariables().at("BoneMatrices").variable;
    ASSERT_EQ(variable.GetVectorArrayCount(), 6u);
    EXPECT_NEAR(variable.GetVectorArray()[4 * 4 + 3], 3.0f, 1e-5f);
}
