// Smoke: the particle simulation of the sparks with its own look. Each quad
// carries a vertex colour whose alpha fades the particle in while it is born
// and out over its last hide time, drawn over the scene with alpha blending
// (or additively) instead of the sparks' pure additive light.
#pragma once

#include "ParticleSystem.h"

struct SmokeVertex
{
    D3DXVECTOR3 m_Position;
    D3DCOLOR m_Diffuse;
    D3DCOLOR m_Specular;
    float m_fU, m_fV;
};
static_assert(sizeof(SmokeVertex) == 28, "smoke draws with a 28-byte stride");

class Smoke : public ParticleSystem
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

    // The sparks' constructor with the texture "Smoke.dds". The smoke's own
    // vertices exist from the first SetMaxParticles on, which its owner calls
    // before the first update.
    Smoke(IDirect3DDevice9* pDevice, float particlesPerSecond, const D3DXMATRIX& emitter,
          const D3DXMATRIX& startVelocity, const D3DXMATRIX& gravity, float liveTime, float birthTime,
          float hideTime);

    void SetMaxParticles(unsigned count) override;
    // Additive, alpha from the vertex colour alone, with the Perlin drift.
    void Render() override;
    // Texture alpha x vertex alpha x 2, blended over.
    virtual void RenderModulate2x();
    // Texture alpha x vertex alpha, blended over; also fades in while born.
    // The look the hearth draws.
    virtual void RenderModulate();

    const std::vector<SmokeVertex>& GetSmokeVertices() const { return m_SmokeVertices; }

    // 0..1 to a byte, rounded.
    static BYTE ColorByte(float value);

    // r, g, b, a; a is rewritten per particle while the vertices are built.
    float m_Color[4] = {1.0f, 1.0f, 1.0f, 1.0f};

private:
    enum class Look
    {
        Additive,
        Modulate2x,
        Modulate,
    };
    void Draw(Look look);

    std::vector<SmokeVertex> m_SmokeVertices;
};
