/*
 * Turns the live particles of the inherited simulation into coloured quads and draws them in one
 * indexed call. SetMaxParticles has to size the vertex array before anything shows; each render
 * method then picks a look, and Draw rebuilds the vertices from the particle list. Capacity and
 * indices are the base class's, while the vertex array is the smoke's own.
 */
#include "Smoke.h"

#include "Engine/DeviceStateManager.h"

#include <algorithm>

namespace
{
const SmokeVertex kZeroSmokeVertex = {D3DXVECTOR3(0, 0, 0), 0, 0, 0.0f, 0.0f};
}

Smoke::Smoke(IDirect3DDevice9* pDevice, float particlesPerSecond, const D3DXMATRIX& emitter,
             const D3DXMATRIX& startVelocity, const D3DXMATRIX& gravity, float liveTime, float birthTime,
             float hideTime)
    : ParticleSystem(pDevice, "Smoke.dds", particlesPerSecond, emitter, startVelocity, gravity, liveTime, birthTime,
                     hideTime)
{
}

void Smoke::SetMaxParticles(unsigned count)
{
    // The emptiness of the smoke's own array is passed, because a capacity already taken by the
    // base says nothing about these vertices. A capacity of 25 gives 100 vertices.
    if (GrowCapacity(count, m_SmokeVertices.empty()))
        m_SmokeVertices.resize(static_cast<size_t>(m_MaxParticles) * 4, kZeroSmokeVertex);
}

BYTE Smoke::ColorByte(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    // The range checks above keep the cast within a byte; 0.5 gives 127.5 + 0.5, so 128.
    return static_cast<BYTE>(value * 255.0f + 0.5f);
}

void Smoke::Render()
{
    Draw(Look::Additive);
}

void Smoke::RenderModulate2x()
{
    Draw(Look::Modulate2x);
}

void Smoke::RenderModulate()
{
    Draw(Look::Modulate);
}

void Smoke::Draw(Look look)
{
    // The world and view go through the state cache like every other draw,
    // so that the cache never holds a world transform the device lacks.
    D3DXVECTOR3 right, up;
    if (!GetBillboardAxes(&right, &up) || m_Particles.empty())
        return;

    // Particles beyond the vertex array are left out: 30 particles with 100 vertices draw 25.
    // Before the first SetMaxParticles this is 0 and nothing is drawn.
    const size_t count = std::min(m_Particles.size(), m_SmokeVertices.size() / 4);
    size_t q = 0;
    for (auto it = m_Particles.begin(); q < count; ++it, ++q)
    {
        const Particle& p = *it;
        D3DXVECTOR3 r, u;
        TurnHalfAxes(p, right, up, &r, &u);
        float alpha = 1.0f;
        // The particle's own birth time is the divisor, so it must be above zero; age 0.5 of 2
        // gives a quarter of the size.
        if (m_BirthTime > 0.0f && p.m_fAge < m_BirthTime && p.m_fBirthTime > 0.0f)
        {
            const float grow = p.m_fAge / p.m_fBirthTime;
            r *= grow;
            u *= grow;
            if (look == Look::Modulate)
                alpha = grow;
        }
        const float remaining = p.m_fLifetime - p.m_fAge;
        // Fading out replaces the fade-in alpha instead of multiplying it. With 0.5 seconds left
        // of a hide time of 2, alpha is 0.25.
        if (m_bReduceInTime && p.m_fHideTime > remaining)
            alpha = p.m_fHideTime > 0.0f ? std::max(0.0f, remaining / p.m_fHideTime) : 0.0f;
        m_Color[3] = alpha;
        const D3DCOLOR colour = D3DCOLOR_ARGB(ColorByte(m_Color[3]), ColorByte(m_Color[0]), ColorByte(m_Color[1]),
                                              ColorByte(m_Color[2]));
        D3DXVECTOR3 centre = p.m_Position;
        if (look == Look::Additive && m_bPerlinNoise)
            centre += p.m_PerlinOffset;
        SmokeVertex* v = &m_SmokeVertices[q * 4];
        // The half-diagonals reach the corners directly. Corners 1 and 2 form the edge both
        // triangles share, so this order must match the index pattern.
        v[0] = {centre - r, colour, 0, 0.0f, 0.0f};
        v[1] = {centre + u, colour, 0, 0.0f, 1.0f};
        v[2] = {centre - u, colour, 0, 1.0f, 0.0f};
        v[3] = {centre + r, colour, 0, 1.0f, 1.0f};
    }
    if (count == 0 || !ApplyEffect())
        return;

    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();
    switch (look)
    {
    case Look::Additive:
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
        pCache->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
        pCache->SetPixelShader(nullptr);
        break;
    case Look::Modulate2x:
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        // The doubled product saturates at 1: texture 0.4 x vertex 0.75 gives 0.6.
        pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE2X);
        pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
    case Look::Modulate:
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
        pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
        break;
    }
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The quads are not sorted by depth, so writing depth would let a nearer one cut out those
    // drawn after it.
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // With lighting on, the material would otherwise supply the colour and alpha, and the fades
    // held in the vertices would be lost.
    pCache->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    pCache->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    pCache->SetRenderState(D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    pCache->SetFVF(VertexFormat);
    pCache->SetVertexShader(nullptr);
    const UINT n = static_cast<UINT>(count);
    pCache->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4 * n, 2 * n, m_Indices.data(), D3DFMT_INDEX16,
                                         m_SmokeVertices.data(), sizeof(SmokeVertex));
    pCache->PopStates();
}
