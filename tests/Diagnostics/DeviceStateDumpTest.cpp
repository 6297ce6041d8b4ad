// The device-state dump: the name and value tables, the files one dump
// writes from the real device's state (replacing older ones), the bound
// textures as images up to the first empty stage, and folders outside the
// dump folder refused.
#include "Engine/DeviceStateDump.h"
#include "Engine/DeviceStateManager.h"
#include "Harness/DeviceFixture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Direct3D passes float states through DWORD parameters as raw bits. Copying the bytes keeps the
// pattern, so 0.5 becomes 0x3F000000, where a cast would turn it into 0.
DWORD FloatBits(float f)
{
    DWORD bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

// Opened in text mode, so Windows line ends arrive as a single \n and the expected texts can use
// that. A file that cannot be opened reads as an empty string, which then fails the comparisons.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// True for folders as well as files; the folder test relies on that to show that no folder was
// made.
bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(DeviceStateNames, StatesAndValuesReadAsTheirNames)
{
    struct Case
    {
        std::string actual;
        std::string expected;
    };
    // Texts are compared exactly, unusual spellings included, so a change to a name table has to
    // be made here as well. A state outside the tables reads as "Undefined: " and its number,
    // while a known state with a value that has no name reads as an empty text. Flags joined
    // together, such as COUNT2 with PROJECTED, count as such a value.
    const Case cases[] = {
        {RenderStateName(D3DRS_CULLMODE), "CullMode"},
        {RenderStateValueText(D3DRS_CULLMODE, D3DCULL_CCW), "Back"},
        {RenderStateValueText(D3DRS_CULLMODE, D3DCULL_CW), "Front"},
        {RenderStateValueText(D3DRS_ZENABLE, D3DZB_USEW), "True"},
        {RenderStateValueText(D3DRS_ZWRITEENABLE, 0), "False"},
        {RenderStateValueText(D3DRS_FOGSTART, FloatBits(0.5f)), "0.500000"},
        {RenderStateValueText(D3DRS_ALPHAREF, 128), "0x00000080"},
        {RenderStateName(D3DRS_DEPTHBIAS), "DepthBias"},
        {RenderStateName(D3DRS_MULTISAMPLEMASK), "MustisampleMask"},
        {RenderStateValueText(D3DRS_SRCBLEND, D3DBLEND_BLENDFACTOR), ""},
        {RenderStateValueText(D3DRS_VERTEXBLEND, D3DVBF_TWEENING), "Tweening"},
        {RenderStateName(D3DRS_SRGBWRITEENABLE), "Undefined: 194"},
        {RenderStateValueText(D3DRS_SRGBWRITEENABLE, 1), "Undefined: 194"},
        {TextureStageStateName(D3DTSS_BUMPENVLOFFSET), "BumpenvLoffSet"},
        {TextureStageStateValueText(D3DTSS_COLOROP, D3DTOP_LERP), "Lerp"},
        {TextureStageStateValueText(D3DTSS_COLORARG1, D3DTA_TEXTURE), "Texture"},
        {TextureStageStateValueText(D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE), ""},
        {TextureStageStateValueText(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2), "Count2"},
        {TextureStageStateValueText(D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2 | D3DTTFF_PROJECTED), ""},
        {TextureStageStateValueText(D3DTSS_TEXCOORDINDEX, 1), "0x00000001"},
        {TextureStageStateName(D3DTSS_CONSTANT), "Undefined: 32"},
        {SamplerStateName(D3DSAMP_MAXANISOTROPY), "MaxAnisotropy"},
        {SamplerStateName(D3DSAMP_SRGBTEXTURE), "Undefined: 11"},
        {SamplerStateValueText(D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE), "MirrorOnce"},
        {SamplerStateValueText(D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC), "Anisotropic"},
        {SamplerStateValueText(D3DSAMP_MIPMAPLODBIAS, FloatBits(-1.0f)), "-1.000000"},
        {SamplerStateValueText(D3DSAMP_BORDERCOLOR, 0xFF00FF00), "0xff00ff00"},
        {SamplerStateValueText(D3DSAMP_SRGBTEXTURE, 0), "Undefined: 11"},
        {TransformName(D3DTS_WORLD), "World"},
        {TransformName(D3DTS_TEXTURE7), "Texture7"},
        {TransformName(4), "Undefined"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Rows end with a line break and their values are parted by a comma and a space. The matrix
    // file of a dump is laid out differently, with spaces alone.
    EXPECT_EQ(MatrixToText(identity), "1.000000, 0.000000, 0.000000, 0.000000\n"
                                      "0.000000, 1.000000, 0.000000, 0.000000\n"
                                      "0.000000, 0.000000, 1.000000, 0.000000\n"
                                      "0.000000, 0.000000, 0.000000, 1.000000\n");
}

class DeviceStateDumpTest : public GraphicsTest::TResetDeviceFixture<64>
{
protected:
    // Unbinds the stages on the real device itself, so a test that stopped at a failed assertion
    // does not leave its textures bound for the next one. This comes before the base class tears
    // down its part.
    void TearDown() override
    {
        for (DWORD stage = 0; stage < 8; ++stage)
            s_pReal->Device()->SetTexture(stage, nullptr);
        TResetDeviceFixture::TearDown();
    }
    static std::string Folder(const std::string& name) { return TestEnv::RunPath(name); }
};

TEST_F(DeviceStateDumpTest, OneDumpWritesEveryTableOfTheDevicesState)
{
    // Sets one state of each kind of text: a named value, a float and a hexadecimal number. The
    // lines for them are looked up in the file below.
    m_pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    m_pManager->SetRenderState(D3DRS_FOGSTART, FloatBits(0.5f));
    m_pManager->SetRenderState(D3DRS_ALPHAREF, 128);
    // Uses stage 1 rather than 0, so a dump that read the same stage eight times would not pass.
    m_pManager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
    D3DXMATRIX world;
    // A translation ends up in the fourth row of the matrix, so the World block must close with 1
    // 2 3 1.
    D3DXMatrixTranslation(&world, 1, 2, 3);
    m_pManager->SetTransform(D3DTS_WORLD, &world);
    D3DMATERIAL9 material = {};
    material.Diffuse = {1.0f, 0.5f, 0.25f, 1.0f};
    material.Power = 8.0f;
    m_pDevice->SetMaterial(&material);
    const std::string folder = Folder("Dump");
    DumpDeviceState(folder);

    const std::string renderStates = ReadText(folder + "\\RenderStates.txt");
    EXPECT_EQ(CountOf(renderStates, "\n"), 69u);
    // Position 0 means that the file starts with this line. The searches below begin with \n
    // instead, so that they match a whole line and not the tail of a longer name.
    EXPECT_EQ(renderStates.find("ZEnable = "), 0u);
    EXPECT_NE(renderStates.find("\nCullMode = Back\n"), std::string::npos);
    EXPECT_NE(renderStates.find("\nFogStart = 0.500000\n"), std::string::npos);
    EXPECT_NE(renderStates.find("\nAlphaRef = 0x00000080\n"), std::string::npos);
    // Nothing here sets the blend operation; Add is the device's default and shows that untouched
    // states are written too.
    EXPECT_NE(renderStates.find("\nBlendOp = Add\n"), std::string::npos);

    const std::string stages = ReadText(folder + "\\TextureStageStates.txt");
    EXPECT_EQ(CountOf(stages, "Stage: "), 8u);
    // Lines of states are the ones indented by a tab, 17 for a stage, so 8 stages make 136.
    EXPECT_EQ(CountOf(stages, "\t"), 8u * 17u);
    EXPECT_NE(stages.find("Stage: 1\n\tColorOp = Modulate2x\n"), std::string::npos);

    const std::string matrices = ReadText(folder + "\\Matrices.txt");
    EXPECT_EQ(matrices.find("World:\n1.000000 0.000000 0.000000 0.000000 \n"), 0u);
    EXPECT_NE(matrices.find("1.000000 2.000000 3.000000 1.000000 \nView:\n"), std::string::npos);
    EXPECT_NE(matrices.find("\nProjections:\n"), std::string::npos);
    EXPECT_NE(matrices.find("\nTexture07:\n"), std::string::npos);

    // The whole file is compared. Colours not set above are zero because the material was
    // zero-initialised.
    EXPECT_EQ(ReadText(folder + "\\Material.txt"), "Ambient: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
                                                   "Diffuse: R:1.000000 G:0.500000 B:0.250000 A:1.000000\n"
                                                   "Emissive: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
                                                   "Specular: R:0.000000 G:0.000000 B:0.000000 A:0.000000\n"
                                                   "Power: 8.000000\n");
    const std::string shaders = ReadText(folder + "\\Shaders.txt");
    // The handles differ from device to device, so just the labels and the 0x in front of them are
    // checked.
    EXPECT_EQ(shaders.find("VertexShader: 0x"), 0u);
    EXPECT_NE(shaders.find("\nPixelShader: 0x"), std::string::npos);

    // Dumping again replaces every file.
    DumpDeviceState(folder);
    // Appending to the old files would double their contents; equal text shows that they were
    // started afresh.
    EXPECT_EQ(ReadText(folder + "\\RenderStates.txt"), renderStates);
    EXPECT_EQ(ReadText(folder + "\\TextureStageStates.txt"), stages);
}

// Stage 0 gets a texture of three levels (8, 4 and 2 pixels wide) and stage 2 one of a single
// level. Stage 1 is first left empty and then filled with the cube, so the two dumps differ in how
// far they get.
TEST_F(DeviceStateDumpTest, TexturesAreWrittenPerLevelAndFaceUpToTheFirstEmptyStage)
{
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(8, 8, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr), D3D_OK);
    IDirect3DCubeTexture9* pCube = nullptr;
    ASSERT_EQ(m_pDevice->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr), D3D_OK);
    IDirect3DTexture9* pLater = nullptr;
    ASSERT_EQ(m_pDevice->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pLater, nullptr), D3D_OK);

    m_pDevice->SetTexture(0, pTexture);
    m_pDevice->SetTexture(2, pLater);
    // Reads the reference count without changing it: Release returns the count that is left after
    // undoing the AddRef.
    auto references = [](IUnknown* p) {
        p->AddRef();
        return p->Release();
    };
    // Taken while the texture is bound and before the first dump, so it can be compared with the
    // count after both dumps.
    const ULONG bound = references(pTexture);
    const std::string gap = Folder("DumpGap");
    DumpDeviceState(gap);
    for (const char* name : {"Texture_0_0.bmp", "Texture_0_1.bmp", "Texture_0_2.bmp"})
        EXPECT_TRUE(Exists(gap + "\\" + name)) << name;
    EXPECT_FALSE(Exists(gap + "\\Texture_0_3.bmp"));
    // The texture in stage 2 is bound, but the empty stage 1 ends the walk before it is reached.
    EXPECT_FALSE(Exists(gap + "\\Texture_2_0.bmp"));

    m_pDevice->SetTexture(1, pCube);
    const std::string cube = Folder("DumpCube");
    DumpDeviceState(cube);
    for (const char* face : {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"})
        EXPECT_TRUE(Exists(cube + "\\Texture_1_" + face + "_0.bmp")) << face;
    // With stage 1 filled the walk goes on to stage 2, so the file missing from the first dump is
    // there now.
    EXPECT_TRUE(Exists(cube + "\\Texture_2_0.bmp"));

    // The dump took no reference it did not give back.
    EXPECT_EQ(references(pTexture), bound);
    // The stages are emptied before the test lets go of its own references; a binding that still
    // held one would keep the counts below from reaching 0.
    m_pDevice->SetTexture(0, nullptr);
    m_pDevice->SetTexture(1, nullptr);
    m_pDevice->SetTexture(2, nullptr);
    EXPECT_EQ(pTexture->Release(), 0u);
    EXPECT_EQ(pCube->Release(), 0u);
    EXPECT_EQ(pLater->Release(), 0u);
}

TEST_F(DeviceStateDumpTest, OnlySafeFoldersDirectlyInsideTheDumpFolderAreWritten)
{
    const std::string root = Folder("RenderInfo");
    // The result is ignored because the folder may be there already from an earlier run.
    CreateDirectoryA(root.c_str(), nullptr);
    struct Case
    {
        std::string folder;
        bool bWritten;
    };
    // Just a single plain name below the root is accepted. Refused are steps upwards, a second
    // level, a drive letter, an empty name, and a neighbour whose path merely begins with the
    // root's text, which a simple prefix comparison would let through.
    const Case cases[] = {
        {root + "\\Log_01_Mesh00_Pass00", true},
        {root + "\\..\\Escaped", false},
        {root + "\\..", false},
        {root + "\\a\\b", false},
        {root + "\\C:", false},
        {root + "\\", false},
        {root + "Sibling", false},
        {Folder("Elsewhere"), false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(DumpDeviceStateInside(root, c.folder), c.bWritten) << c.folder;
        // The answer must agree with the disk: a refused folder holds no file from the dump.
        EXPECT_EQ(Exists(c.folder + "\\RenderStates.txt"), c.bWritten) << c.folder;
    }
    // "RenderInfo\..\Escaped" resolves to a folder beside the root, so this also catches one that
    // was created but left empty.
    EXPECT_FALSE(Exists(Folder("Escaped")));
}
} // namespace
