// The Direct3D chores: records, cube-map views, trackball and arcball maths,
// colour keys, and textures and shaders from files on the real device.
#include "Engine/D3DUtil.h"
#include "Engine/ResourceManager.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/TestDevice.h"
#include "Harness/TestWindow.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Transforms as a normal, which leaves out the matrix's translation row: only the rotation is
// compared, wherever the matrix would move a point.
D3DXVECTOR3 Transform(const D3DXMATRIX& m, const D3DXVECTOR3& v)
{
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &v, &m);
    return out;
}

void ExpectVector(const D3DXVECTOR3& actual, const D3DXVECTOR3& expected, const char* pszWhat)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << pszWhat;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << pszWhat;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << pszWhat;
}

std::string TempPath(const char* pszName)
{
    return TestEnv::RunPath(pszName);
}

// The assertion ends only this helper, not the test that called it; a file that cannot be opened
// shows up there as a failed load as well. Binary mode keeps line ends and image bytes as given.
void WriteFile(const std::string& path, const void* pData, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(pData, 1, size, f);
    std::fclose(f);
}

TEST(D3DUtil, MaterialAndLightRecords)
{
    D3DMATERIAL9 material;
    // Filling the record with 0x7F first means the zeros checked below must have been written by
    // InitMaterial.
    std::memset(&material, 0x7F, sizeof(material));
    InitMaterial(material, 0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_EQ(material.Diffuse.b, 0.3f);
    EXPECT_EQ(material.Ambient.a, 0.4f);
    EXPECT_EQ(material.Specular.r, 0.0f);
    EXPECT_EQ(material.Emissive.g, 0.0f);
    EXPECT_EQ(material.Power, 0.0f);

    D3DLIGHT9 light;
    std::memset(&light, 0x7F, sizeof(light));
    // The direction is the position scaled to unit length: (0, 3, 4) has length 5, which gives (0,
    // 0.6, 0.8).
    InitLight(light, D3DLIGHT_DIRECTIONAL, 0, 3, 4);
    EXPECT_EQ(light.Diffuse.r, 1.0f);
    EXPECT_EQ(light.Diffuse.a, 0.0f);
    EXPECT_EQ(light.Ambient.r, 0.0f);
    ExpectVector(light.Position, D3DXVECTOR3(0, 3, 4), "position");
    ExpectVector(light.Direction, D3DXVECTOR3(0, 0.6f, 0.8f), "direction");
    EXPECT_EQ(light.Range, 1000.0f);
    EXPECT_EQ(light.Attenuation0, 0.0f);
}

TEST(D3DUtil, CubeMapViewsLookAlongEachFaceAxis)
{
    struct Case
    {
        D3DCUBEMAP_FACES face;
        D3DXVECTOR3 axis, up;
    };
    // The two Y faces need another up vector, since one parallel to the line of sight defines no
    // view. They use -Z for the upper face and +Z for the lower.
    const Case cases[] = {
        {D3DCUBEMAP_FACE_POSITIVE_X, {1, 0, 0}, {0, 1, 0}},  {D3DCUBEMAP_FACE_NEGATIVE_X, {-1, 0, 0}, {0, 1, 0}},
        {D3DCUBEMAP_FACE_POSITIVE_Y, {0, 1, 0}, {0, 0, -1}}, {D3DCUBEMAP_FACE_NEGATIVE_Y, {0, -1, 0}, {0, 0, 1}},
        {D3DCUBEMAP_FACE_POSITIVE_Z, {0, 0, 1}, {0, 1, 0}},  {D3DCUBEMAP_FACE_NEGATIVE_Z, {0, 0, -1}, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX view;
        // The matrix comes back twice, through the pointer and as the return value, and both must
        // agree.
        const D3DXMATRIX returned = GetCubeMapViewMatrix(&view, c.face);
        EXPECT_EQ(returned, view);
        // In a left-handed view the camera looks along +Z, so the face's axis must land there and
        // its up vector on +Y.
        ExpectVector(Transform(view, c.axis), D3DXVECTOR3(0, 0, 1), "axis ahead");
        ExpectVector(Transform(view, c.up), D3DXVECTOR3(0, 1, 0), "up");
    }
}

TEST(D3DUtil, TrackballRotation)
{
    D3DXQUATERNION q;
    // The point is the exact centre of a 200 by 100 area, which must give the identity rotation.
    GetArcBallRotationAt(&q, 100, 50, 200, 100, 1);
    EXPECT_EQ(q, D3DXQUATERNION(0, 0, 0, 1));

    // Top-left corner: outside the ball, a turn about an axis in the screen plane.
    GetArcBallRotationAt(&q, 0, 0, 200, 100, 1);
    EXPECT_NEAR(q.z, 0.0f, 1e-6f);
    // The area is twice as wide as it is high, yet both components come out equal in size, so x
    // and y are each scaled by their own side.
    EXPECT_NEAR(q.x, -q.y, 1e-6f);
    EXPECT_GT(std::fabs(q.x), 0.1f);
    EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, 1e-5f);

    // The window form reads the cursor's place in the client area.
    HWND hWnd = TestEnv::CreateTestWindow("ArcBallTestWindow", DefWindowProcA, true, 200, 100);
    ASSERT_NE(hWnd, nullptr);
    POINT corner = {0, 0};
    ClientToScreen(hWnd, &corner);
    // The cursor may not be movable, for instance without an interactive desktop; the comparison
    // is then skipped and does not fail. Otherwise q still holds the corner's rotation from the
    // call above.
    if (SetCursorPos(corner.x, corner.y))
    {
        D3DXQUATERNION fromWindow;
        GetArcBallRotation(&fromWindow, hWnd, 1);
        EXPECT_NEAR(fromWindow.x, q.x, 1e-5f);
        EXPECT_NEAR(fromWindow.y, q.y, 1e-5f);
        EXPECT_NEAR(fromWindow.w, q.w, 1e-5f);
    }
    DestroyWindow(hWnd);
}

// The ball is centred in a 200 by 100 window. Points become unit vectors: the centre faces the
// viewer, the edges lie on the rim, and screen y, which grows downwards, is flipped.
TEST(D3DUtil, ArcBallRotatesAndMoves)
{
    ArcBallController ball;
    ball.SetWindow(200, 100, 1);
    ExpectVector(ball.ScreenToVector(100, 50), D3DXVECTOR3(0, 0, 1), "centre");
    ExpectVector(ball.ScreenToVector(200, 50), D3DXVECTOR3(1, 0, 0), "right edge");
    // Scaled by half the width this is x = 2, beyond the ball, so it is pulled back to the rim at
    // length 1.
    ExpectVector(ball.ScreenToVector(300, 50), D3DXVECTOR3(1, 0, 0), "outside");
    ExpectVector(ball.ScreenToVector(100, 0), D3DXVECTOR3(0, 1, 0), "top");

    EXPECT_FALSE(ball.HandleMessage(WM_KEYDOWN, 0, 0));
    EXPECT_TRUE(ball.HandleMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 50)));
    EXPECT_TRUE(ball.IsDragging());
    // Dragging right turns about the vertical axis, in two steps as in one.
    ball.HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(130, 50));
    // The second move must continue from the first so that the total equals one drag from 100 to
    // 160, that is from (0, 0, 1) to (0.6, 0, 0.8).
    ball.HandleMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(160, 50));
    ball.HandleMessage(WM_LBUTTONUP, 0, MAKELPARAM(160, 50));
    EXPECT_FALSE(ball.IsDragging());
    const D3DXMATRIX& rotation = ball.GetRotationMatrix();
    const D3DXVECTOR3 up = Transform(rotation, D3DXVECTOR3(0, 1, 0));
    ExpectVector(up, D3DXVECTOR3(0, 1, 0), "vertical axis stays");
    const D3DXVECTOR3 ahead = Transform(rotation, D3DXVECTOR3(0, 0, 1));
    // (cross, dot) of two unit vectors turns by twice their angle: from
    // (0, 0, 1) to (0.6, 0, 0.8) that is 2 * asin(0.6).
    EXPECT_NEAR(std::fabs(ahead.x), 0.96f, 1e-4f);
    // The doubled angle has cosine 0.8 * 0.8 - 0.6 * 0.6 = 0.28 and sine 2 * 0.6 * 0.8 = 0.96. The
    // absolute value above leaves open which way the turn goes.
    EXPECT_NEAR(ahead.z, 0.28f, 1e-4f);

    ball.SetTranslationRadius(1);
    ball.HandleMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(100, 50));
    ball.HandleMessage(WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(150, 40));
    // Pressing the middle button starts a new drag at (0, 50), so the depth is measured from there
    // and not from where the right drag ended. The sideways and upward movement already made must
    // remain.
    ball.HandleMessage(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(0, 50));
    ball.HandleMessage(WM_MOUSEMOVE, MK_MBUTTON, MAKELPARAM(0, 30));
    const D3DXMATRIX& move = ball.GetTranslationMatrix();
    EXPECT_NEAR(move._41, 0.5f, 1e-6f);  // -2 * (100 - 150) / 200
    EXPECT_NEAR(move._42, 0.2f, 1e-6f);  // 2 * (50 - 40) / 100
    EXPECT_NEAR(move._43, 1.0f, 1e-6f);  // 5 * (50 - 30) / 100
}

TEST(D3DUtil, ViewCameraDefaults)
{
    ViewCamera camera;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(camera.GetViewMatrix()(row, column), row == column ? 1.0f : 0.0f, 1e-6f);
    }
    // The defaults are a field of view of a quarter of pi with square aspect, and planes at 1 and
    // 1000, for which far / (far - near) is 1000 / 999.
    EXPECT_NEAR(camera.GetProjectionMatrix()._11, 1.0f / std::tan(D3DX_PI / 8), 1e-5f);
    EXPECT_NEAR(camera.GetProjectionMatrix()._33, 1000.0f / 999.0f, 1e-5f);

    camera.SetViewParams(D3DXVECTOR3(0, 0, -10), D3DXVECTOR3(10, 0, -10), D3DXVECTOR3(0, 1, 0));
    ExpectVector(camera.GetViewDirection(), D3DXVECTOR3(1, 0, 0), "direction");
    // The cross vector is up cross direction: (0, 1, 0) x (1, 0, 0) = (0, 0, -1), the camera's
    // right-hand side in a left-handed system.
    ExpectVector(camera.GetCrossVector(), D3DXVECTOR3(0, 0, -1), "cross");
    D3DXVECTOR3 eye;
    const D3DXVECTOR3 origin(0, 0, 0);
    // Transforms as a point, so that translation counts, unlike the helper above: the origin of
    // camera space must come out at the eye.
    D3DXVec3TransformCoord(&eye, &origin, &camera.GetInverseViewMatrix());
    ExpectVector(eye, D3DXVECTOR3(0, 0, -10), "eye");
}

class D3DUtilDeviceTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Device.Create(64, 64)); }

    // Makes a 2 by 2 texture from four texels in row order. The caller owns the result and must
    // release it; it is null if creation failed. Scratch textures can be locked and need no
    // support for the format in the device.
    IDirect3DTexture9* Texture(D3DFORMAT format, const std::vector<DWORD>& texels)
    {
        IDirect3DTexture9* p = nullptr;
        EXPECT_EQ(m_Device.Device()->CreateTexture(2, 2, 1, 0, format, D3DPOOL_SCRATCH, &p, nullptr), D3D_OK);
        D3DLOCKED_RECT lr;
        if (p && SUCCEEDED(p->LockRect(0, &lr, nullptr, 0)))
        {
            const UINT bytes = format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8 ? 4 : 2;
            // Rows are found through the pitch, which may be larger than two texels. For 16-bit
            // formats the low two bytes of each DWORD are copied, which come first in memory on a
            // little-endian machine.
            for (UINT i = 0; i < 4; ++i)
                std::memcpy(static_cast<BYTE*>(lr.pBits) + (i / 2) * lr.Pitch + (i % 2) * bytes, &texels[i], bytes);
            p->UnlockRect(0);
        }
        return p;
    }

    static std::vector<DWORD> Texels(IDirect3DTexture9* p)
    {
        D3DSURFACE_DESC desc;
        p->GetLevelDesc(0, &desc);
        const UINT bytes = desc.Format == D3DFMT_A8R8G8B8 || desc.Format == D3DFMT_X8R8G8B8 ? 4 : 2;
        // Starting from zero keeps the upper half of each value clean when only two bytes are
        // read, so that whole DWORDs can be compared.
        std::vector<DWORD> texels(4, 0);
        D3DLOCKED_RECT lr;
        if (SUCCEEDED(p->LockRect(0, &lr, nullptr, D3DLOCK_READONLY)))
        {
            for (UINT i = 0; i < 4; ++i)
                std::memcpy(&texels[i], static_cast<BYTE*>(lr.pBits) + (i / 2) * lr.Pitch + (i % 2) * bytes, bytes);
            p->UnlockRect(0);
        }
        return texels;
    }

    TestHarness::CTestDevice m_Device;
};

// The alpha a match needs depends on the format. In the 16-bit formats magenta is keyed with full
// alpha, 0xFF0F and 0xFC1F, and stays with less; in A8R8G8B8 it is keyed with alpha 0, and the
// opaque 0xFFFF00FF stays. A match clears the whole texel, alpha included.
TEST_F(D3DUtilDeviceTest, ColourKeyClearsMatchingTexels)
{
    struct Case
    {
        D3DFORMAT format;
        std::vector<DWORD> before, after;
        HRESULT hr;
    };
    // Key magenta 0xFF00FF in each format; X8R8G8B8 is not keyed.
    const Case cases[] = {
        {D3DFMT_A4R4G4B4, {0xFF0F, 0x7F0F, 0xFF0E, 0xFF0F}, {0, 0x7F0F, 0xFF0E, 0}, S_OK},
        {D3DFMT_A1R5G5B5, {0xFC1F, 0x7C1F, 0xFC1E, 0xFC1F}, {0, 0x7C1F, 0xFC1E, 0}, S_OK},
        {D3DFMT_A8R8G8B8, {0x00FF00FF, 0xFFFF00FF, 1, 0x00FF00FF}, {0, 0xFFFF00FF, 1, 0}, S_OK},
        {D3DFMT_X8R8G8B8, {0x00FF00FF, 1, 2, 3}, {0x00FF00FF, 1, 2, 3}, E_FAIL},
    };
    for (const Case& c : cases)
    {
        IDirect3DTexture9* p = Texture(c.format, c.before);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(SetTextureColorKey(p, 0xFF00FF), c.hr) << c.format;
        EXPECT_EQ(Texels(p), c.after) << c.format;
        p->Release();
    }
}

TEST_F(D3DUtilDeviceTest, TextureAndShaderFromFiles)
{
    const std::vector<BYTE> bmp = GraphicsTest::MakeBmp(32, 16, D3DCOLOR_XRGB(10, 20, 30));
    const std::string image = TempPath("D3DUtilTest.bmp");
    WriteFile(image, bmp.data(), bmp.size());
    // A new manager starts the byte count afresh, so that the total below can be compared with
    // this one texture.
    CResourceManager::SetInstance(new CResourceManager);
    IDirect3DTexture9* pTexture = nullptr;
    ASSERT_EQ(CreateManagedTextureFromFile(m_Device.Device(), image.c_str(), &pTexture, D3DFMT_A8R8G8B8), D3D_OK);
    D3DSURFACE_DESC desc;
    pTexture->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // No level count is asked for, so the full chain is made: 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1.
    EXPECT_EQ(pTexture->GetLevelCount(), 6u);
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextureBytes(), GetTextureMemorySize(pTexture));
    pTexture->Release();
    EXPECT_TRUE(FAILED(CreateManagedTextureFromFile(m_Device.Device(), TempPath("none.bmp").c_str(), &pTexture,
                                                    D3DFMT_A8R8G8B8)));
    // Still the first texture's (512 + 128 + 32 + 8 + 2 + 1) * 4 = 2732 bytes: neither its release
    // nor the failed load changes the count.
    EXPECT_EQ(CResourceManager::GetInstance()->GetTextureBytes(), (32 * 16 + 16 * 8 + 8 * 4 + 4 * 2 + 2 + 1) * 4);

    const char szShader[] = "vs_1_1\ndcl_position v0\nmov oPos, v0\n";
    const std::string shader = TempPath("D3DUtilTest.vsh");
    // The size leaves out the terminating zero, so the file holds only the shader text.
    WriteFile(shader, szShader, sizeof(szShader) - 1);
    IDirect3DVertexShader9* pShader = nullptr;
    EXPECT_EQ(CreateVertexShaderFromFile(m_Device.Device(), shader.c_str(), &pShader), D3D_OK);
    ASSERT_NE(pShader, nullptr);
    pShader->Release();
    const char szBroken[] = "vs_1_1\nnot an instruction\n";
    WriteFile(shader, szBroken, sizeof(szBroken) - 1);
    EXPECT_TRUE(FAILED(CreateVertexShaderFromFile(m_Device.Device(), shader.c_str(), &pShader)));
}
} // namespace
