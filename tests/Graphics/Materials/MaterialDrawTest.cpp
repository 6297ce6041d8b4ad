// Materials on the real device: materials of one meta effect drawn with
// different values, a copy drawn with its own, and the engine values a
// material writes into its technique before a pass (transforms, camera, fog,
// material, lights single and in arrays, the normalization cube map).
#include "Engine/DeviceStateManager.h"
#include "Engine/Material.h"
#include "Engine/ScenePack.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/ShaderLights.h"
#include "Engine/TextureLoading.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Float render states travel through SetRenderState as a DWORD holding the float's bit pattern, so
// a plain cast would give the wrong value: 10.0f has to arrive as 0x41200000, not as 10. The copy
// through memcpy avoids reading a float through a DWORD pointer.
DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// A light whose answers a test sets field by field. m_Position and m_Light.Position are
// independent, so a test can tell which of the two a shader value was taken from. GetPosition
// hands out a pointer into the object, which therefore has to outlive its readers.
class CFakeLight : public CShaderLight
{
public:
    const D3DXVECTOR3* GetPosition() override { return &m_Position; }
    const D3DLIGHT9& GetD3DLight() const override { return m_Light; }
    void GetDirection(D3DXVECTOR3* pOut) const override { *pOut = D3DXVECTOR3(0, 0, -1); }
    float GetCullingRange() const override { return m_fRange; }
    float GetShaderAttenuationSmooth() const override { return m_fSmooth; }

    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    D3DLIGHT9 m_Light = {};
    float m_fRange = 0.0f;
    float m_fSmooth = 0.0f;
};

// Holds plain pointers and owns none of the lights, so they must live as long as the source is in
// use. GetSlottedLight does not check its index; callers stay below GetSlottedLightCount.
class CFakeLightSource : public CShaderLightSource
{
public:
    bool HasLights() override { return !m_Lights.empty(); }
    size_t GetSlottedLightCount() override { return m_Lights.size(); }
    CShaderLight* GetSlottedLight(size_t index) override { return m_Lights[index]; }

    std::vector<CShaderLight*> m_Lights;
};

// The position (7, 8, 9) differs on purpose from the eye (0, 0, -10) of the view transform set in
// the test, so EyePosition shows which of the two it came from.
class CFakeCamera : public CMapCamera
{
public:
    void UpdateView() override {}
    const D3DXMATRIX& GetViewMatrix() const override { return m_View; }
    const D3DXVECTOR3* GetPosition() override { return &m_Position; }

    D3DXMATRIX m_View;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(7, 8, 9);
};

class MaterialDrawTest : public TestHarness::CSuiteDeviceTest<64>
{
protected:
    // The base set-up comes first because the texture cache needs its device. m_Images stores a
    // pointer to the member m_Image, so materials can look the picture up for as long as the
    // fixture lives.
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        m_pCache = std::make_unique<CSceneTextureCache>(m_pDevice.get());
        m_Image.set_name("white.bmp");
        const std::vector<BYTE> bytes = GraphicsTest::MakeBmp(4, 4, 0xFFFFFFFF);
        m_Image.set_data(std::string(bytes.begin(), bytes.end()));
        m_Images["white.bmp"] = &m_Image;
    }
    // The active camera is a local of the test body and already gone here, so the global is
    // cleared first. The cache, the cube map and the loader resources go before the base class
    // tears down the device they were made on.
    void TearDown() override
    {
        g_pActiveMapCamera = nullptr;
        m_pCache.reset();
        ReleaseNormalizationCubeMap();
        ReleaseTextureLoaderResources();
        CSuiteDeviceTest::TearDown();
    }

    // The texture name has to equal the key in m_Images, or the material would find no picture and
    // the diffuse map would stay empty.
    std::unique_ptr<Material> FromRecord(const std::string& name, const char* pszMetadata)
    {
        ScenePack::Material record;
        record.set_name(name);
        record.set_metadata(pszMetadata);
        ScenePack::TextureMap* pMap = record.add_texturemap();
        pMap->set_typename_("Diffuse");
        pMap->set_texcoordchannel(0);
        pMap->add_texture("white.bmp");
        return std::make_unique<Material>(record, m_Images, m_pCache.get());
    }

    // A full-height strip of the screen, drawn pass by pass as meshes do.
    void Draw(Material& material, float left, float right)
    {
        // The field order and sizes have to match the FVF set below: four floats for XYZRHW, one
        // DWORD for DIFFUSE and two floats for TEX1, 28 bytes in all.
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR colour;
            float u, v;
        };
        const float bottom = static_cast<float>(Height);
        const Vertex quad[4] = {{left, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                                {right, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                                {left, bottom, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                                {right, bottom, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
        // Push and pop bracket the draw so that the states one material's passes set do not carry
        // over into the next strip of the same frame.
        m_pManager->PushStates();
        // Frame clears the colour target but not the depth buffer, so a depth test could reject
        // the strip against values left from earlier.
        m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
        const int passes = material.GetPassCount();
        ASSERT_GT(passes, 0) << material.GetName();
        for (int pass = 0; pass < passes; ++pass)
        {
            ASSERT_EQ(material.Apply(m_pDevice.get(), pass), S_OK);
            // Set after Apply and right before the draw, so the vertex format in force is the one
            // that describes the quad, whatever the pass set.
            m_pManager->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
            m_pManager->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        }
        m_pManager->PopStates();
    }

    // Clears to black, runs the callback between BeginScene and EndScene, and reads the screen
    // back once the scene is closed. Pixels the callback leaves uncovered stay black.
    std::vector<D3DCOLOR> Frame(const std::function<void()>& draw)
    {
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        m_pDevice->BeginScene();
        draw();
        m_pDevice->EndScene();
        return Screen();
    }

    // Reads from row 32, halfway down a 64-line screen. With a width of 64, x = 10 is element 32 *
    // 64 + 10 = 2058.
    static D3DCOLOR At(const std::vector<D3DCOLOR>& screen, int x)
    {
        return screen[32 * Width + x];
    }

    // Needs a technique, so tests assert GetTechnique first. An unknown name makes at() throw,
    // which fails the test instead of following a missing entry.
    static const EffectVariable& Variable(Material& material, const std::string& name)
    {
        return *material.GetTechnique()->GetVariables().at(name).variable;
    }
    static void ExpectVector(const EffectVariable& variable, const D3DXVECTOR4& expected)
    {
        const float* v = variable.GetVector();
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(v[i], expected[i], 1e-5f) << variable.GetName() << "[" << i << "]";
    }
    // A division by zero leaves an infinity or a NaN behind, and isfinite rejects both.
    static void ExpectFinite(const float* pValues, unsigned count, const std::string& name)
    {
        for (unsigned i = 0; i < count; ++i)
            EXPECT_TRUE(std::isfinite(pValues[i])) << name << "[" << i << "]";
    }

    std::unique_ptr<CSceneTextureCache> m_pCache;
    ScenePack::TextureImage m_Image;
    TextureImageMap m_Images;
};

TEST_F(MaterialDrawTest, MaterialsOfOneMetaEffectDrawWithTheirOwnValuesAndCopiesLeaveTheirSourceAlone)
{
    std::unique_ptr<Material> pScreen = FromRecord("Screen", R"({"diffuseMixMode": "SCREEN"})");
    std::unique_ptr<Material> pMultiply = FromRecord("Multiply", R"({"diffuseMixMode": "MULTIPLY"})");
    ASSERT_TRUE(pScreen->IsMapPresent(MapId::Diffuse));
    // The copy is made before the source has drawn, and Shade is set on the copy alone.
    Material shaded(*pScreen, "Shaded");
    shaded.SetVariable("Shade", 1);

    // Three strips in one frame, so values left by one material would show in its neighbour. The
    // samples at x = 10, 31 and 53 lie near the middle of the strips 0-21, 21-42 and 42-64, away
    // from their edges.
    const std::vector<D3DCOLOR> screen = Frame([&] {
        Draw(*pScreen, 0, 21);
        Draw(*pMultiply, 21, 42);
        Draw(shaded, 42, 64);
    });
    EXPECT_EQ(At(screen, 10), 0x0000FFu);
    EXPECT_EQ(At(screen, 31), 0xFF0000u);
    EXPECT_EQ(At(screen, 53), 0x00007Fu);

    // The source now covers the whole width and is sampled at 53, where the copy drew before. A
    // leaked Shade would turn 0x0000FF into 0x00007F.
    const std::vector<D3DCOLOR> again = Frame([&] { Draw(*pScreen, 0, 64); });
    EXPECT_EQ(At(again, 53), 0x0000FFu) << "the copy changed what its source draws";
}

TEST_F(MaterialDrawTest, EngineValuesReachTheTechniqueBeforeEachPass)
{
    Material material;
    material.SetName("Values");
    material.SetEffectPattern("SemanticsSingle");
    // Read, changed and written back, so the material keeps its other colours while the diffuse
    // one gets three distinct channels.
    D3DMATERIAL9 colours = material.GetD3DMaterial();
    colours.Diffuse = {0.5f, 0.25f, 1.0f, 1.0f};
    material.SetD3DMaterial(colours);

    D3DXMATRIX world, view, projection;
    D3DXMatrixTranslation(&world, 1, 2, 3);
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 1.0f, 1.0f, 100.0f);
    m_pManager->SetTransform(D3DTS_WORLD, &world);
    m_pManager->SetTransform(D3DTS_VIEW, &view);
    m_pManager->SetTransform(D3DTS_PROJECTION, &projection);
    // A fog range of 10 to 30 gives the pair expected below: 1 / (30 - 10) = 0.05 and the end, 30.
    m_pManager->SetRenderState(D3DRS_FOGSTART, Bits(10.0f));
    m_pManager->SetRenderState(D3DRS_FOGEND, Bits(30.0f));
    m_pManager->SetRenderState(D3DRS_FOGCOLOR, 0xFF336699);
    m_pManager->SetRenderState(D3DRS_AMBIENT, 0x80402010);

    // One enabled light without linear attenuation, slotted, with no shader
    // smoothness set: values that would divide by zero.
    CFakeLight light;
    // The position goes into the D3DLIGHT9 while m_Position stays at the origin, so an expected
    // LightPosition of (4, 5, 6) can come only from the Direct3D light.
    light.m_Light.Type = D3DLIGHT_POINT;
    light.m_Light.Position = D3DVECTOR{4, 5, 6};
    light.m_Light.Diffuse = {1.0f, 0.5f, 0.5f, 1.0f};
    light.m_Light.Attenuation0 = 1.0f;
    light.m_Light.Range = 100.0f;
    light.m_fRange = 100.0f;
    m_pManager->SetLight(0, &light.m_Light);
    m_pManager->LightEnable(0, TRUE);
    CFakeLightSource lights;
    lights.m_Lights.push_back(&light);
    m_pManager->SetCurrentLightManager(&lights);
    CFakeCamera camera;
    g_pActiveMapCamera = &camera;

    // Asking for the technique makes the material choose its effect; the checks below dereference
    // it, so a null has to stop the test here.
    ASSERT_NE(material.GetTechnique(), nullptr);
    ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);

    // The shader value is the transposed product, so the expectation is transposed before the
    // elements are compared in memory order. The tolerance is wider than elsewhere because two
    // matrix products add up rounding.
    D3DXMATRIX wvp = world * view * projection, expected;
    D3DXMatrixTranspose(&expected, &wvp);
    const float* pWvp = Variable(material, "WorldViewProjectionMatrix").GetMatrix();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(pWvp[i], static_cast<const float*>(expected)[i], 1e-4f) << i;
    D3DXMATRIX inverseWorld;
    D3DXMatrixInverse(&inverseWorld, nullptr, &world);
    // Index 12 is row 4, column 1. The inverse of a translation by (1, 2, 3) has -1 there; in a
    // transposed layout that value would sit at index 3.
    EXPECT_NEAR(Variable(material, "InverseTransposeWorldMatrix").GetMatrix()[12], inverseWorld._41, 1e-5f);
    ExpectVector(Variable(material, "EyePosition"), D3DXVECTOR4(7, 8, 9, 0));
    ExpectVector(Variable(material, "FogLinearParameters"), D3DXVECTOR4(0.05f, 30, 0, 0));
    // Each colour byte is divided by 255: 0x33 is 51, giving 0.2, 0x66 gives 0.4 and 0x99 gives
    // 0.6, with alpha in the last component.
    ExpectVector(Variable(material, "FogColor"), D3DXVECTOR4(0.2f, 0.4f, 0.6f, 1.0f));
    // With no clip plane enabled the plane is (0, 0, 0, 1). Its product with a point of w = 1 is
    // 1, so nothing is cut off.
    ExpectVector(Variable(material, "ClipPlane"), D3DXVECTOR4(0, 0, 0, 1));
    ExpectVector(Variable(material, "MaterialDiffuse"), D3DXVECTOR4(0.5f, 0.25f, 1.0f, 1.0f));
    ExpectVector(Variable(material, "AmbientColor"),
                 D3DXVECTOR4(0x40 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x80 / 255.0f));
    ExpectVector(Variable(material, "LightPosition"), D3DXVECTOR4(4, 5, 6, 0));
    ExpectVector(Variable(material, "LightRangeValues"), D3DXVECTOR4(1, 0, 0, 0));
    // Light times material, channel by channel: 1 * 0.5, 0.5 * 0.25 = 0.125, 0.5 * 1 and 1 * 1.
    ExpectVector(Variable(material, "LightMaterialDiffuse"), D3DXVECTOR4(0.5f, 0.125f, 0.5f, 1.0f));
    ExpectVector(Variable(material, "LightRange"), D3DXVECTOR4(100, 100, 100, 100));
    // The first component is -1 / range = -0.01. The third is 1 for a smoothness of zero, where
    // range / smoothness + 1 would not be finite.
    ExpectVector(Variable(material, "ShaderLightParameters"), D3DXVECTOR4(-0.01f, 0, 1, 1));
    const float* pTime = Variable(material, "Time").GetVector();
    EXPECT_TRUE(pTime[0] == pTime[1] && pTime[1] == pTime[2] && pTime[2] == pTime[3]);
    EXPECT_EQ(Variable(material, "TextureFactor").GetDWORD(), 0xFF000000u);
    EXPECT_EQ(Variable(material, "EnvironmentType").GetDWORD(), 2u);

    // The normalization cube holds the direction through each texel.
    ASSERT_NE(g_pNormalizationCubeMap, nullptr);
    EXPECT_EQ(Variable(material, "NormalizationCubeMap").GetTexture(), g_pNormalizationCubeMap);
    D3DLOCKED_RECT locked = {};
    ASSERT_EQ(g_pNormalizationCubeMap->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &locked, nullptr, D3DLOCK_READONLY),
              D3D_OK);
    // Pitch counts bytes, so the row offset is added to a byte pointer before the cast to texels;
    // the final index picks column 128 of row 128.
    const DWORD centre = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + 128 * locked.Pitch)[128];
    g_pNormalizationCubeMap->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0);
    // Directions are packed from -1..1 into bytes. Through the middle of the +X face runs (1, 0,
    // 0): 1 becomes 0xFF and 0 becomes 0x80. The mask drops the top byte.
    EXPECT_EQ(centre & 0xFFFFFF, 0xFF8080u);

    // What changed since is written at the next pass; teardown lets the cube
    // go and the next use makes it again.
    const float plane[4] = {0, 1, 0, -2};
    m_pManager->SetClipPlane(0, plane);
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
    IDirect3DCubeTexture9* pEnvironment = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pEnvironment, nullptr), D3D_OK);
    material.GetEffect().GetEnvironmentMap()->SetCubeTexture(pEnvironment);
    // The test gives up its own reference at once, so the environment map has to hold one for the
    // next Apply to find the texture.
    pEnvironment->Release();
    ReleaseNormalizationCubeMap();
    ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);
    float onDevice[4] = {};
    // The expectation is read back from the device rather than taken from the local array, so the
    // shader value is compared with the plane the device really holds.
    m_pDevice->GetClipPlane(0, onDevice);
    ExpectVector(Variable(material, "ClipPlane"), D3DXVECTOR4(onDevice));
    EXPECT_EQ(Variable(material, "EnvironmentType").GetDWORD(), 3u);
    ASSERT_NE(g_pNormalizationCubeMap, nullptr);
    EXPECT_EQ(Variable(material, "NormalizationCubeMap").GetTexture(), g_pNormalizationCubeMap);
    // Switched off again so that the enabled plane does not outlast the test.
    m_pManager->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
}

TEST_F(MaterialDrawTest, ArraysHoldEverySlottedLightUpToWhatTheShaderTakes)
{
    Material material;
    material.SetName("Arrays");
    material.SetEffectPattern("SemanticsArrays");
    CFakeLight first, second;
    // Here the positions go into m_Position and the Direct3D ones stay zero, so the array entries
    // 1 and 2 show that arrays are filled from GetPosition. The first light keeps linear
    // attenuation and smoothness at zero, the cases that could divide by zero.
    first.m_Position = D3DXVECTOR3(1, 0, 0);
    first.m_Light.Diffuse = {1, 1, 1, 1};
    first.m_fRange = 10.0f;
    second.m_Position = D3DXVECTOR3(2, 0, 0);
    second.m_Light.Attenuation1 = 0.5f;
    second.m_fRange = 20.0f;
    second.m_fSmooth = 5.0f;
    CFakeLightSource lights;
    lights.m_Lights = {&first, &second};
    m_pManager->SetCurrentLightManager(&lights);

    // The capture starts before the effect is chosen, and three passes follow, so a message
    // repeated per frame would be counted three times.
    LogCapture log;
    ASSERT_NE(material.GetTechnique(), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        ASSERT_EQ(material.Apply(m_pDevice.get(), 0), S_OK);
    EXPECT_EQ(log.CountLine("Error: constant float4 vector array too big (2 > 1) [SemanticsArrays: LightRangeValues]"),
              1)
        << "said once, not at every frame:\n" << log.Text();

    const EffectVariable& positions = Variable(material, "LightPosition");
    ASSERT_EQ(positions.GetVectorArrayCount(), 4u);
    // Entry n starts at index 4 * n. Two lights fill entries 0 and 1; the two spare ones get
    // FLT_MAX as x and 0 as w.
    const float* p = positions.GetVectorArray();
    EXPECT_EQ(p[0], 1.0f);
    EXPECT_EQ(p[4], 2.0f);
    EXPECT_EQ(p[8], FLT_MAX);
    EXPECT_EQ(p[12], FLT_MAX);
    EXPECT_EQ(p[15], 0.0f);
    // This array takes a single vector, so the second light is dropped instead of being written
    // past its end.
    EXPECT_EQ(Variable(material, "LightRangeValues").GetVectorArrayCount(), 1u);
    ExpectFinite(Variable(material, "LightRangeValues").GetVectorArray(), 4, "LightRangeValues");
    const EffectVariable& diffuse = Variable(material, "LightMaterialDiffuse");
    ASSERT_EQ(diffuse.GetVectorArrayCount(), 4u);
    EXPECT_EQ(diffuse.GetVectorArray()[3], 1.0f);
    EXPECT_EQ(diffuse.GetVectorArray()[15], 0.0f);
    const EffectVariable& parameters = Variable(material, "ShaderLightParameters");
    ASSERT_EQ(parameters.GetVectorArrayCount(), 2u);
    ExpectFinite(parameters.GetVectorArray(), 8, "ShaderLightParameters");
    // Indices 4 and 6 are x and z of the second light: -1 / 20 = -0.05 and 20 / 5 + 1 = 5. The
    // first light, with smoothness 0, is covered by the finite check.
    EXPECT_NEAR(parameters.GetVectorArray()[4], -1.0f / 20.0f, 1e-6f);
    EXPECT_NEAR(parameters.GetVectorArray()[6], 20.0f / 5.0f + 1.0f, 1e-6f);
}
} // namespace
