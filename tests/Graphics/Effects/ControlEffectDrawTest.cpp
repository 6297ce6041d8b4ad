// Quads drawn with the control effects on the real device and read back:
// textures of one colour each, so that every texture-coordinate set-up
// (channels, camera-space generation, sphere maps) samples the same texel and
// the picture shows what the stages made of the colours. Also: choosing a
// technique leaves the device as it found it.
#include "Engine/ControlEffect.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/TexMap.h"
#include "Harness/DeviceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Width and height of the target. The tests find a read-back pixel at kSize * row + column, with
// rows and columns chosen for 64: column 16 lies in the left half and column 48 in the right.
const UINT kSize = 64;

struct Colour
{
    float r, g, b; // 0..1
};

// Drops the alpha byte and scales the rest to 0..1, so kDiffuseTexel becomes 200/255, 100/255 and
// 50/255, about 0.78, 0.39 and 0.20.
Colour FromD3D(D3DCOLOR c)
{
    return Colour{((c >> 16) & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, (c & 0xFF) / 255.0f};
}

// What a modulate stage gives, clamped at 1 as a stage's result is; k = 2 stands for the doubling
// operations. With the light texel and lit (200, 50, 50) the red is 64 * 200 / 255 * 2, about 100.
Colour Mul(const Colour& a, const Colour& b, float k = 1.0f)
{
    return Colour{std::min(1.0f, a.r * b.r * k), std::min(1.0f, a.g * b.g * k), std::min(1.0f, a.b * b.b * k)};
}

Colour Scale(const Colour& a, float k)
{
    return Colour{std::min(1.0f, a.r * k), std::min(1.0f, a.g * k), std::min(1.0f, a.b * k)};
}

// The weight t belongs to a, so t = 1 gives a and t = 0 gives b. Red 176 over grey 127 at 128/255
// comes to about 88 + 63, or 152.
Colour Lerp(const Colour& a, const Colour& b, float t)
{
    return Colour{a.r * t + b.r * (1 - t), a.g * t + b.g * (1 - t), a.b * t + b.b * (1 - t)};
}

// The fields must stay in the order Direct3D fixes for a flexible vertex format (position, normal,
// diffuse, texture coordinates) and agree with kQuadFvf. Two coordinate pairs match D3DFVF_TEX2; a
// new field needs its flag there too.
struct QuadVertex
{
    float x, y, z;
    float nx, ny, nz;
    D3DCOLOR diffuse;
    float u0, v0, u1, v1;
};
const DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX2;

const D3DCOLOR kDiffuseTexel = 0xFFC86432;  // 200, 100, 50
// Only green is below full, so the vertex colour shows up as a halved green: 100 becomes about 50
// while red and blue keep the texel's values.
const D3DCOLOR kVertexColour = 0xFFFF80FF;  // 255, 128, 255
const D3DCOLOR kLightTexel = 0xFF4080C0;    // 64, 128, 192
const D3DCOLOR kCubeTexel = 0xFF6496C8;     // 100, 150, 200
const D3DCOLOR kSphereTexel = 0xFF90A0B0;   // 144, 160, 176
const D3DCOLOR kProjectionTexel = 0xFFB06020;
const D3DCOLOR kAlphaTexel = 0x80FFFFFF;    // alpha 128
// The grey that the alpha-weighted effects mix with; 0x7F is also the byte repeated in the texture
// factor those effects set.
const float kHalfGrey = 0x7F / 255.0f;

// Keeps what the tests create. Textures are released in TearDown while the device still exists;
// the maps stay until the fixture object itself is destroyed. Effects are locals of the test
// bodies and so are gone before TearDown runs.
class ControlEffectDrawTest : public GraphicsTest::TResetDeviceFixture<kSize>
{
protected:
    // The base class goes first because it prepares the device. The techniques are shared by all
    // objects of an effect class, so a choice made in an earlier test would otherwise carry over
    // into this one.
    void SetUp() override
    {
        TResetDeviceFixture::SetUp();
        ResetControlEffectTechniques();
    }
    void TearDown() override
    {
        for (IDirect3DBaseTexture9* p : m_Textures)
            p->Release();
        ResetControlEffectTechniques();
        TResetDeviceFixture::TearDown();
    }

    // The device beneath the state manager. Calls made through it bypass the cache, so states set
    // on m_pManager have to be committed, or sent by a draw, before they can be read here.
    IDirect3DDevice9* Real() const { return s_pReal->Device(); }

    // The fixture keeps the reference and releases it in TearDown; callers must not. A failed
    // creation is reported and returned as null, and is not added to the list.
    IDirect3DTexture9* MakeTexture(D3DCOLOR colour)
    {
        IDirect3DTexture9* pTexture = GraphicsTest::MakeSolidTexture(Real(), colour);
        EXPECT_NE(pTexture, nullptr);
        if (pTexture)
            m_Textures.push_back(pTexture);
        return pTexture;
    }
    // One 4 by 4 level with all six faces filled alike, so the direction of the lookup does not
    // matter. The fixture owns the result as it does in MakeTexture.
    IDirect3DCubeTexture9* MakeCube(D3DCOLOR colour)
    {
        IDirect3DCubeTexture9* pCube = nullptr;
        EXPECT_EQ(Real()->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &pCube, nullptr), D3D_OK);
        for (int face = 0; face < 6; ++face)
        {
            D3DLOCKED_RECT locked;
            EXPECT_EQ(pCube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0), D3D_OK);
            // Rows are reached through Pitch, since a locked row may be longer than its four
            // texels of 16 bytes.
            for (int y = 0; y < 4; ++y)
                std::fill_n(reinterpret_cast<D3DCOLOR*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch), 4,
                            colour);
            pCube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        m_Textures.push_back(pCube);
        return pCube;
    }
    // The fixture owns the map and the caller only borrows it. The channel picks one of the quad's
    // two coordinate sets, so it should be 0 or 1.
    template <class TMap> TMap* MakeMap(D3DCOLOR colour, unsigned short channel = 0)
    {
        TMap* pMap = new TMap;
        pMap->AddTexture(MakeTexture(colour));
        pMap->SetTexCoordChannel(channel);
        m_Maps.emplace_back(pMap);
        return pMap;
    }

    // Plain drawing states, identity transforms, a black target.
    void BeginPicture()
    {
        // With lighting off the vertex colour reaches the stages unchanged instead of being
        // replaced by a computed one.
        m_pManager->SetRenderState(D3DRS_LIGHTING, FALSE);
        m_pManager->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // Identity matrices make the quad's positions clip-space coordinates, and its depth of 0.5
        // lies inside the 0..1 range.
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            m_pManager->SetTransform(t, &identity);
        // A failed ASSERT leaves this helper only; the calling test carries on.
        ASSERT_EQ(Real()->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);
        ASSERT_EQ(Real()->BeginScene(), D3D_OK);
    }

    // Every pass of the effect over the part of the picture from x0 to x1
    // (clip space), each pass inside its own push and pop.
    void DrawQuad(CControlEffect& effect, float x0 = -1.0f, float x1 = 1.0f)
    {
        // Strip order: bottom left, top left, bottom right, top right. Both coordinate sets hold
        // the same values, with v = 1 at the bottom, so a map on channel 1 covers the quad just as
        // one on channel 0 does.
        const QuadVertex quad[4] = {
            {x0, -1, 0.5f, 0, 0, -1, kVertexColour, 0, 1, 0, 1},
            {x0, 1, 0.5f, 0, 0, -1, kVertexColour, 0, 0, 0, 0},
            {x1, -1, 0.5f, 0, 0, -1, kVertexColour, 1, 1, 1, 1},
            {x1, 1, 0.5f, 0, 0, -1, kVertexColour, 1, 0, 1, 0},
        };
        // Without a technique the pass count is 0 and the loop would draw nothing without a word.
        ASSERT_GT(effect.GetPassCount(), 0);
        for (int pass = 0; pass < effect.GetPassCount(); ++pass)
        {
            // The push and pop keep one pass's bindings and blending out of the next. Apply and
            // SetFVF come before the draw because the draw uses the states as they stand then.
            m_pManager->PushStates();
            ASSERT_TRUE(effect.Apply(m_pDevice.get(), pass));
            m_pManager->SetFVF(kQuadFvf);
            EXPECT_EQ(m_pManager->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(QuadVertex)), D3D_OK);
            m_pManager->PopStates();
        }
    }

    std::vector<D3DCOLOR> EndPicture()
    {
        Real()->EndScene();
        return s_pReal->ReadBackBuffer();
    }

    // Compares red, green and blue but not alpha. The tolerance of 4.5 steps out of 255 leaves
    // room for 8-bit rounding in the stages, the blend and the target.
    static void ExpectColour(D3DCOLOR actual, const Colour& expected, const char* pszWhere)
    {
        const Colour a = FromD3D(actual);
        const float tolerance = 4.5f / 255.0f;
        EXPECT_NEAR(a.r, expected.r, tolerance) << pszWhere << " red of " << std::hex << actual;
        EXPECT_NEAR(a.g, expected.g, tolerance) << pszWhere << " green of " << std::hex << actual;
        EXPECT_NEAR(a.b, expected.b, tolerance) << pszWhere << " blue of " << std::hex << actual;
    }

    std::vector<IDirect3DBaseTexture9*> m_Textures;
    std::vector<std::unique_ptr<Map>> m_Maps;
};

// Two objects of one effect class share a picture: the left half at full opacity on channel 0, the
// right half at 64 on channel 1. Either value leaking from one object to the other would show.
TEST_F(ControlEffectDrawTest, ParticlesDrawTheirTextureAtTheirOwnOpacity)
{
    DiffuseAlphaMap* pOpaque = MakeMap<DiffuseAlphaMap>(kDiffuseTexel);
    DiffuseAlphaMap* pFaint = MakeMap<DiffuseAlphaMap>(kDiffuseTexel, 1);
    pFaint->SetOpacity(64);
    CDiffuseEffect opaque(m_pDevice.get(), pOpaque), faint(m_pDevice.get(), pFaint);

    BeginPicture();
    // Blended over black as the particles are: the colour times the alpha.
    m_pManager->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    m_pManager->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    m_pManager->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    DrawQuad(opaque, -1.0f, 0.0f);
    DrawQuad(faint, 0.0f, 1.0f);
    const std::vector<D3DCOLOR> pixels = EndPicture();
    ASSERT_EQ(pixels.size(), kSize * kSize);
    // 200, 100 * 128 / 255 and 50, so about (200, 50, 50).
    const Colour lit = Mul(FromD3D(kDiffuseTexel), FromD3D(kVertexColour));
    ExpectColour(pixels[kSize * 32 + 16], lit, "opaque");
    // Over black only the source part of the blend remains: 64/255 of lit, about (50, 13, 13).
    ExpectColour(pixels[kSize * 32 + 48], Scale(lit, 64 / 255.0f), "faint");
}

TEST_F(ControlEffectDrawTest, EachEffectCombinesItsTexturesAsItsStagesSay)
{
    const Colour diffuse = FromD3D(kDiffuseTexel), vertex = FromD3D(kVertexColour), light = FromD3D(kLightTexel),
                 cube = FromD3D(kCubeTexel), sphere = FromD3D(kSphereTexel), projection = FromD3D(kProjectionTexel);
    const Colour lit = Mul(diffuse, vertex);
    const float alpha = 128 / 255.0f;

    DiffuseMap* pDiffuse = MakeMap<DiffuseMap>(kDiffuseTexel);
    LightMap* pLight = MakeMap<LightMap>(kLightTexel, 1);
    AlphaMap* pAlpha = MakeMap<AlphaMap>(kAlphaTexel, 1);
    ProjectionMap* pProjection = MakeMap<ProjectionMap>(kProjectionTexel);
    // This map has a cube as well as a flat texture, in different colours, so sampling the wrong
    // one changes the picture.
    EnvironmentMap* pCubed = MakeMap<EnvironmentMap>(kSphereTexel);
    pCubed->SetCubeTexture(MakeCube(kCubeTexel));
    EnvironmentMap* pSphere = MakeMap<EnvironmentMap>(kSphereTexel);
    AlphaMap* pEnvironmentAlpha = MakeMap<AlphaMap>(kAlphaTexel);

    // The effect is built by a function so that it comes to life in its own turn of the loop,
    // under the case's trace, and goes away before the next one.
    struct Case
    {
        const char* name;
        std::function<CControlEffect*()> make;
        Colour expected;
    };
    // DiffuseAlpha expects plain lit, since the alpha map's 128 must not darken the colour.
    // Clamping between steps matters where two doublings follow each other: in
    // DiffuseLightProjection, projection times lit doubled gives a red of 276, cut to 255, and the
    // light then makes it 128 instead of 139.
    const Case kCases[] = {
        {"DiffuseAlpha", [&] { return new CDiffuseAlphaEffect(m_pDevice.get(), pDiffuse, pAlpha); }, lit},
        {"DiffuseLight", [&] { return new CDiffuseLightEffect(m_pDevice.get(), pDiffuse, pLight); },
         Mul(light, lit, 2.0f)},
        {"DiffuseCube", [&] { return new CDiffuseEnvironmentEffect(m_pDevice.get(), pDiffuse, pCubed); },
         Mul(cube, lit, 2.0f)},
        {"DiffuseSphere", [&] { return new CDiffuseEnvironmentEffect(m_pDevice.get(), pDiffuse, pSphere); },
         Mul(sphere, lit, 2.0f)},
        {"Environment", [&] { return new CEnvironmentEffect(m_pDevice.get(), pCubed); }, cube},
        {"DiffuseProjection", [&] { return new CDiffuseProjectionEffect(m_pDevice.get(), pDiffuse, pProjection); },
         Mul(projection, lit, 2.0f)},
        {"AlphaProjection", [&] { return new CAlphaProjectionEffect(m_pDevice.get(), pAlpha, pProjection); },
         Lerp(projection, Colour{kHalfGrey, kHalfGrey, kHalfGrey}, alpha)},
        {"Projection", [&] { return new CProjectionEffect(m_pDevice.get(), pProjection); }, projection},
        {"DiffuseLightProjection",
         [&] { return new CDiffuseLightProjectionEffect(m_pDevice.get(), pDiffuse, pLight, pProjection); },
         Mul(light, Mul(projection, lit, 2.0f), 2.0f)},
        // Second passes blend source times destination twice over the first.
        {"DiffuseLightEnvironment",
         [&] { return new CDiffuseLightEnvironmentEffect(m_pDevice.get(), pDiffuse, pLight, pCubed); },
         Mul(light, Mul(cube, lit, 2.0f), 2.0f)},
        {"DiffuseProjectionEnvironmentAlpha",
         [&] {
             // The first pass leaves projection times lit doubled, with red clamped to 255. The
             // second mixes cube and grey to a red of about 113, and the doubling blend makes that
             // about 227.
             return new CDiffuseProjectionEnvironmentAlphaEffect(m_pDevice.get(), pDiffuse, pProjection, pCubed,
                                                                 pEnvironmentAlpha);
         },
         Mul(Lerp(cube, Colour{kHalfGrey, kHalfGrey, kHalfGrey}, alpha), Mul(projection, lit, 2.0f), 2.0f)},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CControlEffect> pEffect(c.make());
        // Clears the target each time, so no case is judged on what the previous effect drew.
        BeginPicture();
        DrawQuad(*pEffect);
        const std::vector<D3DCOLOR> pixels = EndPicture();
        ASSERT_EQ(pixels.size(), kSize * kSize);
        ExpectColour(pixels[kSize * 20 + 40], c.expected, c.name);
    }

    // The sphere map of an environment without a cube comes from the stage's
    // texture transform.
    CDiffuseEnvironmentEffect sphereEffect(m_pDevice.get(), pDiffuse, pSphere);
    ASSERT_TRUE(sphereEffect.Apply(m_pDevice.get(), 0));
    D3DXMATRIX transform;
    ASSERT_EQ(Real()->GetTransform(D3DTS_TEXTURE1, &transform), D3D_OK);
    // With row vectors this is u = 0.5x + 0.5 and v = -0.5y + 0.5: the range -1..1 becomes 0..1
    // and v is turned to run downwards. A normal with y = 1 gets v = 0, the top of the texture.
    EXPECT_EQ(transform, D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1));
}

// An effect picks its technique while it is constructed, which means trying techniques on the
// device. The test puts its own values there first and expects to find them again afterwards.
TEST_F(ControlEffectDrawTest, ChoosingATechniqueLeavesTheDeviceAsItWas)
{
    IDirect3DTexture9* pFirst = MakeTexture(0xFF112233);
    IDirect3DTexture9* pSecond = MakeTexture(0xFF445566);
    m_pManager->SetTexture(0, pFirst);
    m_pManager->SetTexture(1, pSecond);
    // These values differ from those the effect's first technique brings, which modulates in stage
    // 0 and binds nothing to stage 1, so a state left behind cannot pass for a restored one.
    m_pManager->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    m_pManager->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    m_pManager->SetRenderState(D3DRS_TEXTUREFACTOR, 0x12345678);
    // The values have to be on the device itself before the effect is built, not just in the
    // cache.
    m_pManager->CommitStates();
    const int nLevel = m_pManager->GetLevel();

    DiffuseMap* pMap = MakeMap<DiffuseMap>(kDiffuseTexel);
    CDiffuseEffect effect(m_pDevice.get(), pMap);
    // Shows that a technique was really taken; without one the checks below would say little.
    ASSERT_EQ(effect.GetPassCount(), 1);
    // On the device once the next draw sends what the cache put back.
    m_pManager->CommitStates();

    IDirect3DBaseTexture9* pBound = nullptr;
    ASSERT_EQ(Real()->GetTexture(0, &pBound), D3D_OK);
    EXPECT_EQ(pBound, pFirst);
    // GetTexture adds a reference to what it returns, and that one has to be given back here.
    if (pBound)
        pBound->Release();
    ASSERT_EQ(Real()->GetTexture(1, &pBound), D3D_OK);
    EXPECT_EQ(pBound, pSecond);
    if (pBound)
        pBound->Release();
    DWORD value = 0;
    Real()->GetTextureStageState(0, D3DTSS_COLOROP, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTOP_SELECTARG2));
    Real()->GetSamplerState(0, D3DSAMP_ADDRESSU, &value);
    EXPECT_EQ(value, static_cast<DWORD>(D3DTADDRESS_CLAMP));
    Real()->GetRenderState(D3DRS_TEXTUREFACTOR, &value);
    EXPECT_EQ(value, 0x12345678u);
    // The choice must undo as many pushes as it makes.
    EXPECT_EQ(m_pManager->GetLevel(), nLevel);
    // Unbinds both textures and commits, so that the device lets go of them before TearDown
    // releases the fixture's references.
    m_pManager->SetTexture(0, nullptr);
    m_pManager->SetTexture(1, nullptr);
    m_pManager->CommitStates();
}
} // namespace
