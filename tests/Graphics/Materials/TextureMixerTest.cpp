// The texture mixer on the real device, its target read back: the five
// techniques with and without a second texture, the scrolling and turning
// coordinates, targets of the same and of another size, and the debug view;
// on the recording device around it, techniques the device refuses and render
// targets that cannot be set, which the real device never does.
#include "Engine/ComRef.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/TextureMixer.h"
#include "Harness/DeviceFixture.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// The alpha of 128 matters only where a technique takes its weight from the first texture: the
// BlendByAlpha case expects 128 / 255.
const D3DCOLOR kFirst = 0x80C86432;  // alpha 128; 200, 100, 50
const D3DCOLOR kSecond = 0xFF64C896; // 100, 200, 150
const float kPi = 3.1415927f;

// Kept as floats so that an expected colour is worked out without rounding before it is compared.
struct Rgb
{
    float r, g, b; // 0..255
};

Rgb RgbOf(D3DCOLOR c)
{
    return Rgb{static_cast<float>((c >> 16) & 0xFF), static_cast<float>((c >> 8) & 0xFF),
               static_cast<float>(c & 0xFF)};
}

// Channel by channel a x b x k / 255, cut off at 255. For kFirst and kSecond with k = 1 this gives
// about 78, 78, 29; with k = 2 about 157, 157, 59.
Rgb Modulate(D3DCOLOR a, D3DCOLOR b, float k)
{
    const Rgb x = RgbOf(a), y = RgbOf(b);
    return Rgb{std::min(255.0f, x.r * y.r * k / 255), std::min(255.0f, x.g * y.g * k / 255),
               std::min(255.0f, x.b * y.b * k / 255)};
}

// a x t + b x (1 - t).
Rgb Blend(D3DCOLOR a, D3DCOLOR b, float t)
{
    // The weight t belongs to the first argument. Blend(kSecond, kFirst, 64 / 255) gives about
    // 175, 125, 75, a quarter of the way from kFirst to kSecond.
    const Rgb x = RgbOf(a), y = RgbOf(b);
    return Rgb{x.r * t + y.r * (1 - t), x.g * t + y.g * (1 - t), x.b * t + y.b * (1 - t)};
}

// The mixer draws through m_pDevice, where calls can be scripted to fail, while the tests prepare
// and inspect through Real(), so a scripted failure meets the mixer's calls and not the test's
// own.
class TextureMixerTest : public GraphicsTest::TResetDeviceFixture<64>
{
protected:
    void SetUp() override
    {
        TResetDeviceFixture::SetUp();
        // The timer is global and outlives a test, so its time goes back to zero before a mixer is
        // made.
        GetGlobalTimer()->SetTime(0.0f);
        m_pFirst = MakeTexture(kFirst);
        m_pSecond = MakeTexture(kSecond);
        m_pTarget = MakeTarget(32, 16);
    }
    void TearDown() override
    {
        // Gives back the reference that creating each texture returned. This comes before the base
        // class tears down, because Direct3D 9 cannot reset a device while default pool resources
        // such as these targets are still held.
        for (IDirect3DTexture9* p : m_Textures)
            p->Release();
        TResetDeviceFixture::TearDown();
    }

    IDirect3DDevice9* Real() const { return s_pReal->Device(); }

    IDirect3DTexture9* MakeTexture(D3DCOLOR colour)
    {
        IDirect3DTexture9* pTexture = GraphicsTest::MakeSolidTexture(Real(), colour);
        EXPECT_NE(pTexture, nullptr);
        // A failed creation is reported above but not stored, so TearDown does not call Release on
        // null.
        if (pTexture)
            m_Textures.push_back(pTexture);
        return pTexture;
    }
    IDirect3DTexture9* MakeTarget(UINT width, UINT height)
    {
        IDirect3DTexture9* pTexture = nullptr;
        // Direct3D 9 allows render target textures in the default pool only.
        EXPECT_EQ(Real()->CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                        &pTexture, nullptr),
                  D3D_OK);
        m_Textures.push_back(pTexture);
        return pTexture;
    }

    // One render inside a scene, with no time passing unless asked.
    HRESULT RenderOnce(TextureMixer& mixer, float dt = 0.0f)
    {
        // Set before Render, which moves the coordinates on by this many seconds. With 0 the
        // vertices stay where they are.
        GetGlobalTimer()->SetDelta(dt);
        Real()->BeginScene();
        // The result is held until the scene is closed, so a failed render does not leave it open
        // for the next call.
        const HRESULT hr = mixer.Render(m_pDevice.get());
        Real()->EndScene();
        return hr;
    }

    std::vector<D3DCOLOR> ReadTexture(IDirect3DTexture9* pTexture)
    {
        IDirect3DSurface9* pSurface = nullptr;
        EXPECT_EQ(pTexture->GetSurfaceLevel(0, &pSurface), D3D_OK);
        // GetSurfaceLevel adds a reference to the surface; it passes to the CComRef here and must
        // not be released by hand as well.
        const CComRef<IDirect3DSurface9> surface = CComRef<IDirect3DSurface9>::Adopt(pSurface);
        return s_pReal->ReadSurface(surface.Get());
    }

    CComRef<IDirect3DSurface9> RenderTarget()
    {
        // GetRenderTarget adds a reference too, so a caller that keeps the result can compare
        // against it, or set it again, after the mixer has switched targets.
        IDirect3DSurface9* pSurface = nullptr;
        Real()->GetRenderTarget(0, &pSurface);
        return CComRef<IDirect3DSurface9>::Adopt(pSurface);
    }

    // Compares colour only and ignores alpha. The tolerance of 4.5 leaves room for 8-bit rounding,
    // yet stays far below the gap between the five mixes, which differ by 24 or more in at least
    // one channel.
    static void ExpectRgb(D3DCOLOR actual, const Rgb& expected, const std::string& where)
    {
        const Rgb a = RgbOf(actual);
        EXPECT_NEAR(a.r, expected.r, 4.5f) << where << std::hex << " " << actual;
        EXPECT_NEAR(a.g, expected.g, 4.5f) << where << std::hex << " " << actual;
        EXPECT_NEAR(a.b, expected.b, 4.5f) << where << std::hex << " " << actual;
    }

    // These three are plain copies of pointers; the references belong to m_Textures, which also
    // holds the further targets a test makes.
    IDirect3DTexture9* m_pFirst = nullptr;
    IDirect3DTexture9* m_pSecond = nullptr;
    IDirect3DTexture9* m_pTarget = nullptr;
    std::vector<IDirect3DTexture9*> m_Textures;
};

TEST_F(TextureMixerTest, WithoutATargetNothingIsMixedAndATargetGivesTheQuad)
{
    // The last two arguments are the repeats of the first and second texture across the target;
    // the negative one makes the second run backwards.
    TextureMixer mixer(m_pFirst, m_pSecond, nullptr, 1.0f, -2.0f);
    EXPECT_EQ(RenderOnce(mixer), E_FAIL);
    EXPECT_TRUE(mixer.GetVertices().empty());
    EXPECT_EQ(mixer.GetTechnique(), 0);

    // The quad is built by this call, not by the next render: the vertices are checked before
    // anything is drawn.
    mixer.SetTargetTexture(m_pTarget);
    const std::vector<TextureMixerVertex>& v = mixer.GetVertices();
    ASSERT_EQ(v.size(), 4u);
    // Columns are x, y, tu1, tv1, tu2, tv2, going round from the top left corner. Positions are in
    // target pixels, 32 x 16, and texture coordinates end at the repeats, 1 and -2.
    const float kExpected[4][6] = {
        {0, 0, 0, 0, 0, 0}, {32, 0, 1, 0, -2, 0}, {32, 16, 1, 1, -2, -2}, {0, 16, 0, 1, 0, -2}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(v[i].x, kExpected[i][0]);
        EXPECT_EQ(v[i].y, kExpected[i][1]);
        EXPECT_EQ(v[i].tu1, kExpected[i][2]);
        EXPECT_EQ(v[i].tv1, kExpected[i][3]);
        EXPECT_EQ(v[i].tu2, kExpected[i][4]);
        EXPECT_EQ(v[i].tv2, kExpected[i][5]);
        // With rhw at 1 the positions are taken as finished screen coordinates and pass through no
        // transform.
        EXPECT_EQ(v[i].rhw, 1.0f);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_EQ(RenderOnce(mixer), S_OK);
    // The technique was 0 while nothing had been drawn; the first successful render settles on 1.
    EXPECT_EQ(mixer.GetTechnique(), 1);
}

TEST_F(TextureMixerTest, EachTechniqueMixesAsItSaysAndLeavesTheDeviceAsItWas)
{
    // Must match the SetAlpha(64) that the loop below gives to the mixers.
    const float kAlpha = 64 / 255.0f;
    struct Case
    {
        const char* name;
        bool bSecond;
        std::function<void(TextureMixer&)> configure;
        int refusals; // validations the device refuses first
        int technique;
        Rgb expected;
    };
    // Without a second texture the expected result is the first one unchanged, whichever technique
    // is in use.
    const Rgb first = RgbOf(kFirst);
    // In the blends kSecond carries the weight: the mixer's alpha for technique 2, the first
    // texture's alpha for 3, and one minus the mixer's alpha for 5. Technique 2 is reached only by
    // the automatic choice, after one refusal of technique 1.
    const Case kCases[] = {
        {"Modulate", true, [](TextureMixer&) {}, 0, 1, Modulate(kFirst, kSecond, 1.0f)},
        {"BlendWhenModulateIsRefused", true, [](TextureMixer&) {}, 1, 2, Blend(kSecond, kFirst, kAlpha)},
        {"BlendByAlpha", true, [](TextureMixer& m) { m.SetBlendByAlpha(true); }, 0, 3,
         Blend(kSecond, kFirst, 128 / 255.0f)},
        {"Modulate2X", true, [](TextureMixer& m) { m.SetModulate2XMode(); }, 0, 4, Modulate(kFirst, kSecond, 2.0f)},
        {"InverseBlend", true, [](TextureMixer& m) { m.SetMode(TextureMixer::InverseBlend); }, 0, 5,
         Blend(kSecond, kFirst, 1.0f - kAlpha)},
        {"FirstAloneModulate", false, [](TextureMixer&) {}, 0, 1, first},
        {"FirstAloneBlendByAlpha", false, [](TextureMixer& m) { m.SetBlendByAlpha(true); }, 0, 3, first},
        {"FirstAloneModulate2X", false, [](TextureMixer& m) { m.SetModulate2XMode(); }, 0, 4, first},
        {"FirstAloneInverseBlend", false, [](TextureMixer& m) { m.SetMode(TextureMixer::InverseBlend); }, 0, 5,
         first},
    };
    const CComRef<IDirect3DSurface9> backBuffer = RenderTarget();
    D3DVIEWPORT9 viewport;
    Real()->GetViewport(&viewport);
    // Neither this nor the stage operation below is a Direct3D default, so a mixer that merely
    // reset the states to their defaults would fail the checks after the render.
    m_pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    m_pManager->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        TextureMixer mixer(m_pFirst, c.bSecond ? m_pSecond : nullptr, m_pTarget, 1.0f, -2.0f);
        mixer.SetAlpha(64);
        c.configure(mixer);
        // Drops what the case before scripted, so its refusals cannot change which technique this
        // one picks.
        m_pDevice->ClearScripts();
        if (c.refusals)
            m_pDevice->Script("ValidateDevice", D3DERR_UNSUPPORTEDCOLOROPERATION, c.refusals);
        // The level must be the same after the render, which shows that each saving of states was
        // matched by a restore.
        const int nLevel = m_pManager->GetLevel();
        ASSERT_EQ(RenderOnce(mixer), S_OK);
        EXPECT_EQ(mixer.GetTechnique(), c.technique);
        const std::vector<D3DCOLOR> pixels = ReadTexture(m_pTarget);
        ASSERT_EQ(pixels.size(), 32u * 16u);
        // The pixel at x 16, y 8, the middle of the target. One is enough because both textures
        // are of a single colour, so the coordinates do not affect the result.
        ExpectRgb(pixels[8 * 32 + 16], c.expected, c.name);

        // Back where it was.
        EXPECT_EQ(RenderTarget().Get(), backBuffer.Get());
        D3DVIEWPORT9 now;
        Real()->GetViewport(&now);
        EXPECT_EQ(now.Width, viewport.Width);
        EXPECT_EQ(now.Height, viewport.Height);
        EXPECT_EQ(m_pManager->GetLevel(), nLevel);
        // On the device once the next draw sends what the cache put back.
        m_pManager->CommitStates();
        DWORD value = 0;
        // Asked of the real device rather than the state manager, whose cache could hold the right
        // value without having sent it.
        Real()->GetRenderState(D3DRS_CULLMODE, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DCULL_CW));
        Real()->GetTextureStageState(1, D3DTSS_COLOROP, &value);
        EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_ADD));
    }
}

TEST_F(TextureMixerTest, CoordinatesScrollWithoutEndAndTurn)
{
    TextureMixer mixer(m_pFirst, m_pSecond, m_pTarget, 1.0f, -2.0f);
    // Speeds are in repeats per second: u and v of the first texture, then u and v of the second.
    mixer.SetScrollSpeeds(1.0f, 0.0f, -0.5f, 0.25f);
    // Half a second a frame: the coordinates move on by half the speed each
    // time and fall back by 5 once past it, a whole number of repeats.
    for (int frame = 1; frame <= 30; ++frame)
    {
        SCOPED_TRACE(frame);
        ASSERT_EQ(RenderOnce(mixer, 0.5f), S_OK);
        const std::vector<TextureMixerVertex>& v = mixer.GetVertices();
        // Where vertex 0 would be without any falling back: speed x 0.5 s x frame, so -0.5 becomes
        // -0.25 a frame and 0.25 becomes 0.125.
        const float travelled[4] = {0.5f * frame, 0.0f, -0.25f * frame, 0.125f * frame};
        const float coords[4] = {v[0].tu1, v[0].tv1, v[0].tu2, v[0].tv2};
        for (int c = 0; c < 4; ++c)
        {
            // The difference from the free path must be a whole number of fives. At frame 30 tu1
            // is 0 where 15 was travelled, so this is -3. A drop by a fraction of a repeat would
            // make the picture jump.
            const float repeats = (coords[c] - travelled[c]) / 5.0f;
            EXPECT_FLOAT_EQ(repeats, std::round(repeats)) << c;
            EXPECT_LE(std::fabs(coords[c]), 7.5f) << c;
        }
        // The corners must move and fall back together; if one dropped alone, the texture would be
        // stretched across the quad.
        EXPECT_FLOAT_EQ(v[1].tu1 - v[0].tu1, 1.0f);
        EXPECT_FLOAT_EQ(v[1].tu2 - v[0].tu2, -2.0f);
        EXPECT_FLOAT_EQ(v[3].tv2 - v[0].tv2, -2.0f);
    }
    // The drop comes once vertex 1 is past 5: at frame 10 it was 5.5.
    EXPECT_EQ(mixer.GetVertices()[0].tu1, 0.5f * 30 - 15.0f);

    // A quarter turn of the first texture about its centre in one second.
    TextureMixer turning(m_pFirst, m_pSecond, m_pTarget, 1.0f, 1.0f);
    // A speed in radians per second and a centre for the first texture, then the same for the
    // second, which stays still.
    turning.SetRotation(kPi / 2, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f);
    ASSERT_EQ(RenderOnce(turning, 1.0f), S_OK);
    const TextureMixerVertex& v0 = turning.GetVertices()[0];
    // The corner 0, 0 lies at -0.5, -0.5 from the centre; a quarter turn takes it to 0.5, -0.5,
    // which is 1, 0 again in texture coordinates. The tolerance covers the rounding of pi and of
    // the sine and cosine.
    EXPECT_NEAR(v0.tu1, 1.0f, 1e-5f);
    EXPECT_NEAR(v0.tv1, 0.0f, 1e-5f);
    EXPECT_EQ(v0.tu2, 0.0f);
    EXPECT_EQ(v0.tv2, 0.0f);
}

TEST_F(TextureMixerTest, ANewTargetOfTheSameSizeKeepsTheCoordinatesAnotherRestartsThem)
{
    TextureMixer mixer(m_pFirst, m_pSecond, m_pTarget, 1.0f, -2.0f);
    mixer.SetScrollSpeeds(1.0f, 1.0f, 1.0f, 1.0f);
    ASSERT_EQ(RenderOnce(mixer, 0.25f), S_OK);
    // The quad still fits, so the 0.25 scrolled so far is kept and the picture does not jump when
    // the target is replaced.
    mixer.SetTargetTexture(MakeTarget(32, 16));
    EXPECT_EQ(mixer.GetVertices()[0].tu1, 0.25f);
    // Another size needs new corner positions, and rebuilding the quad starts the coordinates from
    // 0 again.
    mixer.SetTargetTexture(MakeTarget(16, 8));
    EXPECT_EQ(mixer.GetVertices()[0].tu1, 0.0f);
    EXPECT_EQ(mixer.GetVertices()[2].x, 16.0f);
    EXPECT_EQ(mixer.GetVertices()[2].y, 8.0f);
    EXPECT_EQ(RenderOnce(mixer), S_OK);

    // Offsets restart one texture's coordinates from where they are shifted.
    ASSERT_EQ(RenderOnce(mixer, 0.5f), S_OK);
    // Vertex 2 starts at 1, 1, so the offset gives 1.25 and 0.5; the 0.5 scrolled just before is
    // gone. The second texture keeps its own: -2 + 0.5 = -1.5.
    mixer.SetFirstTextureOffset(0.25f, -0.5f);
    EXPECT_EQ(mixer.GetVertices()[2].tu1, 1.25f);
    EXPECT_EQ(mixer.GetVertices()[2].tv1, 0.5f);
    EXPECT_EQ(mixer.GetVertices()[2].tu2, -1.5f);
    // Now the second texture restarts as well: -2 + 1 = -1 across and -2 + 0 = -2 down, without
    // the 0.5 it had scrolled.
    mixer.SetSecondTextureOffset(1.0f, 0.0f);
    EXPECT_EQ(mixer.GetVertices()[2].tu2, -1.0f);
    EXPECT_EQ(mixer.GetVertices()[2].tv2, -2.0f);
}

TEST_F(TextureMixerTest, ARefusedTechniqueIsLoggedOnceAndTriedAgain)
{
    TextureMixer mixer(m_pFirst, m_pSecond, m_pTarget, 1.0f, -2.0f);
    // A mode asked for by name has no fallback: when technique 4 is refused, the render fails
    // instead of trying another.
    mixer.SetModulate2XMode();
    // A count of -1 keeps the refusal in force until ClearScripts, so the three renders below all
    // meet it.
    m_pDevice->Script("ValidateDevice", D3DERR_UNSUPPORTEDCOLOROPERATION, -1);
    LogCapture log;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RenderOnce(mixer), E_FAIL);
    EXPECT_EQ(log.CountLine("TextureMixer: ValidateDevice on tech 4 failed(Error: D3DERR_UNSUPPORTEDCOLOROPERATION)"), 1)
        << log.Text();
    // The technique stays 0 after a refusal, so the next render validates again. That is why the
    // mixer recovers below without a new request once the device accepts.
    EXPECT_EQ(mixer.GetTechnique(), 0);
    m_pDevice->ClearScripts();
    EXPECT_EQ(RenderOnce(mixer), S_OK);
    EXPECT_EQ(mixer.GetTechnique(), 4);

    // Automatic: both refused, each message once; a new request logs again.
    TextureMixer automatic(m_pFirst, m_pSecond, m_pTarget, 1.0f, 1.0f);
    // Refuses both techniques of the automatic choice, 1 and then 2, which leaves the mixer
    // nothing to fall back on.
    m_pDevice->Script("ValidateDevice", D3DERR_TOOMANYOPERATIONS, -1);
    LogCapture both;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(RenderOnce(automatic), E_FAIL);
    const std::string kRefused = "TextureMixer: ValidateDevice on tech 1 failed(Error: D3DERR_TOOMANYOPERATIONS)";
    const std::string kUnsupported = "TextureMixer: this device doesn't support mix two textures in two stages";
    EXPECT_EQ(both.CountLine(kRefused), 1) << both.Text();
    EXPECT_EQ(both.CountLine(kUnsupported), 1) << both.Text();
    // Makes the messages due again as well as the choice, so both counts go from 1 to 2 with the
    // next failed render.
    automatic.ChooseTechniqueAgain();
    EXPECT_EQ(RenderOnce(automatic), E_FAIL);
    EXPECT_EQ(both.CountLine(kRefused), 2) << both.Text();
    EXPECT_EQ(both.CountLine(kUnsupported), 2) << both.Text();
    m_pDevice->ClearScripts();
}

TEST_F(TextureMixerTest, ATargetThatCannotBeSetIsReportedAndNothingStaysChanged)
{
    const CComRef<IDirect3DSurface9> backBuffer = RenderTarget();
    TextureMixer mixer(m_pFirst, m_pSecond, m_pTarget, 1.0f, -2.0f);
    const int nLevel = m_pManager->GetLevel();

    // One refusal hits the mixer's first call, the switch to its own target, so the back buffer
    // must still be set afterwards.
    m_pDevice->Script("SetRenderTarget", D3DERR_INVALIDCALL, 1);
    LogCapture log;
    EXPECT_EQ(RenderOnce(mixer), E_FAIL);
    // The text stops before the line number, so the test does not depend on where in the mixer the
    // error is raised.
    EXPECT_TRUE(log.Contains("Error in Graphics/TextureMixer, line ")) << log.Text();
    EXPECT_EQ(RenderTarget().Get(), backBuffer.Get());
    EXPECT_EQ(m_pManager->GetLevel(), nLevel);

    // Putting the old target back fails: reported, and the states still go
    // back.
    m_pDevice->Script("SetRenderTarget", TestHarness::CRecordingDevice::PassThrough, 1);
    m_pDevice->Script("SetRenderTarget", D3DERR_INVALIDCALL, 1);
    LogCapture restore;
    EXPECT_EQ(RenderOnce(mixer), E_FAIL);
    EXPECT_TRUE(restore.Contains("Error in Graphics/TextureMixer, line ")) << restore.Text();
    EXPECT_EQ(m_pManager->GetLevel(), nLevel);
    // The failed switch back left the mixer's target on the device, so the test puts the back
    // buffer back itself, past the scripts.
    Real()->SetRenderTarget(0, backBuffer.Get());
}

TEST_F(TextureMixerTest, TheDebugViewShowsTheTargetAtTwiceItsSize)
{
    IDirect3DTexture9* pSmall = MakeTarget(16, 16);
    TextureMixer mixer(m_pFirst, m_pSecond, pSmall, 1.0f, 1.0f);
    // Fills the small target first, since the debug view shows what the last render left in it.
    ASSERT_EQ(RenderOnce(mixer), S_OK);

    const CComRef<IDirect3DSurface9> backBuffer = RenderTarget();
    IDirect3DTexture9* pWide = MakeTarget(640, 48);
    IDirect3DSurface9* pRaw = nullptr;
    ASSERT_EQ(pWide->GetSurfaceLevel(0, &pRaw), D3D_OK);
    const CComRef<IDirect3DSurface9> wide = CComRef<IDirect3DSurface9>::Adopt(pRaw);
    // Setting a target also sets the viewport to its full size, so the debug view is drawn into an
    // area of 640 x 48.
    ASSERT_EQ(Real()->SetRenderTarget(0, wide.Get()), D3D_OK);
    // Plain blue is well away from the mixed colour of about 78, 78, 29, so untouched pixels can
    // be told from drawn ones.
    Real()->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    Real()->BeginScene();
    mixer.DrawDebug(m_pDevice.get());
    Real()->EndScene();
    EXPECT_EQ(RenderTarget().Get(), wide.Get());
    Real()->SetRenderTarget(0, backBuffer.Get());

    const std::vector<D3DCOLOR> pixels = s_pReal->ReadSurface(wide.Get());
    ASSERT_EQ(pixels.size(), 640u * 48u);
    const Rgb mixed = Modulate(kFirst, kSecond, 1.0f);
    // These points span 28 pixels each way, more than the 16 of the texture, so they cannot all be
    // covered if it is drawn at its own size.
    for (const auto& xy : {std::make_pair(602, 2), std::make_pair(630, 30), std::make_pair(616, 16)})
        ExpectRgb(pixels[xy.second * 640 + xy.first], mixed, "inside");
    // Left of the view, right of it at the last column, and below it: these must still have the
    // clear colour, which bounds its size from outside.
    for (const auto& xy : {std::make_pair(590, 10), std::make_pair(640 - 1, 10), std::make_pair(610, 40)})
        EXPECT_EQ(pixels[xy.second * 640 + xy.first] & 0xFFFFFF, 0x0000FFu) << xy.first << "," << xy.second;
}
} // namespace
