// Byte counts of textures, surfaces and buffers created through the state
// cache, on the real device.
#include "Engine/DeviceStateManager.h"
#include "Engine/ResourceManager.h"
#include "Harness/DeviceFixture.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The manager adds up bytes as resources are created through it. The tests compare totals exactly,
// so they count on a manager that starts at zero.
class ResourceAccountingTest : public GraphicsTest::TDeviceFixture<64>
{
protected:
    // Asks whether the hardware device can create the format beside an X8R8G8B8 display mode. A
    // failing HRESULT simply counts as no.
    bool Supports(D3DFORMAT format, D3DRESOURCETYPE type = D3DRTYPE_TEXTURE, DWORD usage = 0)
    {
        return SUCCEEDED(s_pReal->Direct3D()->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                                                usage, type, format));
    }
};

TEST(ResourceSizes, BytesPerPixel)
{
    struct Case
    {
        D3DFORMAT format;
        int bytes;
    };
    const Case cases[] = {
        {D3DFMT_A8R8G8B8, 4},      {D3DFMT_X8R8G8B8, 4},   {D3DFMT_D24S8, 4},      {D3DFMT_G16R16F, 4},
        {D3DFMT_R5G6B5, 2},        {D3DFMT_A4R4G4B4, 2},   {D3DFMT_R16F, 2},
        // Sizes that were once counted as 0.
        {D3DFMT_X1R5G5B5, 2},      {D3DFMT_D16, 2},        {D3DFMT_R32F, 4},       {D3DFMT_G32R32F, 8},
        {D3DFMT_A16B16G16R16F, 8}, {D3DFMT_A32B32G32R32F, 16}, {D3DFMT_L8, 1},     {D3DFMT_R8G8B8, 3},
        // Block-compressed formats are counted by blocks, not by pixel.
        {D3DFMT_DXT1, 0},          {D3DFMT_DXT5, 0},       {D3DFMT_UNKNOWN, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetBytesPerPixel(c.format), c.bytes) << c.format;
    // Anything other than INDEX16 gives 4 in these cases, even a format that is no index format at
    // all.
    EXPECT_EQ(GetIndexSize(D3DFMT_INDEX16), 2u);
    EXPECT_EQ(GetIndexSize(D3DFMT_INDEX32), 4u);
    EXPECT_EQ(GetIndexSize(D3DFMT_A8R8G8B8), 4u);
    // Three floats of position are 12 bytes, the diffuse colour 4 and one pair of texture
    // coordinates 8: 24 in all.
    EXPECT_EQ(GetFVFVertexSize(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), 24u);
}

TEST_F(ResourceAccountingTest, TexturesCountTheirLevels)
{
    struct Case
    {
        UINT width, height, levels;
        D3DFORMAT format;
        int bytes;
    };
    // A level count of 0 asks for the full chain: 256 x 256 down to 1 x 1 is 87381 texels, times 4
    // bytes = 349524. DXT is counted in blocks of 4 x 4: one DXT1 block is 8 bytes, and 64 * 64
    // DXT5 blocks of 16 bytes make 65536. R16F gives 16 * 16 * 2 = 512.
    const Case cases[] = {
        {256, 256, 0, D3DFMT_A8R8G8B8, 349524}, // full chain, 9 levels
        {256, 256, 1, D3DFMT_A8R8G8B8, 262144},
        {4, 4, 1, D3DFMT_DXT1, 8},
        {4, 4, 0, D3DFMT_DXT1, 8}, // the 2x2 and 1x1 levels count 0
        {256, 256, 1, D3DFMT_DXT5, 65536},
        {16, 16, 1, D3DFMT_R16F, 512},
    };
    int nCreated = 0;
    for (const Case& c : cases)
    {
        if (!Supports(c.format))
        {
            // Reports the gap but lets the other rows run. The skipped row adds nothing to
            // nCreated, so the totals below still agree.
            ADD_FAILURE() << "format " << c.format << " not supported by the test device";
            continue;
        }
        IDirect3DTexture9* pTexture = nullptr;
        ASSERT_EQ(m_pManager->CreateDeviceTexture(c.width, c.height, c.levels, 0, c.format, D3DPOOL_MANAGED,
                                                  &pTexture, nullptr),
                  D3D_OK);
        EXPECT_EQ(GetTextureMemorySize(pTexture), c.bytes) << c.width << "x" << c.height << " " << c.format;
        nCreated += c.bytes;
        // Releasing the texture does not lower the manager's count: the total checked after the
        // loop includes all the textures already gone.
        pTexture->Release();
    }
    // With every format supported the sum is 677732. It shows up in the created bytes and in the
    // used memory, while the loaded bytes are a separate count and stay at 0.
    EXPECT_EQ(m_pManager->GetCreatedTextureBytes(), nCreated);
    EXPECT_EQ(m_pManager->GetUsedVideoMemory(), nCreated);
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes(), 0);
    EXPECT_EQ(GetTextureMemorySize(nullptr), 0);
}

TEST_F(ResourceAccountingTest, CubesAndDepthSurfaces)
{
    IDirect3DCubeTexture9* pCube = nullptr;
    ASSERT_EQ(m_pManager->CreateDeviceCubeTexture(128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr),
              D3D_OK);
    // Six faces of 128 * 128 texels at 4 bytes: 6 * 65536 = 393216.
    EXPECT_EQ(GetCubeTextureMemorySize(pCube), 393216);
    pCube->Release();
    // A second way to create the same cube. It has to be counted as well, hence the factor 2 in
    // the total below.
    ASSERT_EQ(m_pManager->CreateCubeTexture(128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &pCube), D3D_OK);
    pCube->Release();

    struct Case
    {
        D3DFORMAT format;
        int bytes;
    };
    int nDepth = 0;
    // 64 * 64 is 4096 texels: 16384 bytes at 4 bytes each for D24S8, 8192 at 2 bytes for D16.
    for (const Case& c : {Case{D3DFMT_D24S8, 16384}, Case{D3DFMT_D16, 8192}})
    {
        IDirect3DSurface9* pSurface = nullptr;
        ASSERT_EQ(m_pManager->CreateDepthStencilSurface(64, 64, c.format, D3DMULTISAMPLE_NONE, 0, TRUE, &pSurface,
                                                        nullptr),
                  D3D_OK);
        EXPECT_EQ(GetSurfaceMemorySize(pSurface), c.bytes) << c.format;
        nDepth += c.bytes;
        pSurface->Release();
    }
    // Depth surfaces go into the same count as textures: 786432 + 24576 = 811008.
    EXPECT_EQ(m_pManager->GetCreatedTextureBytes(), 2 * 393216 + nDepth);
    EXPECT_EQ(GetSurfaceMemorySize(nullptr), 0);
}

TEST_F(ResourceAccountingTest, LoadedTexturesCountAsLoaded)
{
    const std::vector<BYTE> file = GraphicsTest::MakeBmp(8, 8, 0xFF336699);
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(m_pManager->CreateTextureFromFileInMemoryEx(file.data(), static_cast<UINT>(file.size()), 8, 8, 1, 0,
                                                          D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_DEFAULT,
                                                          D3DX_DEFAULT, 0, nullptr, nullptr, &pTexture),
              D3D_OK);
    // The size comes from the texture, not from the file: 8 * 8 * 4 = 256. The bytes are counted
    // as loaded only, so nothing is counted twice.
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes(), 256);
    EXPECT_EQ(m_pManager->GetCreatedTextureBytes(), 0);

    // AddTexture goes through the global instance, so one has to be set first. It is taken away
    // again at the end so that later tests do not find it.
    CResourceManager::SetInstance(new CResourceManager);
    CResourceManager::GetInstance()->AddTexture("Texture", pTexture);
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextureBytes(), 256);
    pTexture->Release();

    IDirect3DVolumeTexture9* pVolume = nullptr;
    // Made on the real device directly, past the manager, because only the resource manager's
    // answer to this type matters here.
    ASSERT_EQ(s_pReal->Device()->CreateVolumeTexture(4, 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pVolume,
                                                     nullptr),
              D3D_OK);
    LogCapture log;
    CResourceManager::GetInstance()->AddTexture("Volume", pVolume);
    // 4 is the value of D3DRTYPE_VOLUMETEXTURE. The unknown type is logged and adds no bytes, so
    // the total stays at the 256 of the first texture.
    EXPECT_NE(log.Text().find("CResourceManager: unknown texture type: 4\n"), std::string::npos);
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextureBytes(), 256);
    pVolume->Release();
    CResourceManager::SetInstance(nullptr);
}

TEST_F(ResourceAccountingTest, BuffersGoUpAndDownWithThePools)
{
    IDirect3DVertexBuffer9* pVertices = nullptr;
    ASSERT_EQ(m_pManager->CreateVertexBuffer(100000, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &pVertices), D3D_OK);
    IDirect3DIndexBuffer9* pIndices = nullptr;
    ASSERT_EQ(m_pManager->CreateIndexBuffer(600, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &pIndices),
              D3D_OK);
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 100000);
    EXPECT_EQ(m_pManager->GetIndexBufferBytes(), 600);
    EXPECT_EQ(m_pManager->GetUsedVideoMemory(), 100600);
    // The buffer counts go down only by such an explicit call; the caller has to pass the same
    // size that was used to create the buffer.
    m_pManager->RemoveVertexBufferBytes(100000);
    pVertices->Release();
    m_pManager->RemoveIndexBufferBytes(600);
    pIndices->Release();
    EXPECT_EQ(m_pManager->GetVertexBufferBytes(), 0);
    EXPECT_EQ(m_pManager->GetUsedVideoMemory(), 0);
    // The list keeps the vertex buffer's address after its release, and the index buffer is not in
    // it. The address may be compared but no longer followed.
    ASSERT_EQ(m_pManager->GetCreatedVertexBuffers().size(), 1u);
    EXPECT_EQ(m_pManager->GetCreatedVertexBuffers()[0], pVertices);
}

TEST_F(ResourceAccountingTest, FailedCreationsCountNothing)
{
    // Each script fails the next call of that name once, so each of the three creations below
    // meets its own error.
    m_pDevice->Script("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    m_pDevice->Script("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DVertexBuffer9* pVertices = nullptr;
    EXPECT_EQ(m_pManager->CreateVertexBuffer(1000, 0, 0, D3DPOOL_DEFAULT, &pVertices), D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DTexture9* pTexture = nullptr;
    EXPECT_EQ(m_pManager->CreateDeviceTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    IDirect3DSurface9* pSurface = nullptr;
    EXPECT_EQ(m_pManager->CreateDepthStencilSurface(64, 64, D3DFMT_D16, D3DMULTISAMPLE_NONE, 0, TRUE, &pSurface,
                                                    nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    // Bytes and the buffer list may change only after the device has succeeded. Counting the
    // requested size up front would leave 1000 bytes here for a buffer that does not exist.
    EXPECT_EQ(m_pManager->GetUsedVideoMemory(), 0);
    EXPECT_TRUE(m_pManager->GetCreatedVertexBuffers().empty());
}
} // namespace
