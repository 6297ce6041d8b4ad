/*
 * Emits, moves and draws a cloud of textured, camera-facing quads. Update cuts the elapsed time
 * into short steps; each Step first emits what the rate and the free slots allow, then drops, ages
 * and moves the particles. Render turns the live particles into four vertices each and draws them
 * in one call with an index list written in advance. The capacity m_MaxParticles ties these
 * together: it limits emission and sizes both the vertex and the index array, so the three must
 * change together.
 */
#include "ParticleSystem.h"

#include "Engine/ControlEffect.h"
#include "Engine/DXUtil.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/Noise.h"
#include "Engine/Random.h"
#include "Engine/TexMap.h"
#include "Engine/TexturePixels.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

namespace
{
// Position, velocity and gravity are kept as matrices, but emission reads just the fourth row of
// each.
D3DXVECTOR3 TranslationRow(const D3DXMATRIX& m)
{
    return D3DXVECTOR3(m._41, m._42, m._43);
}

// Not a usable transform: apart from the three values everything is zero, the diagonal included.
// It merely carries a vector for TranslationRow.
D3DXMATRIX TranslationOnly(float x, float y, float z)
{
    return D3DXMATRIX(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, x, y, z, 0);
}

const ParticleVertex kZeroVertex = {D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 0, 0), 0.0f, 0.0f};

bool EndsWithJpg(const char* pszName)
{
    // Looks at the last three characters, in either case, without asking for a dot. The length
    // test keeps the pointer from landing before the start of a short name, and the casts are
    // needed because toupper is undefined for negative char values.
    const size_t length = std::strlen(pszName);
    if (length < 3)
        return false;
    const char* pszEnd = pszName + length - 3;
    return std::toupper(static_cast<unsigned char>(pszEnd[0])) == 'J' &&
           std::toupper(static_cast<unsigned char>(pszEnd[1])) == 'P' &&
           std::toupper(static_cast<unsigned char>(pszEnd[2])) == 'G';
}
} // namespace

ParticleSystem::ParticleSystem(IDirect3DDevice9* pDevice, const char* pszTextureName, float particlesPerSecond,
                               const D3DXMATRIX& emitter, const D3DXMATRIX& startVelocity, const D3DXMATRIX& gravity,
                               float liveTime, float birthTime, float hideTime)
    : m_ParticlesPerSecond(particlesPerSecond), m_EmitterMatrix(emitter), m_StartVelocity(startVelocity),
      m_Gravity(gravity), m_LiveTime(liveTime), m_BirthTime(birthTime), m_HideTime(hideTime), m_pd3dDevice(pDevice)
{
    D3DXMatrixIdentity(&m_World);
    // A texture that fails to load is logged and the object is still built, with an empty map. A
    // JPEG stores no alpha, so for those names alpha is made from brightness.
    m_pTexture = DXUtil::CreateTextureFromStorageEx(pszTextureName, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                                    D3DFMT_A8R8G8B8, nullptr);
    if (!m_pTexture)
        LogPrintf(&g_Log, "ERROR: particle texture %s cannot be loaded\n", pszTextureName);
    else if (EndsWithJpg(pszTextureName))
        SetAlphaFromBrightness(m_pTexture);
    m_pMap = new DiffuseAlphaMap;
    if (m_pTexture)
        m_pMap->AddTexture(m_pTexture);
    m_pEffect = new CDiffuseEffect(pDevice, m_pMap);

    // Room for as many particles as are alive at once at a steady rate: 50 per second living 2
    // seconds need 100, which makes 400 vertices and 600 indices.
    m_MaxParticles = ClampCapacity(CapacityFor(particlesPerSecond, liveTime));
    m_Vertices.assign(static_cast<size_t>(m_MaxParticles) * 4, kZeroVertex);
    WriteIndices(m_MaxParticles);
}

ParticleSystem::~ParticleSystem()
{
    // The effect was built on the map, so it goes first, then the map, then the texture the map
    // was given.
    delete m_pEffect;
    delete m_pMap;
    if (m_pTexture)
        m_pTexture->Release();
}

// Takes a long long so that a large unsigned count arrives as itself instead of turning negative.
// Negative counts become 0.
int ParticleSystem::ClampCapacity(long long count)
{
    if (count < 0)
        return 0;
    if (count > static_cast<long long>(MaxCapacity))
    {
        LogPrintf(&g_Log, "WARNING: %lld particles asked for, %u kept\n", count, MaxCapacity);
        return static_cast<int>(MaxCapacity);
    }
    return static_cast<int>(count);
}

unsigned ParticleSystem::CapacityFor(float particlesPerSecond, float liveTime)
{
    // The negated test also turns a NaN product into 0. A fraction is cut off: 7.5 per second for
    // 1.5 seconds is 11.25, so 11. MaxCapacity + 1 is returned on purpose, so that ClampCapacity
    // sees an excess.
    const float product = particlesPerSecond * liveTime;
    if (!(product > 0.0f))
        return 0;
    // Beyond the limit the cast itself would be undefined; SetMaxParticles
    // logs the cut.
    return product >= static_cast<float>(MaxCapacity) ? MaxCapacity + 1 : static_cast<unsigned>(product);
}

void ParticleSystem::WriteIndices(int count)
{
    m_Indices.resize(static_cast<size_t>(count) * 6);
    for (int k = 0; k < count; ++k)
    {
        // Each quad is two triangles sharing the edge between its corners 1 and 2, both wound the
        // same way; quad 2 gives 8, 9, 10 and 11, 10, 9. Indices are 16 bits wide, so the last
        // quad that fits is k = 16383, whose corners end at 65535. A higher capacity would wrap
        // round to the first vertices.
        const WORD b = static_cast<WORD>(k * 4);
        WORD* p = &m_Indices[static_cast<size_t>(k) * 6];
        p[0] = b;
        p[1] = static_cast<WORD>(b + 1);
        p[2] = static_cast<WORD>(b + 2);
        p[3] = static_cast<WORD>(b + 3);
        p[4] = static_cast<WORD>(b + 2);
        p[5] = static_cast<WORD>(b + 1);
    }
}

// Capacity only grows while there are vertices; a smaller or equal count is then ignored. With an
// empty vertex array any count is taken, even a lower one. True tells the caller to resize its
// vertices to the new m_MaxParticles.
bool ParticleSystem::GrowCapacity(unsigned count, bool bVerticesEmpty)
{
    const int capacity = ClampCapacity(count);
    if (capacity <= m_MaxParticles && !bVerticesEmpty)
        return false;
    m_MaxParticles = capacity;
    WriteIndices(capacity);
    return true;
}

void ParticleSystem::SetMaxParticles(unsigned count)
{
    // The resize uses the clamped m_MaxParticles rather than count, which may be larger than what
    // was granted.
    if (GrowCapacity(count, m_Vertices.empty()))
        m_Vertices.resize(static_cast<size_t>(m_MaxParticles) * 4, kZeroVertex);
}

void ParticleSystem::Update(float seconds)
{
    // Nothing to do for no time; a clock that went back or a broken delta
    // must not age particles backwards or loop for ever.
    if (!(seconds > 0.0f) || !std::isfinite(seconds))
        return;
    while (seconds > MaxStep)
    {
        Step(MaxStep);
        seconds -= MaxStep;
    }
    // The rest is above zero and at most MaxStep, since the loop only subtracts while more than
    // MaxStep is left. A delta of two and a half steps runs as two full ones and a half.
    Step(seconds);
}

void ParticleSystem::Step(float dt)
{
    // Time gathers until it is worth a whole particle. At 30 per second and steps of 0.02, the
    // first gives 0.6, cut to 0, and the second 1.2, so one is emitted and the time starts again.
    m_EmitTime += dt;
    // A count already waiting is emitted as it stands, even with m_bEmit off; the rate is used
    // only when none waits.
    if (m_PendingParticles == 0 && m_bEmit)
    {
        const float rate = m_ParticlesPerSecond + m_NoiseParticlesPerSecond * RandomSigned();
        m_PendingParticles = std::max(0, static_cast<int>(rate * m_EmitTime));
    }
    const int freeSlots = std::max(0, m_MaxParticles - static_cast<int>(m_Particles.size()));
    // When the system is full this becomes 0 and m_EmitTime keeps growing, so freed slots are
    // filled again quickly.
    m_PendingParticles = std::min(m_PendingParticles, freeSlots);
    if (m_PendingParticles > 0)
    {
        // The fraction of a particle that the truncation dropped is lost.
        m_EmitTime = 0.0f;
        for (; m_PendingParticles > 0; --m_PendingParticles)
            EmitOne();
    }

    for (auto it = m_Particles.begin(); it != m_Particles.end();)
    {
        Particle& p = *it;
        // Age is tested before it advances, so a particle that outlives its time in this step
        // stays in the list until the next one. New particles are already in the list and move in
        // the step that emitted them.
        if (p.m_fAge > p.m_fLifetime)
        {
            it = m_Particles.erase(it);
            continue;
        }
        p.m_fAge += dt;
        // Velocity changes first and the position uses the new value. From rest with gravity -10
        // and dt 0.1, velocity becomes -1 and the particle moves by -0.1 at once. Swapping the
        // lines would change every path.
        p.m_Velocity += p.m_Gravity * dt;
        p.m_Position += p.m_Velocity * dt;
        if (m_bPerlinNoise)
        {
            // The offset is computed afresh from the age and kept apart from the position, so it
            // never builds up or feeds back into the motion. Axis i uses phases i and i + 3 to
            // pick its noise line and i + 6 to shift it in time.
            const float t = p.m_fAge * 1000.1f;
            const float* ph = p.m_PerlinPhases;
            p.m_PerlinOffset.x = PerlinNoise(ph[0], ph[3], t * m_PerlinNoiseFreq[0] + ph[6]) * m_PerlinNoiseAmplitude[0];
            p.m_PerlinOffset.y = PerlinNoise(ph[1], ph[4], t * m_PerlinNoiseFreq[1] + ph[7]) * m_PerlinNoiseAmplitude[1];
            p.m_PerlinOffset.z = PerlinNoise(ph[2], ph[5], t * m_PerlinNoiseFreq[2] + ph[8]) * m_PerlinNoiseAmplitude[2];
        }
        ++it;
    }
}

// The draws come in a fixed order, so a seeded run repeats itself exactly.
void ParticleSystem::EmitOne()
{
    Particle p;
    // Each noise setting scales a random draw added to its base value, so a setting of 0 gives the
    // base exactly, though the draw is still made.
    p.m_fLifetime = m_LiveTime + m_NoiseLiveTime * RandomSigned();
    p.m_fBirthTime = m_BirthTime;
    p.m_fHideTime = m_HideTime;
    const D3DXVECTOR3 velocity = TranslationRow(m_StartVelocity);
    p.m_Velocity.x = velocity.x + m_NoiseStartVel[0] * RandomSigned();
    p.m_Velocity.y = velocity.y + m_NoiseStartVel[1] * RandomSigned();
    p.m_Velocity.z = velocity.z + m_NoiseStartVel[2] * RandomSigned();
    const D3DXVECTOR3 position = TranslationRow(m_EmitterMatrix);
    p.m_Position.x = position.x + m_NoiseStartPos[0] * RandomSigned();
    p.m_Position.y = position.y + m_NoiseStartPos[1] * RandomSigned();
    p.m_Position.z = position.z + m_NoiseStartPos[2] * RandomSigned();
    // These draws are made only with noise on, so switching it changes every later value of a
    // seeded run.
    if (m_bPerlinNoise)
        for (float& phase : p.m_PerlinPhases)
            phase = 10000.0f * RandomSigned();
    p.m_fAngleVelocity = RandomFloat(m_AngleVelMin, m_AngleVelMax);
    const D3DXVECTOR3 gravity = TranslationRow(m_Gravity);
    p.m_Gravity.x = gravity.x + m_NoiseGravity[0] * RandomSigned();
    p.m_Gravity.y = gravity.y + m_NoiseGravity[1] * RandomSigned();
    p.m_Gravity.z = gravity.z + m_NoiseGravity[2] * RandomSigned();
    p.m_fSize = static_cast<float>(m_ParticleSize) + m_NoiseParticleSize * RandomSigned();
    p.m_fStartAngle = static_cast<float>(m_AngleRange) * RandomSigned();
    m_Particles.push_back(p);
}

// Capacity, buffers and settings stay; clearing the gathered time keeps the next step from
// emitting for the time before the reset.
void ParticleSystem::Reset()
{
    m_Particles.clear();
    m_EmitTime = 0.0f;
}

// Changes the translation alone and keeps the rest of the emitter matrix, unlike the velocity and
// gravity setters, which replace theirs whole.
void ParticleSystem::SetStartPos(float x, float y, float z)
{
    m_EmitterMatrix._41 = x;
    m_EmitterMatrix._42 = y;
    m_EmitterMatrix._43 = z;
}

void ParticleSystem::SetStartVelocity(float x, float y, float z)
{
    m_StartVelocity = TranslationOnly(x, y, z);
}

// Each particle copies its gravity when emitted, so a new value leaves those in flight on their
// old course.
void ParticleSystem::SetGravity(float x, float y, float z)
{
    m_Gravity = TranslationOnly(x, y, z);
}

void ParticleSystem::SetNoiseStartPos(float x, float y, float z)
{
    m_NoiseStartPos[0] = x;
    m_NoiseStartPos[1] = y;
    m_NoiseStartPos[2] = z;
}

void ParticleSystem::SetNoiseStartVelocity(float x, float y, float z)
{
    m_NoiseStartVel[0] = x;
    m_NoiseStartVel[1] = y;
    m_NoiseStartVel[2] = z;
}

void ParticleSystem::SetNoiseGravity(float x, float y, float z)
{
    m_NoiseGravity[0] = x;
    m_NoiseGravity[1] = y;
    m_NoiseGravity[2] = z;
}

// A live particle keeps the lifetime it was given. Capacity is not worked out again: going from 2
// to 4 seconds at 50 per second would need 200 slots, so call SetMaxParticles as well.
void ParticleSystem::SetTimes(float liveTime, float birthTime, float hideTime)
{
    m_LiveTime = liveTime;
    m_BirthTime = birthTime;
    m_HideTime = hideTime;
}

void ParticleSystem::SetPerlinNoise(float amplitudeX, float amplitudeY, float amplitudeZ, float freqX, float freqY,
                                    float freqZ)
{
    m_PerlinNoiseAmplitude[0] = amplitudeX;
    m_PerlinNoiseAmplitude[1] = amplitudeY;
    m_PerlinNoiseAmplitude[2] = amplitudeZ;
    m_PerlinNoiseFreq[0] = freqX;
    m_PerlinNoiseFreq[1] = freqY;
    m_PerlinNoiseFreq[2] = freqZ;
    // Setting the values also turns the noise on. Zero amplitudes give a zero offset, but the
    // noise is still evaluated.
    m_bPerlinNoise = TRUE;
}

void ParticleSystem::SetAngleVelocityRange(float minimum, float maximum)
{
    m_AngleVelMin = minimum;
    m_AngleVelMax = maximum;
}

// Finds the camera's right and up directions in the particles' own space. It also sets the world
// transform that the draw relies on, which is why Render calls it first. False, with both outputs
// untouched, when there is no state manager.
bool ParticleSystem::GetBillboardAxes(D3DXVECTOR3* pRight, D3DXVECTOR3* pUp)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (!pCache)
        return false;
    pCache->SetTransform(D3DTS_WORLD, &m_World);
    const D3DXMATRIX view(*pCache->GetTransform(D3DTS_VIEW));
    const D3DXMATRIX m = m_World * view;
    // Direct3D multiplies row vectors, so the first two columns of world times view hold the
    // directions that become screen x and y. Normalising removes any scale, leaving the particle's
    // size to decide the length.
    D3DXVECTOR3 right(m._11, m._21, m._31);
    D3DXVECTOR3 up(m._12, m._22, m._32);
    D3DXVec3Normalize(pRight, &right);
    D3DXVec3Normalize(pUp, &up);
    return true;
}

void ParticleSystem::TurnHalfAxes(const Particle& particle, const D3DXVECTOR3& right, const D3DXVECTOR3& up,
                                  D3DXVECTOR3* pRight, D3DXVECTOR3* pUp)
{
    D3DXVECTOR3 axis;
    D3DXVec3Cross(&axis, &right, &up);
    D3DXMATRIX turn;
    // Turning about the axis at right angles to both keeps the quad facing the camera. The angle,
    // in radians, comes from the age rather than a running sum: speed 0.5 at age 2 with start
    // angle 0.1 gives 1.1.
    D3DXMatrixRotationAxis(&turn, &axis, particle.m_fAngleVelocity * particle.m_fAge + particle.m_fStartAngle);
    const D3DXVECTOR3 halfRight = right * (particle.m_fSize * 0.5f);
    const D3DXVECTOR3 halfUp = up * (particle.m_fSize * 0.5f);
    D3DXVec3TransformNormal(pRight, &halfRight, &turn);
    D3DXVec3TransformNormal(pUp, &halfUp, &turn);
}

// Uses the state manager without a null test, so it may run only after GetBillboardAxes has
// succeeded.
bool ParticleSystem::ApplyEffect()
{
    D3DMATERIAL9 material = {};
    const D3DCOLORVALUE white = {1.0f, 1.0f, 1.0f, 0.0f};
    material.Diffuse = material.Ambient = material.Specular = material.Emissive = white;
    CDeviceStateManager::GetInstance()->SetMaterial(&material);
    return m_pEffect->Apply(m_pd3dDevice, 0);
}

void ParticleSystem::Render()
{
    D3DXVECTOR3 right, up;
    if (!GetBillboardAxes(&right, &up) || m_Particles.empty())
        return;

    // Limited by the vertices there are as well as by the particles. New particles join at the
    // end, so the oldest would be drawn if there were not room for all.
    const size_t count = std::min(m_Particles.size(), m_Vertices.size() / 4);
    size_t q = 0;
    for (auto it = m_Particles.begin(); q < count; ++it, ++q)
    {
        const Particle& p = *it;
        D3DXVECTOR3 r, u;
        TurnHalfAxes(p, right, up, &r, &u);
        if (p.m_fAge < m_BirthTime && p.m_fBirthTime > 0.0f)
        {
            // At age 0.1 with a birth time of 0.4 the quad has a quarter of its size.
            const float grow = p.m_fAge / p.m_fBirthTime;
            r *= grow;
            u *= grow;
        }
        if (m_bReduceInTime && p.m_fAge - p.m_fBirthTime > 0.0f)
        {
            // Past its lifetime (drawn once more before the next step drops
            // it) a particle shrinks to nothing rather than turning inside out.
            const float span = p.m_fLifetime - p.m_fBirthTime;
            // Shrinking starts where the birth time ends. With a lifetime of 3 and a birth time of
            // 1, age 2 gives half size. A lifetime no longer than the birth time would divide by
            // zero or less, so it gives 0.
            const float reduce = span > 0.0f ? std::max(0.0f, 1.0f - (p.m_fAge - p.m_fBirthTime) / span) : 0.0f;
            r *= reduce;
            u *= reduce;
        }
        D3DXVECTOR3 centre = p.m_Position;
        if (m_bPerlinNoise)
            centre += p.m_PerlinOffset;
        ParticleVertex* v = &m_Vertices[q * 4];
        const D3DXVECTOR3 normal(0.0f, 0.0f, 1.0f);
        // The corners lie left, above, below and right of the centre, so the quad is a diamond
        // whose diagonal is the particle size: size 2 has sides of about 1.41. This order must
        // match WriteIndices.
        v[0] = {centre - r, normal, 0.0f, 0.0f};
        v[1] = {centre + u, normal, 0.0f, 1.0f};
        v[2] = {centre - u, normal, 1.0f, 0.0f};
        v[3] = {centre + r, normal, 1.0f, 1.0f};
    }

    // The effect is applied before the states are pushed, so the blend settings below override its
    // own and the pop returns to the states it left.
    if (!ApplyEffect())
        return;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();
    // Additive blending gives the same sum in any order, so the particles need no sorting. Depth
    // writes are off so that near quads do not cut out those behind them.
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pCache->SetFVF(VertexFormat);
    pCache->SetVertexShader(nullptr);
    const UINT n = static_cast<UINT>(count);
    // Four vertices and two triangles per particle: 100 particles pass 400 and 200, reading the
    // first 600 indices.
    pCache->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4 * n, 2 * n, m_Indices.data(), D3DFMT_INDEX16,
                                         m_Vertices.data(), sizeof(ParticleVertex));
    pCache->PopStates();
}
