// The DXUtil helpers: drawing on the real device, the gamma ramp on a device
// that keeps its ramp, textures from the storage chain, the clock, registry
// values and strings.
#include "Engine/BufferManager.h"
#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Storage.h"
#include "Harness/DeviceFixture.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"
#include "Scene/Objects/SceneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>

using TestHarness::CRecordingDevice;

namespace
{
const UINT kScreen = 64;

class DXUtilDrawTest : public GraphicsTest::TDeviceFixture<kScreen>
{
protected:
    // A managed texture of one colour.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color)
    {
        IDirect3DTexture9* pTexture = nullptr;
        if (FAILED(s_pReal->Device()->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pTexture, nullptr)))
            return nullptr;
        D3DLOCKED_RECT lr;
        pTexture->LockRect(0, &lr, nullptr, 0);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch)[x] = color;
        pTexture->UnlockRect(0);
        return pTexture;
    }

    std::vector<D3DCOLOR> Draw(const std::function<void()>& draw)
    {
        IDirect3DDevice9* pDevice = s_pReal->Device();
        pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        pDevice->BeginScene();
        draw();
        pDevice->EndScene();
        return s_pReal->ReadBackBuffer();
    }
};

TEST_F(DXUtilDrawTest, TexturedRectCoversItsPixelsExactlyAndRestoresStates)
{
    IDirect3DTexture9* pTexture = SolidTexture(0xFFFF8000);
    ASSERT_NE(pTexture, nullptr);
    const RECT rect = {10, 20, 40, 50};
    std::vector<D3DCOLOR> pixels = Draw([&] {
        DXUtil::DrawTexturedRectAlpha(m_pDevice.get(), rect, pTexture, 255, false, 0xFFFFFFFF);
    });
    ASSERT_EQ(pixels.size(), kScreen * kScreen);
    auto at = [&](int x, int y) { return pixels[y * kScreen + x] & 0xFFFFFF; };
    EXPECT_EQ(at(10, 20), 0xFF8000u);
    EXPECT_EQ(at(39, 49), 0xFF8000u);
    EXPECT_EQ(at(9, 20), 0u);
    EXPECT_EQ(at(40, 30), 0u);
    EXPECT_EQ(at(20, 50), 0u);
    // Everything it changed is back, in the cache and, once the next draw
    // sends what the cache put back, on the device.
    EXPECT_EQ(m_pManager->GetLevel(), 0);
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_ZENABLE), static_cast<DWORD>(D3DZB_TRUE));
    m_pManager->CommitStates();
    DWORD value = 0;
    s_pReal->Device()->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_WRAP));
    m_pManager->SetTexture(0, nullptr);
    m_pManager->CommitStates();
    pTexture->Release();
}

TEST_F(DXUtilDrawTest, TextureFactorPicksTheMultiplyOverlayOnlyForItsBlendPair)
{
    struct Case
    {
        D3DBLEND source, destination;
        int alpha;
        DWORD factor;
    };
    const Case cases[] = {
        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 255, 0xFF7F7F7F},
        {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR, 0, 0x007F7F7F},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 128, 0x80000000},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, 255, 0xFF000000},
        {D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, 300, 0xFF000000}, // alpha beyond 255 is held at 255
    };
    const RECT rect = {0, 0, 8, 8};
    m_pDevice->RecordDrawStates(true);
    for (const Case& c : cases)
    {
        m_pDevice->ClearDrawStates();
        DXUtil::DrawTexturedRect(m_pDevice.get(), rect, nullptr, c.alpha, c.source, c.destination, true, 0xFFFFFFFF);
        ASSERT_EQ(m_pDevice->DrawStates().size(), 1u);
        const auto& states = m_pDevice->DrawStates()[0].renderStates;
        const auto factor = states.find(D3DRS_TEXTUREFACTOR);
        ASSERT_NE(factor, states.end());
        EXPECT_EQ(factor->second, c.factor) << c.source << "/" << c.destination << " alpha " << c.alpha;
    }
    m_pDevice->RecordDrawStates(false);
}

TEST_F(DXUtilDrawTest, DrwaRectCoversTheTargetAndRewritesItsVertices)
{
    IDirect3DTexture9* pTexture = SolidTexture(0xFF00C0FF);
    ASSERT_NE(pTexture, nullptr);
    std::vector<D3DCOLOR> pixels = Draw([&] { DXUtil::DrwaRect(m_pDevice.get(), kScreen, kScreen, pTexture); });
    ASSERT_EQ(pixels.size(), kScreen * kScreen);
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x00C0FFu);
    EXPECT_EQ(pixels[kScreen * kScreen - 1] & 0xFFFFFF, 0x00C0FFu);

    pixels = Draw([&] { DXUtil::DrwaRect(m_pDevice.get(), kScreen / 2, kScreen, pTexture); });
    EXPECT_EQ(pixels[10 * kScreen + 31] & 0xFFFFFF, 0x00C0FFu);
    EXPECT_EQ(pixels[10 * kScreen + 32] & 0xFFFFFF, 0u);
    DXUtil::DrwaRect(nullptr, kScreen, kScreen, pTexture); // no device: nothing
    m_pManager->SetTexture(0, nullptr);
    m_pManager->CommitStates();
    pTexture->Release();
}

TEST_F(DXUtilDrawTest, ProjectToScreenIgnoresTheViewportOrigin)
{
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 1.0f, 2.0f, 1.0f, 100.0f);
    m_pManager->SetTransform(D3DTS_VIEW, &view);
    m_pManager->SetTransform(D3DTS_PROJECTION, &projection);
    D3DVIEWPORT9 viewport = {10, 20, 40, 20, 0.0f, 1.0f};
    s_pReal->Device()->SetViewport(&viewport);
    D3DXVECTOR3 screen = DXUtil::ProjectToScreen(D3DXVECTOR3(0, 0, 5));
    EXPECT_FLOAT_EQ(screen.x, 20.0f);
    EXPECT_FLOAT_EQ(screen.y, 10.0f);
    // A point up and to the right lands up and to the right.
    screen = DXUtil::ProjectToScreen(D3DXVECTOR3(1, 1, 5));
    EXPECT_GT(screen.x, 20.0f);
    EXPECT_LT(screen.y, 10.0f);
    D3DSURFACE_DESC desc;
    ASSERT_TRUE(DXUtil::GetRenderTargetDesc(s_pReal->Device(), &desc));
    EXPECT_EQ(desc.Width, kScreen);
}

TEST_F(DXUtilDrawTest, FogGoesThroughTheCache)
{
    DXUtil::FogParameters fog;
    fog.m_Color = 0xFF102030;
    fog.m_Mode = D3DFOG_LINEAR;
    fog.m_fStart = 5.0f;
    fog.m_fEnd = 50.0f;
    fog.m_fDensity = 0.25f;
    fog.ApplyTableFog();
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGENABLE), static_cast<DWORD>(TRUE));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGTABLEMODE), static_cast<DWORD>(D3DFOG_LINEAR));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGEND), __builtin_bit_cast(DWORD, 50.0f));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGDENSITY), __builtin_bit_cast(DWORD, 1.0f));

    fog.m_Mode = D3DFOG_NONE;
    fog.m_bRangeFog = true;
    fog.ApplyVertexFog();
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGENABLE), static_cast<DWORD>(FALSE));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_FOGDENSITY), __builtin_bit_cast(DWORD, 0.25f));
    EXPECT_EQ(m_pManager->GetRenderState(D3DRS_RANGEFOGENABLE), static_cast<DWORD>(TRUE));
}

// A stand-alone device that keeps its gamma ramp.
class CGammaDevice : public CRecordingDevice
{
public:
    void STDMETHODCALLTYPE SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP* pRamp) override { m_Ramp = *pRamp; }
    void STDMETHODCALLTYPE GetGammaRamp(UINT, D3DGAMMARAMP* pRamp) override { *pRamp = m_Ramp; }
    D3DGAMMARAMP m_Ramp;
};

TEST(DXUtilGamma, RampsStartFromTheRampFirstRead)
{
    CGammaDevice device;
    for (int i = 0; i < 256; ++i)
        device.m_Ramp.red[i] = device.m_Ramp.green[i] = device.m_Ramp.blue[i] = static_cast<WORD>(0x0101 * i);

    // Scale 1 keeps a 16-bit ramp as it was read.
    DXUtil::ApplyGammaRamp(&device, DXUtil::ScaleRamp, 1.0);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(device.m_Ramp.green[i], 0x0101 * i) << i;

    // Darkening twice gives the same ramp: the saved one is the start.
    DXUtil::ApplyGammaRamp(&device, DXUtil::ScaleRamp, 0.5);
    DXUtil::ApplyGammaRamp(&device, DXUtil::ScaleRamp, 0.5);
    EXPECT_EQ(device.m_Ramp.blue[200], static_cast<WORD>(0x0101 * 200 / 2));
    EXPECT_EQ(device.m_Ramp.blue[1], 0x0101); // entries 0 and 1 keep the saved values
    EXPECT_EQ(device.m_Ramp.blue[0], 0);

    EXPECT_EQ(DXUtil::GammaRamp(32768, 1.5), 41284);
    EXPECT_EQ(DXUtil::GammaRamp(0, 1.5), 0);
    EXPECT_EQ(DXUtil::GammaRamp(65535, 1.5), 65535);
    EXPECT_EQ(DXUtil::ScaleRamp(60000, 2.0), 65535); // held, not wrapped
}

// A storage of files held in memory.
class CMemoryStorage : public Storage::IStorage
{
public:
    class CFile : public Storage::CMemoryFile
    {
    public:
        explicit CFile(const std::vector<BYTE>& bytes) { SetData(bytes.data(), static_cast<uint32_t>(bytes.size())); }
    };
    Storage::IStorageFile* OpenFile(const char* pszName) override
    {
        auto it = m_Files.find(pszName);
        return it == m_Files.end() ? nullptr : new CFile(it->second);
    }
    void CloseFile(Storage::IStorageFile* pFile) override { delete pFile; }
    bool FindFiles(const char*, std::vector<std::string>*) override { return false; }
    std::map<std::string, std::vector<BYTE>> m_Files;
};

// A DDS cube map of 4x4 A8R8G8B8 faces, each face its own colour.
std::vector<BYTE> MakeCubeDds()
{
    DWORD header[32] = {};
    header[0] = 0x20534444; // "DDS "
    header[1] = 124;
    header[2] = 0x100F; // caps, height, width, pixel format
    header[3] = 4;
    header[4] = 4;
    header[5] = 16;
    header[19] = 32;   // pixel format size
    header[20] = 0x41; // RGB with alpha
    header[22] = 32;
    header[23] = 0x00FF0000;
    header[24] = 0x0000FF00;
    header[25] = 0x000000FF;
    header[26] = 0xFF000000;
    header[27] = 0x1008; // texture, complex
    header[28] = 0xFE00; // cube map with all six faces
    std::vector<BYTE> bytes(sizeof(header) + 6 * 64);
    std::memcpy(bytes.data(), header, sizeof(header));
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 16; ++i)
        {
            const D3DCOLOR color = 0xFF000000 | (face * 40);
            std::memcpy(bytes.data() + sizeof(header) + face * 64 + i * 4, &color, 4);
        }
    return bytes;
}

TEST_F(DXUtilDrawTest, TexturesComeFromTheStorageChainAndAreCounted)
{
    CMemoryStorage storage;
    storage.m_Files["Images/Ember.bmp"] = GraphicsTest::MakeBmp(8, 8, 0xFF884422);
    storage.m_Files["Images/Broken.bmp"] = {'B', 'M', 0, 1};
    storage.m_Files["Images/Sky.dds"] = MakeCubeDds();
    Storage::CMainStorage::GetInstance()->AddStorage(&storage, true);

    IDirect3DTexture9* pTexture = DXUtil::CreateTextureFromStorage("Images/Ember.bmp");
    ASSERT_NE(pTexture, nullptr);
    const int nLoaded = m_pManager->GetLoadedTextureBytes();
    EXPECT_GE(nLoaded, 8 * 8 * 4);
    pTexture->Release();

    D3DXIMAGE_INFO info = {};
    pTexture = DXUtil::CreateTextureFromStorageEx("Images/Ember.bmp", 16, 16, 1, D3DFMT_A8R8G8B8, &info);
    ASSERT_NE(pTexture, nullptr);
    EXPECT_EQ(info.Width, 8u);
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes(), nLoaded + 16 * 16 * 4);
    pTexture->Release();

    IDirect3DCubeTexture9* pCube = DXUtil::CreateCubeTextureFromStorage("Images/Sky.dds");
    ASSERT_NE(pCube, nullptr);
    // D3DX gives the cube its full chain: 4x4, 2x2 and 1x1 on each face.
    EXPECT_EQ(m_pManager->GetLoadedTextureBytes(), nLoaded + 16 * 16 * 4 + 6 * (64 + 16 + 4));
    pCube->Release();

    const int nBefore = m_pManager->GetUsedVideoMemory();
    EXPECT_EQ(DXUtil::CreateTextureFromStorage("Images/Missing.bmp"), nullptr);
    EXPECT_EQ(DXUtil::CreateTextureFromStorage("Images/Broken.bmp"), nullptr);
    EXPECT_EQ(DXUtil::CreateCubeTextureFromStorage("Images/Missing.dds"), nullptr);
    EXPECT_EQ(m_pManager->GetUsedVideoMemory(), nBefore);
    Storage::CMainStorage::GetInstance()->RemoveStorage(&storage);
}

TEST(DXUtilFrustum, ACubeIsInWhenAnyCornerIs)
{
    Camera camera("Camera");
    SceneTesting::PlaceCamera(camera, D3DXVECTOR3(0, 0, -100), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    struct Case
    {
        D3DXVECTOR3 centre;
        float halfSize;
        bool bIn;
    };
    const Case cases[] = {
        {D3DXVECTOR3(0, 0, 0), 1.0f, true},
        {D3DXVECTOR3(0, 0, -300), 10.0f, false}, // behind the camera
        {D3DXVECTOR3(0, 115, 0), 10.0f, true},   // centre outside, lower corners inside
        {D3DXVECTOR3(0, 130, 0), 10.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DXUtil::IsCubeInFrustum(&camera, c.centre, c.halfSize), c.bIn) << c.centre.y << " " << c.centre.z;
}

TEST(DXUtilClock, StoppedClockStandsStillAndResumesWhereItStopped)
{
    EXPECT_EQ(DXUtil::AppTimer(3), -1.0f);
    DXUtil::AppTimer(DXUtil::AppTimerStart);
    Sleep(30);
    DXUtil::AppTimer(DXUtil::AppTimerStop);
    const float stopped = DXUtil::AppTimer(DXUtil::AppTimerGetTime);
    EXPECT_GT(stopped, 0.02f);
    Sleep(30);
    EXPECT_EQ(DXUtil::AppTimer(DXUtil::AppTimerGetTime), stopped);
    DXUtil::AppTimer(DXUtil::AppTimerStop); // a second stop keeps the first
    EXPECT_EQ(DXUtil::AppTimer(DXUtil::AppTimerGetTime), stopped);
    EXPECT_EQ(DXUtil::AppTimer(7), -1.0f);
    DXUtil::AppTimer(DXUtil::AppTimerStart);
    const float resumed = DXUtil::AppTimer(DXUtil::AppTimerGetTime);
    EXPECT_GE(resumed, stopped);
    EXPECT_LT(resumed, stopped + 0.02f);
    EXPECT_NE(DXUtil::ReadTimeStamp(), 0u);
}

class DXUtilRegistry : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\TorvellaTest\\DXUtil", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &m_hKey, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override
    {
        RegCloseKey(m_hKey);
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\TorvellaTest\\DXUtil");
    }
    void SetRaw(const char* pszName, DWORD type, const void* pData, DWORD size)
    {
        RegSetValueExA(m_hKey, pszName, 0, type, static_cast<const BYTE*>(pData), size);
    }
    HKEY m_hKey = nullptr;
};

TEST_F(DXUtilRegistry, StringsComeBackTerminatedOrAsTheDefault)
{
    ASSERT_EQ(DXUtil::WriteRegString(m_hKey, "Name", "Hearth"), S_OK);
    SetRaw("Unterminated", REG_SZ, "Embers", 6);
    SetRaw("Number", REG_DWORD, "\x05\0\0\0", 4);
    SetRaw("Long", REG_SZ, "A much longer text", 19);
    struct Case
    {
        const char* pszName;
        HRESULT hr;
        const char* pszExpected;
    };
    const Case cases[] = {
        {"Name", S_OK, "Hearth"},           {"Unterminated", S_OK, "Embers"}, {"Missing", E_FAIL, "default"},
        {"Number", E_FAIL, "default"},      {"Long", E_FAIL, "default"},
    };
    for (const Case& c : cases)
    {
        char szValue[10];
        std::memset(szValue, 'x', sizeof(szValue));
        EXPECT_EQ(DXUtil::ReadRegString(m_hKey, c.pszName, szValue, sizeof(szValue), "default"), c.hr) << c.pszName;
        EXPECT_STREQ(szValue, c.pszExpected) << c.pszName;
    }
    // A default longer than the buffer is cut and terminated.
    char szSmall[4];
    DXUtil::ReadRegString(m_hKey, "Missing", szSmall, sizeof(szSmall), "default");
    EXPECT_STREQ(szSmall, "def");
}

TEST_F(DXUtilRegistry, NumbersFlagsAndGuidsCheckTheirType)
{
    ASSERT_EQ(DXUtil::WriteRegInt(m_hKey, "Count", 42), S_OK);
    ASSERT_EQ(DXUtil::WriteRegBool(m_hKey, "On", TRUE), S_OK);
    const GUID guid = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(DXUtil::WriteRegGuid(m_hKey, "Id", guid), S_OK);
    SetRaw("Text", REG_SZ, "42", 3);
    SetRaw("Short", REG_BINARY, "\x01\x02", 2);

    DWORD value = 0;
    EXPECT_EQ(DXUtil::ReadRegInt(m_hKey, "Count", &value, 7), S_OK);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(DXUtil::ReadRegInt(m_hKey, "Missing", &value, 7), E_FAIL);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(DXUtil::ReadRegInt(m_hKey, "Text", &value, 9), E_FAIL);
    EXPECT_EQ(value, 9u);
    BOOL bValue = FALSE;
    EXPECT_EQ(DXUtil::ReadRegBool(m_hKey, "On", &bValue, FALSE), S_OK);
    EXPECT_EQ(bValue, TRUE);
    GUID read = {};
    EXPECT_EQ(DXUtil::ReadRegGuid(m_hKey, "Id", &read, GUID()), S_OK);
    EXPECT_TRUE(IsEqualGUID(read, guid));
    EXPECT_EQ(DXUtil::ReadRegGuid(m_hKey, "Short", &read, GUID()), E_FAIL);
    EXPECT_TRUE(IsEqualGUID(read, GUID()));
}

TEST(DXUtilStrings, ConversionsAreBoundedAndTerminated)
{
    wchar_t szWide[5];
    DXUtil::AnsiToWide(szWide, "Embers", 5);
    EXPECT_STREQ(szWide, L"Embe");
    DXUtil::AnsiToWide(szWide, "Ash", -1);
    EXPECT_STREQ(szWide, L"Ash");
    char szAnsi[5];
    DXUtil::WideToAnsi(szAnsi, L"Flames", 5);
    EXPECT_STREQ(szAnsi, "Flam");
    std::memset(szAnsi, 'x', sizeof(szAnsi));
    DXUtil::CopyAnsi(szAnsi, "Smoke and sparks", 5);
    EXPECT_STREQ(szAnsi, "Smok");
    DXUtil::CopyAnsi(szAnsi, "Log", 1);
    EXPECT_STREQ(szAnsi, "");
    DXUtil::CopyAnsi(szAnsi, nullptr, 5); // nothing happens
    DXUtil::AnsiToWide(nullptr, "x", 5);

    const std::string longName(1000, 'f');
    EXPECT_EQ(DXUtil::TraceToDebugger(longName.c_str(), 12, E_FAIL, "message"), E_FAIL);
    EXPECT_EQ(DXUtil::TraceToDebugger("file.cpp", 12, S_OK, nullptr), S_OK);
}
} // namespace
