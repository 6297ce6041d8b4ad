/*
 * Mixes two textures into a target texture by drawing a quad with fixed-function texture stages,
 * while the quad's coordinates scroll and turn with time. SetMode and SetBlendByAlpha ask for a
 * new choice of technique, which the next Render makes by trying set-ups on the device. Render
 * then moves the coordinates, switches the device to the target, draws in one or two passes and
 * puts the old surfaces and viewport back. The target's size shapes the quad, so a target must be
 * set before Render can succeed. Stage and render states go through the shared state manager,
 * between a push and a pop.
 */
#include "Engine/TextureMixer.h"

#include "Engine/ComRef.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"

#include <d3dx9.h>
#include <dxerr9.h>

namespace
{
// The coordinates are kept within a few units of the origin: past this the
// whole set moves back by a whole number of repeats, which the wrapping
// addressing does not show.
const float kScrollLimit = 5.0f;
// Left edge, in pixels, of the picture that DrawDebug puts on the screen.
const float kDebugLeft = 600.0f;

// The order matches m_ScrollSpeeds: even entries run across, odd ones run down. Scroll relies on
// this to pick the far corner.
float TextureMixerVertex::*const kCoordinates[4] = {&TextureMixerVertex::tu1, &TextureMixerVertex::tv1,
                                                     &TextureMixerVertex::tu2, &TextureMixerVertex::tv2};

// Render-target problems are logged as failed checks of this file.
void LogCheck(unsigned nLine)
{
    LogFailedCheck("Graphics/TextureMixer", nLine);
}

CDeviceStateManager* Cache()
{
    return CDeviceStateManager::GetInstance();
}

void StageOff(DWORD stage)
{
    // Disabling the colour operation of a stage also ends the cascade, so the stages after it have
    // no effect.
    Cache()->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
    Cache()->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// One stage taking its colour and alpha each from one argument.
void StageSelect(DWORD stage, DWORD coordinates, DWORD colourArg, DWORD alphaArg)
{
    CDeviceStateManager* pCache = Cache();
    pCache->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, coordinates);
    pCache->SetTextureStageState(stage, D3DTSS_COLORARG1, colourArg);
    pCache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(stage, D3DTSS_ALPHAARG1, alphaArg);
    pCache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Turns off any texture matrix left on this stage by other drawing, which would otherwise move
    // the coordinates again.
    pCache->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

TextureMixerVertex QuadVertex(float x, float y, float u1, float v1, float u2, float v2, D3DCOLOR specular)
{
    // Positions are given in pixels with z 0, and the diffuse colour is opaque white.
    return TextureMixerVertex{x, y, 0.0f, 1.0f, 0xFFFFFFFF, specular, u1, v1, u2, v2};
}
} // namespace

TextureMixer::TextureMixer(IDirect3DTexture9* pFirst, IDirect3DTexture9* pSecond, IDirect3DTexture9* pTarget,
                           float firstTiling, float secondTiling)
    : m_Clock(1.0f, 0.0, GetGlobalTimer()), m_pFirst(pFirst), m_pSecond(pSecond), m_pTarget(nullptr),
      m_Viewport{0, 0, 0, 0, 0.0f, 1.0f}, m_Indices{0, 1, 2, 2, 3, 0}, m_fFirstTiling(firstTiling),
      m_fSecondTiling(secondTiling)
{
    // This runs in the body because BuildQuad reads the tilings, which must have been initialised
    // by then.
    if (pTarget)
        SetTargetTexture(pTarget);
}

void TextureMixer::SetTargetTexture(IDirect3DTexture9* pTarget)
{
    m_pTarget = pTarget;
    if (!pTarget)
        return;
    D3DSURFACE_DESC desc = {};
    if (FAILED(pTarget->GetLevelDesc(0, &desc)))
    {
        LogCheck(__LINE__);
        return;
    }
    // A target of the same size keeps the present quad, and with it the scroll and turn reached so
    // far. A new size builds the quad again from its starting coordinates.
    if (m_Vertices.empty() || desc.Width != m_Viewport.Width || desc.Height != m_Viewport.Height)
    {
        m_Viewport.Width = desc.Width;
        m_Viewport.Height = desc.Height;
        BuildQuad();
    }
}

void TextureMixer::BuildQuad()
{
    const float w = static_cast<float>(m_Viewport.Width);
    const float h = static_cast<float>(m_Viewport.Height);
    const float t1 = m_fFirstTiling, t2 = m_fSecondTiling;
    // The corners go clockwise from the top left, which m_Indices, Scroll and ResetCoordinates all
    // count on. With a 256 by 256 target and tilings of 2 and 3, vertex 2 lies at (256, 256) with
    // coordinates (2, 2) and (3, 3).
    m_Vertices = {QuadVertex(0, 0, 0, 0, 0, 0, 0), QuadVertex(w, 0, t1, 0, t2, 0, 0),
                  QuadVertex(w, h, t1, t1, t2, t2, 0), QuadVertex(0, h, 0, t1, 0, t2, 0)};
}

void TextureMixer::ResetCoordinates(bool bFirst)
{
    // Before a target has been set there are no vertices, so an offset given that early has no
    // effect and is not kept for later.
    if (m_Vertices.size() != 4)
        return;
    const float t = bFirst ? m_fFirstTiling : m_fSecondTiling;
    // The same corner order and values as in BuildQuad; the two must be changed together.
    const float starts[4][2] = {{0, 0}, {t, 0}, {t, t}, {0, t}};
    for (int i = 0; i < 4; ++i)
    {
        TextureMixerVertex& v = m_Vertices[i];
        (bFirst ? v.tu1 : v.tu2) = starts[i][0];
        (bFirst ? v.tv1 : v.tv2) = starts[i][1];
    }
}

void TextureMixer::SetFirstTextureOffset(float u, float v)
{
    // Starting again from the untouched corners makes the offset absolute: two calls with 0.25
    // leave 0.25, not 0.5. It also discards any scroll or turn reached by this texture.
    ResetCoordinates(true);
    for (TextureMixerVertex& vertex : m_Vertices)
    {
        vertex.tu1 += u;
        vertex.tv1 += v;
    }
}

void TextureMixer::SetSecondTextureOffset(float u, float v)
{
    ResetCoordinates(false);
    for (TextureMixerVertex& vertex : m_Vertices)
    {
        vertex.tu2 += u;
        vertex.tv2 += v;
    }
}

void TextureMixer::SetScrollSpeeds(float tu1, float tv1, float tu2, float tv2)
{
    // Speeds are in texture repeats per unit of the clock's time, since Scroll multiplies them by
    // the clock's delta.
    m_ScrollSpeeds[0] = tu1;
    m_ScrollSpeeds[1] = tv1;
    m_ScrollSpeeds[2] = tu2;
    m_ScrollSpeeds[3] = tv2;
}

void TextureMixer::SetRotation(float firstSpeed, float firstCentreU, float firstCentreV, float secondSpeed,
                               float secondCentreU, float secondCentreV)
{
    // Speeds are angles in radians per unit of the clock's time; the centres are in texture
    // coordinates, so 0.5, 0.5 is the middle of one repeat.
    m_fFirstTurnSpeed = firstSpeed;
    m_FirstCentre[0] = firstCentreU;
    m_FirstCentre[1] = firstCentreV;
    m_fSecondTurnSpeed = secondSpeed;
    m_SecondCentre[0] = secondCentreU;
    m_SecondCentre[1] = secondCentreV;
}

void TextureMixer::SetMode(Mode mode)
{
    m_Mode = mode;
    ChooseTechniqueAgain();
}

void TextureMixer::SetBlendByAlpha(bool bBlend)
{
    m_bBlendByAlpha = bBlend;
    ChooseTechniqueAgain();
}

void TextureMixer::ChooseTechniqueAgain()
{
    // The trial itself waits for the next Render, so several settings can change at the cost of
    // one choice.
    m_bChoose = true;
    // Forgetting the earlier refusals lets the new settings log their own.
    m_LoggedRefusals = 0;
}

void TextureMixer::ReportRefusal(int nTechnique, HRESULT hr)
{
    // Each technique has one bit, so technique 3 uses 0x8. Render retries a failed choice on each
    // call, and without this mask the log would fill with the same message.
    const unsigned bit = 1u << nTechnique;
    if (m_LoggedRefusals & bit)
        return;
    m_LoggedRefusals |= bit;
    // Technique 0 stands for the first of technique 2's two trials.
    if (nTechnique == 0)
        LogPrintf(&g_Log, "TextureMixer: this device doesn't support mix two textures in two stages\n");
    else
        LogPrintf(&g_Log, "TextureMixer: ValidateDevice on tech %d failed(Error: %s)\n", nTechnique,
                  DXGetErrorString9A(hr));
}

bool TextureMixer::Validate(int nTechnique)
{
    // With a single texture there is nothing to mix, so the technique is accepted without asking
    // the device.
    if (!m_pSecond)
        return true;
    CDeviceStateManager* pCache = Cache();
    // The trials below overwrite stage, blend and texture settings; the matching PopStates comes
    // before either result is returned, so new cases must break rather than return.
    pCache->PushStates();
    DWORD nPasses = 0;
    HRESULT hr = S_OK;
    switch (nTechnique)
    {
    case 1:
        StageSelect(0, 0, D3DTA_TEXTURE, D3DTA_TFACTOR);
        pCache->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        Cache()->SetTexture(0, m_pFirst);
        Cache()->SetTexture(1, m_pFirst);
        hr = Cache()->ValidateDevice(&nPasses);
        break;
    case 2:
        StageOff(1);
        StageSelect(0, 0, D3DTA_TEXTURE, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        Cache()->SetTexture(0, m_pFirst);
        hr = Cache()->ValidateDevice(&nPasses);
        if (FAILED(hr))
        {
            // Changes only the local number, so that ReportRefusal writes the message kept for
            // this trial.
            nTechnique = 0;
            break;
        }
        Cache()->SetTexture(1, m_pSecond);
        hr = Cache()->ValidateDevice(&nPasses);
        break;
    case 3:
    case 4:
        StageSelect(0, 0, D3DTA_TEXTURE, D3DTA_TEXTURE);
        // Called with the same operations as in DrawTechnique, so a change to one place needs the
        // other to follow.
        SetSecondStage(nTechnique == 3 ? D3DTOP_BLENDCURRENTALPHA : D3DTOP_MODULATE2X, D3DTA_TEXTURE,
                       D3DTA_CURRENT);
        Cache()->SetTexture(0, m_pFirst);
        hr = Cache()->ValidateDevice(&nPasses);
        break;
    case 5:
        SetFirstStage(D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        hr = Cache()->ValidateDevice(&nPasses);
        if (SUCCEEDED(hr))
        {
            // Both passes have to be accepted, so the second is set up and tried only after the
            // first has passed.
            SetSecondPass(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
            hr = Cache()->ValidateDevice(&nPasses);
        }
        break;
    default:
        hr = E_FAIL;
        break;
    }
    pCache->PopStates();
    if (FAILED(hr))
    {
        ReportRefusal(nTechnique, hr);
        return false;
    }
    return true;
}

bool TextureMixer::ChooseTechnique()
{
    int nTechnique = 0;
    // InverseBlend and Modulate2X each have one technique and take precedence over
    // m_bBlendByAlpha. Only the plain mode has a fallback, from technique 1 to technique 2.
    if (m_Mode == InverseBlend)
        nTechnique = Validate(5) ? 5 : 0;
    else if (m_Mode == Modulate2X)
        nTechnique = Validate(4) ? 4 : 0;
    else if (m_bBlendByAlpha)
        nTechnique = Validate(3) ? 3 : 0;
    else if (Validate(1))
        nTechnique = 1;
    else if (Validate(2))
        nTechnique = 2;
    // m_bChoose stays set after a failure, so the next Render tries again and does not draw with
    // an older technique.
    if (!nTechnique)
        return false;
    m_nTechnique = nTechnique;
    m_bChoose = false;
    m_LoggedRefusals = 0;
    return true;
}

void TextureMixer::Scroll(float dt)
{
    for (int c = 0; c < 4; ++c)
    {
        float TextureMixerVertex::*coordinate = kCoordinates[c];
        // The far corner along this coordinate: vertex 1 across, vertex 3 down.
        const float farEnd = m_Vertices[c % 2 == 0 ? 1 : 3].*coordinate;
        // Vertex 0 is the near corner for both directions.
        const float nearEnd = m_Vertices[0].*coordinate;
        // At a far end of 5.2 the shift is -5 and the whole set lands at 0.2 plus the step. All
        // four corners get the same shift, so the tiling across the quad is kept.
        const float shift = (farEnd > kScrollLimit ? -kScrollLimit : 0.0f) + (nearEnd < -kScrollLimit ? kScrollLimit : 0.0f);
        const float step = m_ScrollSpeeds[c] * dt + shift;
        for (TextureMixerVertex& v : m_Vertices)
            v.*coordinate += step;
    }
}

void TextureMixer::Turn(float dt)
{
    // The first speed decides for both textures: at zero or below, the second one does not turn
    // either.
    if (m_fFirstTurnSpeed <= 0.0f)
        return;
    D3DXMATRIX first, second;
    D3DXMatrixRotationZ(&first, m_fFirstTurnSpeed * dt);
    D3DXMatrixRotationZ(&second, m_fSecondTurnSpeed * dt);
    for (TextureMixerVertex& v : m_Vertices)
    {
        D3DXVECTOR4 turned;
        // The rotation works about the origin, so the centre is subtracted first and added back
        // after. A quarter turn about (0.5, 0.5) takes (1, 0.5) to (0.5, 0), then (0, 0.5), and
        // finally (0.5, 1).
        const D3DXVECTOR2 a(v.tu1 - m_FirstCentre[0], v.tv1 - m_FirstCentre[1]);
        D3DXVec2Transform(&turned, &a, &first);
        v.tu1 = turned.x + m_FirstCentre[0];
        v.tv1 = turned.y + m_FirstCentre[1];
        if (!m_pSecond)
            continue;
        const D3DXVECTOR2 b(v.tu2 - m_SecondCentre[0], v.tv2 - m_SecondCentre[1]);
        D3DXVec2Transform(&turned, &b, &second);
        v.tu2 = turned.x + m_SecondCentre[0];
        v.tv2 = turned.y + m_SecondCentre[1];
    }
}

HRESULT TextureMixer::Render(IDirect3DDevice9* pDevice)
{
    // Scroll and Turn index the four corners directly, so an empty quad has to be caught here.
    if (m_Vertices.empty())
        return E_FAIL;
    if (m_bChoose && !ChooseTechnique())
        return E_FAIL;
    if (!m_nTechnique)
        return E_FAIL;

    // The coordinates advance by the time passed rather than per call, so the speed of movement
    // does not depend on the frame rate.
    const float dt = static_cast<float>(m_Clock.GetDelta());
    Scroll(dt);
    Turn(dt);

    if (!m_pTarget)
    {
        LogCheck(__LINE__);
        return E_FAIL;
    }
    D3DVIEWPORT9 oldViewport;
    IDirect3DSurface9* pRaw = nullptr;
    // GetRenderTarget adds a reference to the surface, which must be given back on every way out
    // from here.
    if (FAILED(pDevice->GetViewport(&oldViewport)) || FAILED(pDevice->GetRenderTarget(0, &pRaw)))
    {
        LogCheck(__LINE__);
        return E_FAIL;
    }
    const CComRef<IDirect3DSurface9> oldTarget = CComRef<IDirect3DSurface9>::Adopt(pRaw);
    // A device may have no depth buffer: that is nothing to restore.
    pRaw = nullptr;
    if (FAILED(pDevice->GetDepthStencilSurface(&pRaw)))
        pRaw = nullptr;
    const CComRef<IDirect3DSurface9> oldDepth = CComRef<IDirect3DSurface9>::Adopt(pRaw);
    pRaw = nullptr;
    if (FAILED(m_pTarget->GetSurfaceLevel(0, &pRaw)))
    {
        LogCheck(__LINE__);
        return E_FAIL;
    }
    const CComRef<IDirect3DSurface9> target = CComRef<IDirect3DSurface9>::Adopt(pRaw);
    // Nothing on the device has changed if this fails, so there is nothing to restore.
    if (FAILED(pDevice->SetRenderTarget(0, target.Get())))
    {
        LogCheck(__LINE__);
        return E_FAIL;
    }
    // The viewport must come after the render target, because Direct3D 9 resets it to the full
    // surface whenever target 0 changes. The depth buffer is taken off because it could be smaller
    // than the target, which Direct3D 9 does not allow.
    if (FAILED(pDevice->SetDepthStencilSurface(nullptr)) || FAILED(pDevice->SetViewport(&m_Viewport)))
    {
        LogCheck(__LINE__);
        pDevice->SetRenderTarget(0, oldTarget.Get());
        pDevice->SetDepthStencilSurface(oldDepth.Get());
        pDevice->SetViewport(&oldViewport);
        return E_FAIL;
    }

    CDeviceStateManager* pCache = Cache();
    // Pushed only after the last early return, so each push meets its pop at the end.
    pCache->PushStates();
    pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pCache->SetRenderState(D3DRS_ZENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pCache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // The first pass must overwrite the target; SetSecondPass turns blending on when a second one
    // is drawn.
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Cache()->SetFVF(VertexFormat);
    Cache()->SetVertexShader(nullptr);
    Cache()->SetPixelShader(nullptr);
    DrawTechnique();

    HRESULT hr = S_OK;
    // The target goes back first and the viewport last, for the same reason as above. A failure
    // here is remembered rather than returned at once, so that the remaining steps and PopStates
    // still run.
    if (FAILED(pDevice->SetRenderTarget(0, oldTarget.Get())))
    {
        LogCheck(__LINE__);
        hr = E_FAIL;
    }
    if (FAILED(pDevice->SetDepthStencilSurface(oldDepth.Get())) || FAILED(pDevice->SetViewport(&oldViewport)))
    {
        LogCheck(__LINE__);
        hr = E_FAIL;
    }
    pCache->PopStates();
    return hr;
}

void TextureMixer::SetWrap()
{
    for (DWORD sampler = 0; sampler < 2; ++sampler)
    {
        // Wrapping is what makes coordinates outside 0 to 1 repeat the texture, and what hides the
        // jump that Scroll makes at its limit.
        Cache()->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        Cache()->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
}

void TextureMixer::SetFirstStage(DWORD alphaOp, DWORD alphaArg)
{
    StageSelect(0, 0, D3DTA_TEXTURE, alphaArg);
    // Replaces the alpha operation that StageSelect has just set, so this line must stay after it.
    Cache()->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    Cache()->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_WRAP);
    // Because stage 1 is turned off here, SetSecondStage has to be called after this method, never
    // before it.
    StageOff(1);
    Cache()->SetTexture(0, m_pFirst);
}

void TextureMixer::SetSecondStage(DWORD colourOp, DWORD colourArg1, DWORD colourArg2)
{
    CDeviceStateManager* pCache = Cache();
    pCache->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    pCache->SetTextureStageState(1, D3DTSS_COLORARG1, colourArg1);
    pCache->SetTextureStageState(1, D3DTSS_COLORARG2, colourArg2);
    pCache->SetTextureStageState(1, D3DTSS_COLOROP, colourOp);
    // The alpha from stage 0 passes through unchanged; the second texture contributes colour only.
    pCache->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    StageOff(2);
    Cache()->SetTexture(1, m_pSecond);
}

void TextureMixer::SetSecondPass(DWORD srcBlend, DWORD destBlend)
{
    CDeviceStateManager* pCache = Cache();
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pCache->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    pCache->SetRenderState(D3DRS_DESTBLEND, destBlend);
    // The second texture is drawn through stage 0 but reads coordinate set 1, so it keeps its own
    // tiling, scroll and turn. Its alpha comes from the texture factor, which then weighs the
    // blend.
    StageSelect(0, 1, D3DTA_TEXTURE, D3DTA_TFACTOR);
    StageOff(1);
    Cache()->SetTexture(0, m_pSecond);
}

void TextureMixer::DrawQuad()
{
    Cache()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, static_cast<UINT>(m_Vertices.size()), 2,
                                    m_Indices.data(), D3DFMT_INDEX16, m_Vertices.data(), sizeof(TextureMixerVertex));
}

void TextureMixer::DrawTechnique()
{
    SetWrap();
    // Only the alpha byte of the factor is filled: an m_Alpha of 0x40 gives 0x40000000.
    Cache()->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(m_Alpha) << 24);
    switch (m_nTechnique)
    {
    case 1:
        SetFirstStage(D3DTOP_SELECTARG1, D3DTA_TFACTOR);
        if (m_pSecond)
            SetSecondStage(D3DTOP_MODULATE, D3DTA_TEXTURE, D3DTA_CURRENT);
        DrawQuad();
        break;
    case 2:
    case 5:
        SetFirstStage(D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        DrawQuad();
        if (m_pSecond)
        {
            // The two techniques use opposite weights. With m_Alpha at 64, about a quarter,
            // technique 2 shows a quarter of the second texture over the first, and technique 5
            // shows three quarters of it.
            if (m_nTechnique == 2)
                SetSecondPass(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
            else
                SetSecondPass(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA);
            DrawQuad();
        }
        break;
    case 3:
    case 4:
        SetFirstStage(D3DTOP_SELECTARG1, D3DTA_TEXTURE);
        // Technique 3 uses the first texture's alpha as the weight of the second, texel by texel.
        // Technique 4 multiplies the colours and doubles the result, so 0.5 with 0.5 stays 0.5 and
        // brighter products are cut off at 1.
        if (m_pSecond)
            SetSecondStage(m_nTechnique == 3 ? D3DTOP_BLENDCURRENTALPHA : D3DTOP_MODULATE2X, D3DTA_TEXTURE,
                           D3DTA_CURRENT);
        DrawQuad();
        break;
    default:
        break;
    }
}

void TextureMixer::DrawDebug(IDirect3DDevice9* pDevice)
{
    if (!m_pTarget || !pDevice)
        return;
    // Shown at twice the target's size, on whatever render target the device has at the time.
    const float w = 2.0f * static_cast<float>(m_Viewport.Width);
    const float h = 2.0f * static_cast<float>(m_Viewport.Height);
    // The corner order must fit m_Indices, which this quad shares. Fog is not switched off here as
    // it is in Render; the 0xFF in the specular alpha is the fog factor for pretransformed
    // vertices and means no fog.
    const TextureMixerVertex quad[4] = {QuadVertex(kDebugLeft, 0, 0, 0, 0, 0, 0xFF000000),
                                        QuadVertex(kDebugLeft + w, 0, 1, 0, 1, 0, 0xFF000000),
                                        QuadVertex(kDebugLeft + w, h, 1, 1, 1, 1, 0xFF000000),
                                        QuadVertex(kDebugLeft, h, 0, 1, 0, 1, 0xFF000000)};
    CDeviceStateManager* pCache = Cache();
    pCache->PushStates();
    pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pCache->SetRenderState(D3DRS_ZENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // One and zero would copy the source unchanged even if blending were on.
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    StageSelect(0, 0, D3DTA_TEXTURE, D3DTA_TEXTURE);
    StageOff(1);
    Cache()->SetTexture(0, m_pTarget);
    Cache()->SetFVF(VertexFormat);
    Cache()->SetVertexShader(nullptr);
    Cache()->SetPixelShader(nullptr);
    Cache()->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 2, m_Indices.data(), D3DFMT_INDEX16, quad,
                                    sizeof(TextureMixerVertex));
    pCache->PopStates();
}
