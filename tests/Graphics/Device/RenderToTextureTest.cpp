// Render targets on the real device, wrapped by the recording device so that
// capabilities can be changed and steps made to fail.
#include "Engine/DeviceStateManager.h"
#include "Engine/RenderToTexture.h"
#include "Harness/DeviceFixture.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>

using TestHarness::CRecordingDevice;

namespace
{
// Side of the square back buffer. The viewport check, the zero-size case and the primary-depth
// test all expect this number back from the device.
const UINT kScreen = 128;

// m_pDevice wraps the real device that s_pReal holds. Targets are created on the wrapper, so their
// calls can be recorded, scripted to fail or answered with other caps, while the helpers below
// read and draw through the real device and so add nothing of their own to the record.
class RenderToTextureTest : public GraphicsTest::TDeviceFixture<kScreen>
{
protected:
    void SetUp() override
    {
        // The base runs first because the next line already uses m_pDevice. The caps are only
        // copied here; they take effect once a test calls Caps() and so turns the override on.
        TDeviceFixture::SetUp();
        s_pReal->Device()->GetDeviceCaps(&m_pDevice->m_Caps);
    }
    void TearDown() override
    {
        // Must run before the base tear-down, while m_pManager can still be asked. A depth surface
        // may stay in the cache only as long as some device object is still registered.
        EXPECT_TRUE(g_DepthSurfaceCache.empty() || m_pManager->GetDeviceObjectCount() > 0);
        TDeviceFixture::TearDown();
    }

    // Device caps as the real device has them, changed by the test.
    D3DCAPS9& Caps()
    {
        // The reference stays live, so changes made after this call still count. They have to be
        // made before Create, which picks the size from them.
        m_pDevice->m_bOverrideCaps = true;
        return m_pDevice->m_Caps;
    }

    // Fills the current render target's viewport with one colour.
    void DrawColor(D3DCOLOR color, UINT width, UINT height)
    {
        // The layout has to match the FVF set below: a transformed position of four floats, then
        // the diffuse colour.
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR color;
        };
        // Direct3D 9 puts pixel centres on whole coordinates, so the quad is shifted by half a
        // pixel. A width of 64 gives x from -0.5 to 63.5, which covers pixels 0 to 63 exactly.
        const float w = static_cast<float>(width) - 0.5f, h = static_cast<float>(height) - 0.5f;
        // Strip order: top left, top right, bottom left, bottom right. Two triangles share the
        // diagonal, and culling is off so that their winding does not matter.
        const Vertex quad[4] = {
            {-0.5f, -0.5f, 0.5f, 1, color}, {w, -0.5f, 0.5f, 1, color}, {-0.5f, h, 0.5f, 1, color}, {w, h, 0.5f, 1, color}};
        IDirect3DDevice9* pDevice = s_pReal->Device();
        pDevice->BeginScene();
        m_pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        pDevice->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
        pDevice->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        pDevice->EndScene();
    }

    // Reads level 0 row by row, so pixel (x, y) is at y * width + x. A null texture or a failing
    // GetSurfaceLevel gives an empty vector, which is why callers check the size before they
    // index.
    std::vector<D3DCOLOR> ReadTexture(IDirect3DTexture9* pTexture)
    {
        IDirect3DSurface9* pLevel = nullptr;
        if (!pTexture || FAILED(pTexture->GetSurfaceLevel(0, &pLevel)))
            return {};
        std::vector<D3DCOLOR> pixels = s_pReal->ReadSurface(pLevel);
        // GetSurfaceLevel added a reference; kept, it would hold the texture's memory past the
        // test.
        pLevel->Release();
        return pixels;
    }

    // The reference from GetRenderTarget is given back at once, so the result is good for
    // comparing addresses only. The device keeps its own reference while the surface is bound.
    IDirect3DSurface9* CurrentRenderTarget()
    {
        IDirect3DSurface9* p = nullptr;
        s_pReal->Device()->GetRenderTarget(0, &p);
        if (p)
            p->Release();
        return p;
    }
};

// The switch to the next power lies at the geometric middle, not the arithmetic one. Between 512
// and 1024 it is 512 * sqrt(2) = 724.08, so 724 goes down and 725 goes up, although 725 is closer
// to 512 by subtraction.
TEST(RenderTargetHelpers, PowersOfTwoRoundInTheLogarithmicSense)
{
    struct Case
    {
        UINT n, nearest, floor;
    };
    for (const Case& c : {Case{1, 1, 1}, Case{3, 4, 2}, Case{300, 256, 256}, Case{700, 512, 512},
                          Case{724, 512, 512}, Case{725, 1024, 512}, Case{800, 1024, 512}, Case{1000, 1024, 512}})
    {
        EXPECT_EQ(NearestPowerOfTwo(c.n), c.nearest) << c.n;
        EXPECT_EQ(FloorPowerOfTwo(c.n), c.floor) << c.n;
    }
    // Powers of two from 1 to 32768 must come back unchanged from both functions, or a size that
    // already fits would be altered.
    for (UINT shift = 0; shift < 16; ++shift)
    {
        EXPECT_TRUE(IsPowerOfTwo(1u << shift)) << shift;
        EXPECT_EQ(NearestPowerOfTwo(1u << shift), 1u << shift);
        EXPECT_EQ(FloorPowerOfTwo(1u << shift), 1u << shift);
    }
    // Zero needs a case of its own: the usual test n & (n - 1) == 0 would accept it.
    EXPECT_FALSE(IsPowerOfTwo(0));
    EXPECT_FALSE(IsPowerOfTwo(1000));
    EXPECT_FALSE(IsPowerOfTwo(3));
}

TEST_F(RenderToTextureTest, DrawingGoesIntoTheTextureAndTheScreenComesBack)
{
    // Taken before Begin, as the reference for both comparisons: different while the target is
    // bound, the same again after End.
    IDirect3DSurface9* pScreen = CurrentRenderTarget();
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), true, 64, 32, false, false), S_OK);
    EXPECT_TRUE(target.IsCreated());
    ASSERT_EQ(target.Begin(), S_OK);
    EXPECT_NE(CurrentRenderTarget(), pScreen);
    DrawColor(0xFF20C040, 64, 32);
    ASSERT_EQ(target.End(), S_OK);
    EXPECT_EQ(CurrentRenderTarget(), pScreen);
    // Binding a render target in Direct3D 9 sets the viewport to that target's size, so it is a
    // separate thing for End to bring back: 128 again, not the 64 of the texture.
    D3DVIEWPORT9 viewport;
    s_pReal->Device()->GetViewport(&viewport);
    EXPECT_EQ(viewport.Width, kScreen);

    std::vector<D3DCOLOR> pixels = ReadTexture(target.GetTexture());
    ASSERT_EQ(pixels.size(), 64u * 32u);
    // The top byte is masked off because the target format has no alpha, only an unused X byte.
    EXPECT_EQ(pixels[0] & 0xFFFFFF, 0x20C040u);
    // Index 31 * 64 + 63 = 2047 is the last pixel. Together with pixel 0 it shows that the whole
    // 64 x 32 area was drawn.
    EXPECT_EQ(pixels[31 * 64 + 63] & 0xFFFFFF, 0x20C040u);
}

TEST_F(RenderToTextureTest, BeginClearsWithThePackedClearColour)
{
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), false, 16, 16, false, false), S_OK);
    // Drops what Create recorded, so that the one Clear counted below can only come from Begin or
    // End.
    m_pDevice->ClearCalls();
    ASSERT_EQ(target.Begin(), S_OK);
    ASSERT_EQ(target.End(), S_OK);
    auto clears = m_pDevice->CallsOf("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // Arguments are counted from 0 in the order of IDirect3DDevice9::Clear: 2 is the flags, 3 the
    // colour. Without a depth buffer only the target flag may be set; the default colour is opaque
    // black.
    EXPECT_EQ(clears[0].args[2], static_cast<uint64_t>(D3DCLEAR_TARGET));
    EXPECT_EQ(clears[0].args[3], 0xFF000000u);

    target.SetClearColor(D3DXCOLOR(0.5f, 1.2f, -0.1f, 1.0f));
    ASSERT_EQ(target.Begin(), S_OK);
    ASSERT_EQ(target.End(), S_OK);
    std::vector<D3DCOLOR> pixels = ReadTexture(target.GetTexture());
    ASSERT_FALSE(pixels.empty());
    // Packing clamps and rounds: 0.5 * 255 = 127.5 becomes 0x80, 1.2 is cut to 0xFF and -0.1 to
    // 0x00.
    EXPECT_EQ(pixels[5] & 0xFFFFFF, 0x80FF00u);
}

// A drawing routine's pop puts the write mask back in the cache, and the
// device keeps the routine's mask until the next draw: the clears of a target
// run with the cache's mask all the same.
TEST_F(RenderToTextureTest, ClearsRunWithTheWriteMaskTheCacheHeldBack)
{
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), false, 16, 16, false, false), S_OK);
    // CommitStates sends mask 0 to the device, then PopStates restores the old mask in the cache
    // alone. The check at the end proves that cache and device really differ, without which the
    // test would show nothing.
    auto holdBackMask = [&] {
        m_pManager->PushStates();
        m_pManager->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
        m_pManager->CommitStates();
        m_pManager->PopStates();
        EXPECT_EQ(m_pDevice->State().renderStates.at(D3DRS_COLORWRITEENABLE), 0u) << "held back until a draw";
    };
    // Makes the recorder keep a copy of the device state at each Clear, since the state after End
    // would no longer tell what the clear ran with.
    m_pDevice->RecordClearStates(true);
    holdBackMask();
    ASSERT_EQ(target.Begin(), S_OK);
    // Needed a second time because Begin has already brought the device's mask into line; Clear
    // has to do so on its own.
    holdBackMask();
    EXPECT_EQ(target.Clear(), S_OK);
    ASSERT_EQ(target.End(), S_OK);

    const std::vector<TestHarness::DeviceStateRecord>& clears = m_pDevice->ClearStates();
    ASSERT_EQ(clears.size(), 2u);
    // 15 is all four channel bits, 1 + 2 + 4 + 8. With a mask of 0 the clear would succeed and
    // change no colour.
    for (size_t i = 0; i < clears.size(); ++i)
        EXPECT_EQ(clears[i].renderStates.at(D3DRS_COLORWRITEENABLE), 15u) << (i == 0 ? "Begin" : "Clear");
}

TEST_F(RenderToTextureTest, SizeFollowsWhatTheDeviceSupports)
{
    struct Case
    {
        // bPow2Required goes into the device caps, bAllowNonPow2 is the caller's argument to
        // Create, and bNonPow2 is what IsNonPow2Texture must answer.
        bool bPow2Required, bAllowNonPow2;
        UINT width, height, realWidth, realHeight;
        bool bNonPow2;
    };
    // When powers of two are required, 1000 becomes 1024 and 300 becomes 256, and the caller's
    // permission changes nothing: 700 becomes 512. Otherwise 1000 x 300 is kept, but it is
    // reported as non-power-of-two only if the caller allowed it. A size of 0 x 0 takes that of
    // the back buffer.
    const Case cases[] = {
        {true, false, 1000, 300, 1024, 256, false}, {true, true, 700, 512, 512, 512, false},
        {false, true, 1000, 300, 1000, 300, true},  {false, false, 1000, 300, 1000, 300, false},
        {false, false, 0, 0, kScreen, kScreen, false},
    };
    for (const Case& c : cases)
    {
        D3DCAPS9& caps = Caps();
        // Read afresh in each round so that the bits set for one row do not carry over to the
        // next.
        s_pReal->Device()->GetDeviceCaps(&caps);
        // Both bits go, because POW2 together with NONPOW2CONDITIONAL means that other sizes are
        // allowed with restrictions. Setting POW2 alone below makes the requirement strict.
        caps.TextureCaps &= ~(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
        if (c.bPow2Required)
            caps.TextureCaps |= D3DPTEXTURECAPS_POW2;
        m_pDevice->ClearCalls();
        CRenderToTexture target;
        ASSERT_EQ(target.Create(m_pDevice.get(), false, c.width, c.height, false, c.bAllowNonPow2), S_OK);
        EXPECT_EQ(target.GetWidth(), c.realWidth) << c.width << "x" << c.height;
        EXPECT_EQ(target.GetHeight(), c.realHeight) << c.width << "x" << c.height;
        EXPECT_EQ(target.IsNonPow2Texture(), c.bNonPow2) << c.width << "x" << c.height;
        D3DSURFACE_DESC desc;
        // Compares with the texture itself, so that the getters cannot merely repeat the size that
        // was asked for.
        target.GetTexture()->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, c.realWidth);
    }
}

TEST_F(RenderToTextureTest, ASizeTheDeviceChangedIsRemadeAtTheNearestPowersOfTwo)
{
    // D3DX clamps to the largest texture the device takes: 1000 wide becomes
    // 512, which is neither what was asked nor its nearest power of two.
    D3DCAPS9& caps = Caps();
    s_pReal->Device()->GetDeviceCaps(&caps);
    caps.TextureCaps &= ~(D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL);
    // Only the width is limited, which shows that the two sides are worked out separately.
    caps.MaxTextureWidth = 512;
    LogCapture log;
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), false, 1000, 300, false, false), S_OK);
    // The log gives the size asked for on the second attempt: 1000 rounds to 1024, 300 to 256.
    EXPECT_NE(log.Text().find(" RenderToTexture:  adjusting params to 1024 x 256 x D3DFMT_X8R8G8B8... "),
              std::string::npos)
        << log.Text();
    // The second attempt is clamped to 512 as well, and this time Create accepts what it got. The
    // getters report the real size, not the 1024 that was requested.
    EXPECT_EQ(target.GetWidth(), 512u);
    EXPECT_EQ(target.GetHeight(), 256u);
}

TEST_F(RenderToTextureTest, DepthBuffersAreSharedThroughTheCache)
{
    LogCapture log;
    {
        // The inner scope destroys both targets before the cache is looked at again below.
        CRenderToTexture first, second;
        ASSERT_EQ(first.Create(m_pDevice.get(), true, 64, 64, false, false), S_OK);
        ASSERT_EQ(second.Create(m_pDevice.get(), true, 64, 64, false, false), S_OK);
        // Same size, same format and the same pointer: the second Create takes the cached surface
        // instead of making one, so the list still has a single entry.
        EXPECT_EQ(first.GetDepthSurface(), second.GetDepthSurface());
        EXPECT_EQ(g_DepthSurfaceCache.size(), 1u);
        EXPECT_NE(log.Text().find("found in cache\n"), std::string::npos);
    }
    // The last target to let go took the surface off the list.
    EXPECT_TRUE(g_DepthSurfaceCache.empty());
}

TEST_F(RenderToTextureTest, PrimaryDepthIsSharedAtScreenSizeAndClearedWithStencil)
{
    LogCapture log;
    CRenderToTexture target;
    // The fifth argument asks for the device's own depth buffer. It can be granted here because
    // the target is exactly as large as the screen.
    ASSERT_EQ(target.Create(m_pDevice.get(), true, kScreen, kScreen, true, false), S_OK);
    EXPECT_TRUE(target.IsUsingPrimaryDepth());
    EXPECT_NE(log.Text().find(" RenderToTexture:  using primary depth buffer 128 x 128 x D3DFMT_D24S8\n"),
              std::string::npos);
    m_pDevice->ClearCalls();
    ASSERT_EQ(target.Begin(), S_OK);
    ASSERT_EQ(target.End(), S_OK);
    auto clears = m_pDevice->CallsOf("Clear");
    ASSERT_EQ(clears.size(), 1u);
    // D24S8 has stencil bits, so they are cleared along with the depth; left alone they would keep
    // what the screen's drawing put there.
    EXPECT_EQ(clears[0].args[2], static_cast<uint64_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));

    // At another size it needs a surface of its own.
    CRenderToTexture smaller;
    ASSERT_EQ(smaller.Create(m_pDevice.get(), true, 64, 64, true, false), S_OK);
    EXPECT_FALSE(smaller.IsUsingPrimaryDepth());
}

TEST_F(RenderToTextureTest, DepthFallsBackToD16)
{
    // Without a count the script fails one call only: the first format is refused and the attempt
    // with D16 goes through.
    m_pDevice->Script("CreateDepthStencilSurface", D3DERR_NOTAVAILABLE);
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), true, 32, 32, false, false), S_OK);
    D3DSURFACE_DESC desc;
    ASSERT_NE(target.GetDepthSurface(), nullptr);
    target.GetDepthSurface()->GetDesc(&desc);
    EXPECT_EQ(desc.Format, D3DFMT_D16);
    m_pDevice->ClearCalls();
    ASSERT_EQ(target.Begin(), S_OK);
    ASSERT_EQ(target.End(), S_OK);
    // D16 has no stencil, and Direct3D refuses a Clear that asks for stencil on such a surface.
    // The flags therefore have to follow the format that was really obtained.
    EXPECT_EQ(m_pDevice->CallsOf("Clear")[0].args[2], static_cast<uint64_t>(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER));
}

TEST_F(RenderToTextureTest, AfterAResetBeginRebuildsTextureAndDepth)
{
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), true, 64, 64, false, false), S_OK);
    D3DPRESENT_PARAMETERS pp = s_pReal->PresentParameters();
    // A Direct3D 9 reset fails while resources of the default pool are alive, so success here also
    // shows that the target released its texture and depth surface.
    ASSERT_TRUE(m_pManager->Reset(&pp)); // the target lets go of its resources first
    EXPECT_TRUE(g_DepthSurfaceCache.empty());
    // Still counts as created although its resources are gone: the flag says that Begin may
    // rebuild them.
    EXPECT_TRUE(target.IsCreated());

    // Starts after the reset, so it holds only what the rebuild logs. A cache hit there would mean
    // that a surface from before the reset had survived in the list.
    LogCapture log;
    ASSERT_EQ(target.Begin(), S_OK);
    DrawColor(0xFF8040C0, 64, 64);
    ASSERT_EQ(target.End(), S_OK);
    EXPECT_EQ(log.Text().find("found in cache"), std::string::npos);
    EXPECT_NE(target.GetDepthSurface(), nullptr);
    std::vector<D3DCOLOR> pixels = ReadTexture(target.GetTexture());
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0x8040C0u);
}

TEST_F(RenderToTextureTest, WithoutItsDepthAfterALossTheTargetDrawsOnWithoutDepth)
{
    CRenderToTexture target;
    ASSERT_EQ(target.Create(m_pDevice.get(), true, 64, 64, false, false), S_OK);
    // The loss is announced without a reset, which makes the target drop its resources while the
    // device goes on working.
    m_pManager->NotifyLostDevice();
    // A count of -1 keeps the call failing until ClearScripts, so the fallback to D16 fails too.
    m_pDevice->Script("CreateDepthStencilSurface", D3DERR_OUTOFVIDEOMEMORY, -1);
    m_pDevice->ClearCalls();
    ASSERT_EQ(target.Begin(), S_OK);
    DrawColor(0xFF8040C0, 64, 64);
    ASSERT_EQ(target.End(), S_OK);
    EXPECT_TRUE(target.IsCreated());
    const std::vector<TestHarness::DeviceCall> depths = m_pDevice->CallsOf("SetDepthStencilSurface");
    ASSERT_FALSE(depths.empty());
    // A null surface is recorded as 0. The first bind has to be null, since the screen's depth
    // buffer would otherwise stay in use for the target.
    EXPECT_EQ(depths[0].args[0], 0u) << "a depth surface was bound";
    ASSERT_EQ(m_pDevice->CallsOf("Clear").size(), 1u);
    // Without a depth surface the flags must leave out depth, or the Clear itself would fail.
    EXPECT_EQ(m_pDevice->CallsOf("Clear")[0].args[2], static_cast<uint64_t>(D3DCLEAR_TARGET));
    std::vector<D3DCOLOR> pixels = ReadTexture(target.GetTexture());
    ASSERT_EQ(pixels.size(), 64u * 64u);
    EXPECT_EQ(pixels[32 * 64 + 32] & 0xFFFFFF, 0x8040C0u);

    // Once the device can make it, the next Begin draws with depth again.
    m_pDevice->ClearScripts();
    // The earlier Clear is dropped from the record, so the count of 1 below is for the new Begin
    // alone.
    m_pDevice->ClearCalls();
    ASSERT_EQ(target.Begin(), S_OK);
    ASSERT_EQ(target.End(), S_OK);
    ASSERT_EQ(m_pDevice->CallsOf("Clear").size(), 1u);
    EXPECT_NE(m_pDevice->CallsOf("Clear")[0].args[2] & D3DCLEAR_ZBUFFER, 0u);
}

TEST_F(RenderToTextureTest, FailuresLeaveTheTargetNotCreated)
{
    {
        // Create fails at the texture: Begin refuses with a message, End without.
        m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, -1);
        CRenderToTexture target;
        // Create hands on the device's own error, while Begin on a target that was never created
        // gives the general E_FAIL.
        EXPECT_EQ(target.Create(m_pDevice.get(), false, 64, 64, false, false), D3DERR_OUTOFVIDEOMEMORY);
        m_pDevice->ClearScripts();
        LogCapture log;
        EXPECT_EQ(target.Begin(), E_FAIL);
        EXPECT_NE(log.Text().find("Error in Graphics/RenderToTexture, line "), std::string::npos);
        // A fresh capture, so that the message from Begin is not taken for one from End.
        LogCapture quiet;
        EXPECT_EQ(target.End(), E_FAIL);
        EXPECT_EQ(quiet.Text(), "");
    }
    {
        // The texture cannot be made again after a loss: Begin reports it
        // instead of drawing into a null texture.
        CRenderToTexture target;
        ASSERT_EQ(target.Create(m_pDevice.get(), false, 64, 64, false, false), S_OK);
        m_pManager->NotifyLostDevice();
        m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY, -1);
        IDirect3DSurface9* pScreen = CurrentRenderTarget();
        // The target was created once, so Begin tries to rebuild and returns the device's error
        // instead of E_FAIL. It fails before binding anything, and the target no longer counts as
        // created.
        EXPECT_EQ(target.Begin(), D3DERR_OUTOFVIDEOMEMORY);
        m_pDevice->ClearScripts();
        EXPECT_FALSE(target.IsCreated());
        EXPECT_EQ(CurrentRenderTarget(), pScreen);
    }
    {
        // A device call of Begin fails: the screen stays bound.
        CRenderToTexture target;
        ASSERT_EQ(target.Create(m_pDevice.get(), false, 64, 64, false, false), S_OK);
        IDirect3DSurface9* pScreen = CurrentRenderTarget();
        // Fails a single call in the middle of Begin. The old target has to be put back by the
        // error path, as the caller has no successful Begin to match with End.
        m_pDevice->Script("SetViewport", D3DERR_INVALIDCALL);
        EXPECT_EQ(target.Begin(), D3DERR_INVALIDCALL);
        EXPECT_FALSE(target.IsCreated());
        EXPECT_EQ(CurrentRenderTarget(), pScreen);
    }
}

TEST_F(RenderToTextureTest, ManagedTextureComesBackAfterALossAndDiesWithItsLastReference)
{
    // The counts below are relative to this one, because the manager may already hold other device
    // objects.
    const size_t nObjects = m_pManager->GetDeviceObjectCount();
    CManagedTexture* pTexture = new CManagedTexture(32, 16);
    // The object starts without a reference, so this one belongs to the test. With the pair
    // further down there are two AddRef calls and two Release calls, and the last Release deletes
    // it.
    pTexture->AddRef();
    IDirect3DTexture9* pFirst = pTexture->GetTexture();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(pTexture->GetTexture(), pFirst);
    D3DSURFACE_DESC desc;
    pFirst->GetLevelDesc(0, &desc);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_RENDERTARGET));

    m_pManager->NotifyLostDevice();
    m_pManager->NotifyLostDevice(); // twice in a row: nothing left to release
    // One failure only: the first GetTexture returns null and keeps the error for GetLastResult,
    // the next one tries again and succeeds.
    m_pDevice->Script("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(pTexture->GetTexture(), nullptr);
    EXPECT_EQ(pTexture->GetLastResult(), D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_NE(pTexture->GetTexture(), nullptr);
    EXPECT_EQ(pTexture->GetLastResult(), D3D_OK);

    // Still one registration after two losses and a rebuild. A second entry would outlive the
    // object.
    EXPECT_EQ(m_pManager->GetDeviceObjectCount(), nObjects + 1);
    pTexture->AddRef();
    pTexture->Release();
    EXPECT_EQ(m_pManager->GetDeviceObjectCount(), nObjects + 1);
    // Deletes the object, which also takes it off the manager's list; pTexture must not be used
    // after this.
    pTexture->Release();
    EXPECT_EQ(m_pManager->GetDeviceObjectCount(), nObjects);
}

TEST_F(RenderToTextureTest, FindsAUsableRenderTargetFormat)
{
    EXPECT_EQ(FindRenderTargetFormat(s_pReal->Device()), D3DFMT_X8R8G8B8);
}
} // namespace
