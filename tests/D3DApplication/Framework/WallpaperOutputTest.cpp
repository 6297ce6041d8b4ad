// The overlay placement's frame to the desktop: the frame's texture turned
// into YUV by the overlay shader, read back and handed to the presenter, on
// the real device behind a recording one whose calls the test makes fail. A
// failure is logged with its own text once a run, and the frame's own target
// is put back after the shader pass.
#include "Engine/D3DApplication.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/RenderToDesktop.h"
#include "Engine/RenderToTexture.h"

#include "D3DApplication/Framework/DesktopTestSupport.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"

#include <d3dx9.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace
{
using TestHarness::CRecordingDevice;

// The fixture fills in by hand the wallpaper members of a CD3DApplication and lends it the
// recording device, so PresentToDesktop can run without the application's own start-up. Calls
// under test go through m_pDevice, where they are counted or made to fail, while the fixture's own
// set-up and look-ups go straight to s_pReal and stay out of that record. SetWallpaperTarget has
// to come before PresentToDesktop, because the frame is expected in the wallpaper texture.
const UINT kSize = 64;

class WallpaperOutput : public GraphicsTest::TDeviceFixture<kSize>
{
protected:
    void SetUp() override
    {
        // The base set-up comes first: the lines below already use m_pDevice and s_pReal.
        GraphicsTest::TDeviceFixture<kSize>::SetUp();
        m_App.m_pd3dDevice = m_pDevice.get();
        m_App.m_nWallpaperWidth = kSize;
        m_App.m_nWallpaperHeight = kSize;
        m_App.m_pWallpaperTarget = new CManagedTexture(kSize, kSize);
        m_App.m_pWallpaperShaderTarget = new CManagedTexture(kSize, kSize);
        // GetRenderTargetData copies only into a system-memory surface of the render target's size
        // and format, which fixes the pool and the size here.
        ASSERT_EQ(s_pReal->Device()->CreateTexture(kSize, kSize, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM,
                                                   &m_App.m_pWallpaperCopy, nullptr),
                  D3D_OK);
        ID3DXBuffer* pCode = nullptr;
        // Writes constant c0 to the whole target. The tests look at calls and targets, not at
        // colours, so no real YUV conversion is needed.
        const char kShader[] = "ps_2_0\nmov oC0, c0\n";
        ASSERT_EQ(D3DXAssembleShader(kShader, sizeof(kShader) - 1, nullptr, nullptr, 0, &pCode, nullptr), D3D_OK);
        ASSERT_EQ(s_pReal->Device()->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()),
                                                       &m_App.m_pOverlayShader),
                  D3D_OK);
        pCode->Release();
        // m_Shell is a fixture member, so it still exists when TearDown deletes this object.
        m_App.m_pRenderToDesktop = new RenderToDesktop(std::string(), m_Shell);
        auto pPresenter = std::make_unique<CRecordingPresenter>();
        // Taken before the move, which leaves pPresenter empty.
        m_pPresenter = pPresenter.get();
        m_App.m_pRenderToDesktop->SetPresenter(std::move(pPresenter));
        // Drawn into the frame's texture, as every wallpaper frame is.
        ASSERT_TRUE(m_App.SetWallpaperTarget());
        ASSERT_NE(m_App.m_pWallpaperTarget->GetTexture(), nullptr);
        ASSERT_NE(m_App.m_pWallpaperShaderTarget->GetTexture(), nullptr);
    }

    void TearDown() override
    {
        // The device holds a reference to its current render target, so the back buffer goes in
        // before the wallpaper textures are deleted.
        if (m_App.m_pd3dDevice)
            RestoreBackBuffer();
        m_App.m_pOverlayShader->Release();
        m_App.m_pOverlayShader = nullptr;
        m_App.m_pWallpaperCopy->Release();
        m_App.m_pWallpaperCopy = nullptr;
        delete m_App.m_pWallpaperShaderTarget;
        m_App.m_pWallpaperShaderTarget = nullptr;
        delete m_App.m_pWallpaperTarget;
        m_App.m_pWallpaperTarget = nullptr;
        delete m_App.m_pRenderToDesktop;
        m_App.m_pRenderToDesktop = nullptr;
        // Borrowed from m_pDevice, so it is cleared and not released. m_App itself is destroyed
        // only after TearDown.
        m_App.m_pd3dDevice = nullptr;
        GraphicsTest::TDeviceFixture<kSize>::TearDown();
    }

    void RestoreBackBuffer()
    {
        IDirect3DSurface9* pBack = nullptr;
        if (SUCCEEDED(s_pReal->Device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack)))
        {
            s_pReal->Device()->SetRenderTarget(0, pBack);
            pBack->Release();
        }
    }

    // The surface the device draws into now, against surface 0 of a texture.
    bool TargetIs(IDirect3DTexture9* pTexture)
    {
        IDirect3DSurface9* pTarget = nullptr;
        IDirect3DSurface9* pSurface = nullptr;
        s_pReal->Device()->GetRenderTarget(0, &pTarget);
        pTexture->GetSurfaceLevel(0, &pSurface);
        // Compares interface pointers. The null check keeps two failed look-ups from counting as a
        // match.
        const bool bSame = pTarget && pTarget == pSurface;
        if (pTarget)
            pTarget->Release();
        if (pSurface)
            pSurface->Release();
        return bSame;
    }

    CD3DApplication m_App{""};
    CFakeDesktopShell m_Shell;
    // Owned by m_pRenderToDesktop, so it dangles once TearDown has deleted that.
    CRecordingPresenter* m_pPresenter = nullptr;
};

TEST_F(WallpaperOutput, AFrameGoesThroughTheShaderToThePresenterAndTheFramesTargetComesBack)
{
    LogCapture log;
    EXPECT_EQ(m_App.PresentToDesktop(), D3D_OK);
    EXPECT_EQ(m_pPresenter->m_nFrames, 1);
    EXPECT_EQ(m_pDevice->CountCalls("DrawIndexedPrimitive"), 1u);
    EXPECT_TRUE(TargetIs(m_App.m_pWallpaperTarget->GetTexture()));
    EXPECT_FALSE(log.Contains("Wallpaper render error"));
}

TEST_F(WallpaperOutput, EachFailureIsLoggedWithItsOwnTextOnceARun)
{
    struct Case
    {
        const char* pszCall;
        int nPassFirst; // calls of the method that go through before the one that fails
        const char* pszLine;
        bool bPresented;
    };
    // SetRenderTarget stands here twice. With 0 its first call fails, before the shader pass; with
    // 1 that call passes and the next one, which puts the frame's target back, fails. By then the
    // picture has been presented, so only that row expects a frame.
    const Case kCases[] = {
        {"TestCooperativeLevel", 0, "Wallpaper render error: failed to test cooperative level.\n", false},
        {"GetDepthStencilSurface", 0, "Wallpaper render error: failed to get depth stencil surface.\n", false},
        {"SetRenderTarget", 0, "Wallpaper render error: failed to set render target or set depth stencil surface\n",
         false},
        {"GetRenderTarget", 0, "Wallpaper render error: failed to get render target.\n", false},
        {"GetRenderTargetData", 0, "Wallpaper render error: failed to get render target data.\n", false},
        {"SetRenderTarget", 1, "Wallpaper render error: failed to restore render target or depth stencil surface\n",
         true},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(std::string(c.pszCall) + " " + std::to_string(c.nPassFirst));
        // The case before left this flag set, and with it set this case would log nothing.
        m_App.m_bWallpaperErrorLogged = false;
        m_pPresenter->m_nFrames = 0;
        // Done while no failure is scripted, so that the failure meets only the calls of
        // PresentToDesktop.
        ASSERT_TRUE(m_App.SetWallpaperTarget());
        LogCapture log;
        m_pDevice->ClearScripts();
        if (c.nPassFirst > 0)
            m_pDevice->Script(c.pszCall, CRecordingDevice::PassThrough, c.nPassFirst);
        // The count of -1 keeps the failure on, as the second PresentToDesktop has to fail too.
        m_pDevice->Script(c.pszCall, D3DERR_INVALIDCALL, -1);
        EXPECT_TRUE(FAILED(m_App.PresentToDesktop()));
        EXPECT_TRUE(FAILED(m_App.PresentToDesktop()));
        m_pDevice->ClearScripts();
        // A failure before the picture is read back leaves the desktop as it is.
        if (c.bPresented)
            EXPECT_GE(m_pPresenter->m_nFrames, 1);
        else
            EXPECT_EQ(m_pPresenter->m_nFrames, 0);
        const std::vector<std::string> lines = log.Lines();
        // The table's texts end in a newline, which the captured lines do not have.
        const std::string line(c.pszLine, std::strlen(c.pszLine) - 1);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << log.Text();
        // Counts by prefix, so a second error with a different text would be noticed as well.
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("Wallpaper render error", 0) == 0; }),
                  1)
            << log.Text();
    }
}
} // namespace
