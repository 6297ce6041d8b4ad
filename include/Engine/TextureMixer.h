// Mixes two textures into a render-target texture on the graphics card every
// frame, each source with its own tiling and endlessly scrolling (and
// optionally turning) coordinates, by one of five fixed-function techniques:
//   1 first x second, alpha from the mixer's alpha (the automatic choice);
//   2 the second blended over the first at the mixer's alpha, in two passes
//     (automatic when 1 is refused);
//   3 the second over the first by the first's own alpha;
//   4 first x second x 2 (the lava glow);
//   5 as 2 with the blend the other way round.
// Without a second texture every technique draws the first alone.
//
// The mixer owns none of the textures. Render and DrawDebug draw, so they are
// called between the device's BeginScene and EndScene.
#pragma once

#include "Engine/Timer.h"

#include <d3d9.h>

#include <vector>

// A pre-transformed vertex of the mixing quad (40 bytes).
struct TextureMixerVertex
{
    float x, y, z, rhw;
    D3DCOLOR diffuse;
    D3DCOLOR specular;
    float tu1, tv1;
    float tu2, tv2;
};
static_assert(sizeof(TextureMixerVertex) == 40, "the mixer draws with a 40-byte stride");

class TextureMixer
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

    // How the technique is chosen.
    enum Mode
    {
        Automatic = 0,
        Modulate2X = 1,
        InverseBlend = 2,
    };

    // Without a target the mixer has no quad until SetTargetTexture.
    TextureMixer(IDirect3DTexture9* pFirst, IDirect3DTexture9* pSecond, IDirect3DTexture9* pTarget,
                 float firstTiling, float secondTiling);
    TextureMixer(const TextureMixer&) = delete;
    TextureMixer& operator=(const TextureMixer&) = delete;

    // Chooses the technique when asked to (validating it on the device),
    // moves the coordinates on by the frame time and draws into the target;
    // the device's render target, depth buffer, viewport and states are as
    // they were afterwards. E_FAIL without a quad, while the technique asked
    // for is refused (logged once, tried again at the next render), or when
    // the target cannot be drawn into.
    HRESULT Render(IDirect3DDevice9* pDevice);

    // A target of another size (or the first one) restarts the coordinates.
    void SetTargetTexture(IDirect3DTexture9* pTarget);
    IDirect3DTexture9* GetTargetTexture() const { return m_pTarget; }

    // The target at twice its size at the top of the current render target,
    // from x 600.
    void DrawDebug(IDirect3DDevice9* pDevice);

    // Restart one source's coordinates, shifted by (u, v).
    void SetFirstTextureOffset(float u, float v);
    void SetSecondTextureOffset(float u, float v);

    // Texture units per second.
    void SetScrollSpeeds(float tu1, float tv1, float tu2, float tv2);
    // Radians per second about a centre in texture units; a first speed of 0
    // turns neither.
    void SetRotation(float firstSpeed, float firstCentreU, float firstCentreV, float secondSpeed,
                     float secondCentreU, float secondCentreV);
    // The alpha techniques 1, 2 and 5 take from the texture factor.
    void SetAlpha(BYTE alpha) { m_Alpha = alpha; }
    // Each asks for the technique to be chosen again at the next render.
    void SetModulate2XMode() { SetMode(Modulate2X); }
    void SetMode(Mode mode);
    void SetBlendByAlpha(bool bBlend);
    void ChooseTechniqueAgain();

    // 0 until a technique was chosen.
    int GetTechnique() const { return m_nTechnique; }
    const std::vector<TextureMixerVertex>& GetVertices() const { return m_Vertices; }

private:
    void BuildQuad();
    void ResetCoordinates(bool bFirst);
    bool ChooseTechnique();
    bool Validate(int nTechnique);
    void ReportRefusal(int nTechnique, HRESULT hr);
    void Scroll(float dt);
    void Turn(float dt);
    void DrawTechnique();
    void DrawQuad();
    // Stage and sampler set-ups of the techniques.
    void SetFirstStage(DWORD alphaOp, DWORD alphaArg);
    void SetSecondStage(DWORD colourOp, DWORD colourArg1, DWORD colourArg2);
    void SetSecondPass(DWORD srcBlend, DWORD destBlend);
    void SetWrap();

    CLocalTimer m_Clock;
    IDirect3DTexture9* m_pFirst;
    IDirect3DTexture9* m_pSecond;
    IDirect3DTexture9* m_pTarget;
    D3DVIEWPORT9 m_Viewport;
    std::vector<TextureMixerVertex> m_Vertices;
    std::vector<WORD> m_Indices;
    float m_ScrollSpeeds[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float m_fFirstTurnSpeed = 0.0f;
    float m_fSecondTurnSpeed = 0.0f;
    float m_FirstCentre[2] = {0.0f, 0.0f};
    float m_SecondCentre[2] = {0.0f, 0.0f};
    float m_fFirstTiling;
    float m_fSecondTiling;
    BYTE m_Alpha = 128;
    bool m_bBlendByAlpha = false;
    bool m_bChoose = true;
    int m_nTechnique = 0;
    Mode m_Mode = Automatic;
    // Bit n: the refusal of technique n was logged since the last choice, so
    // a device that keeps refusing does not fill the log frame by frame.
    unsigned m_LoggedRefusals = 0;
};
