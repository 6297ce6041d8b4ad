// Sparks and embers: a small set of camera-facing, textured quads simulated
// on the processor and drawn additively with one indexed draw from client
// memory. Particles live in world space; the emitter, start velocity and
// gravity are matrices whose translation rows carry the vectors (scene axes,
// z up, so gravity is negative z).
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <list>
#include <vector>

class CDiffuseEffect;
class DiffuseAlphaMap;

struct Particle
{
    float m_fAge = 0.0f;
    float m_fLifetime = 0.0f;
    // The system's birth and hide times when the particle was born.
    float m_fBirthTime = 0.0f;
    float m_fHideTime = 0.0f;
    float m_fSize = 0.0f;
    // Radians.
    float m_fStartAngle = 0.0f;
    float m_fAngleVelocity = 0.0f;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Velocity = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Gravity = D3DXVECTOR3(0, 0, 0);
    float m_PerlinPhases[9] = {};
    // Added to the position when drawn.
    D3DXVECTOR3 m_PerlinOffset = D3DXVECTOR3(0, 0, 0);
};

struct ParticleVertex
{
    D3DXVECTOR3 m_Position;
    D3DXVECTOR3 m_Normal;
    float m_fU, m_fV;
};
static_assert(sizeof(ParticleVertex) == 32, "particles draw with a 32-byte stride");

class ParticleSystem
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    // 16-bit indices reach 65536 vertices, four per particle.
    static constexpr unsigned MaxCapacity = 65536 / 4;
    // Long frames are simulated in steps of at most this many seconds, which
    // keeps the explicit integration stable.
    static constexpr float MaxStep = 0.1f;

    // The texture is read through the main storage; a JPEG takes its alpha
    // from its brightness. The capacity is trunc(particlesPerSecond x
    // liveTime).
    ParticleSystem(IDirect3DDevice9* pDevice, const char* pszTextureName, float particlesPerSecond,
                   const D3DXMATRIX& emitter, const D3DXMATRIX& startVelocity, const D3DXMATRIX& gravity,
                   float liveTime, float birthTime, float hideTime);
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;
    virtual ~ParticleSystem();

    // Capacity only grows; a count beyond what 16-bit indices reach is cut
    // to MaxCapacity (logged).
    virtual void SetMaxParticles(unsigned count);
    virtual void Update(float seconds);
    virtual void Render();

    // trunc(particlesPerSecond x liveTime) as a capacity: 0 for a negative
    // product, MaxCapacity at most.
    static unsigned CapacityFor(float particlesPerSecond, float liveTime);

    // Drops every particle; particles already asked for stay pending.
    void Reset();
    // The next step emits up to count particles at once, even with
    // continuous emission off.
    void SetPendingParticles(int count) { m_PendingParticles = count; }

    void SetStartPos(float x, float y, float z);
    void SetEmitterTransform(const D3DXMATRIX& matrix) { m_EmitterMatrix = matrix; }
    void SetStartVelocity(float x, float y, float z);
    void SetGravity(float x, float y, float z);
    void SetNoiseStartPos(float x, float y, float z);
    void SetNoiseStartVelocity(float x, float y, float z);
    void SetNoiseGravity(float x, float y, float z);
    void SetTimes(float liveTime, float birthTime, float hideTime);
    void SetReduceInTime(bool bReduce) { m_bReduceInTime = bReduce; }
    void SetNoiseLiveTime(float value) { m_NoiseLiveTime = value; }
    void SetParticlesPerSecond(float value) { m_ParticlesPerSecond = value; }
    void SetNoiseParticlesPerSecond(float value) { m_NoiseParticlesPerSecond = value; }
    void SetParticleSize(float value) { m_ParticleSize = static_cast<int>(value); }
    void SetNoiseParticleSize(float value) { m_NoiseParticleSize = value; }
    // Switches the Perlin displacement on.
    void SetPerlinNoise(float amplitudeX, float amplitudeY, float amplitudeZ, float freqX, float freqY, float freqZ);
    void SetAngleVelocityRange(float minimum, float maximum);
    void SetEmissionEnabled(bool bEmit) { m_bEmit = bEmit; }

    const D3DXMATRIX& GetEmitterMatrix() const { return m_EmitterMatrix; }
    const std::list<Particle>& GetParticles() const { return m_Particles; }
    size_t GetParticleCount() const { return m_Particles.size(); }
    int GetMaxParticles() const { return m_MaxParticles; }
    int GetPendingParticles() const { return m_PendingParticles; }
    const std::vector<ParticleVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<WORD>& GetIndices() const { return m_Indices; }
    IDirect3DTexture9* GetTexture() const { return m_pTexture; }
    float GetLiveTime() const { return m_LiveTime; }
    float GetBirthTime() const { return m_BirthTime; }
    float GetHideTime() const { return m_HideTime; }
    float GetParticlesPerSecond() const { return m_ParticlesPerSecond; }
    bool IsReduceInTime() const { return m_bReduceInTime; }

    // Scale of the random start angle; radians although written as degrees.
    int m_AngleRange = 360;

protected:
    // One simulation step of dt seconds (dt above 0).
    void Step(float dt);
    // A capacity that 16-bit indices can address.
    static int ClampCapacity(long long count);
    // Takes a larger capacity (or the first one, while the vertex array is
    // empty) and rewrites the indices; false when nothing changes. The caller
    // sizes its vertex array to four per particle.
    bool GrowCapacity(unsigned count, bool bVerticesEmpty);
    // Rewrites the quad pattern b, b+1, b+2, b+3, b+2, b+1 for count quads.
    void WriteIndices(int count);
    // The view's right and up axes in world space, as the quads face the
    // camera; false without a state cache.
    bool GetBillboardAxes(D3DXVECTOR3* pRight, D3DXVECTOR3* pUp);
    // The two half-diagonals of a particle's quad, turned by its angle.
    static void TurnHalfAxes(const Particle& particle, const D3DXVECTOR3& right, const D3DXVECTOR3& up,
                             D3DXVECTOR3* pRight, D3DXVECTOR3* pUp);
    // Sets the white material and the effect's pass; false when the effect
    // has nothing to draw with.
    bool ApplyEffect();

    D3DXMATRIX m_World;
    std::list<Particle> m_Particles;
    std::vector<ParticleVertex> m_Vertices;
    std::vector<WORD> m_Indices;
    int m_MaxParticles = 0;
    int m_PendingParticles = 0;
    IDirect3DTexture9* m_pTexture = nullptr;
    DiffuseAlphaMap* m_pMap = nullptr;
    CDiffuseEffect* m_pEffect = nullptr;
    float m_EmitTime = 0.0f;
    float m_AngleVelMin = 0.0f;
    float m_AngleVelMax = 0.0f;
    bool m_bReduceInTime = false;
    int m_ParticleSize = 15;
    float m_ParticlesPerSecond;
    D3DXMATRIX m_EmitterMatrix;
    D3DXMATRIX m_StartVelocity;
    D3DXMATRIX m_Gravity;
    float m_LiveTime;
    float m_BirthTime;
    float m_HideTime;
    float m_NoiseStartPos[3] = {0.0f, 0.0f, 0.0f};
    float m_NoiseStartVel[3] = {0.0f, 0.0f, 0.0f};
    float m_NoiseGravity[3] = {0.0f, 0.0f, 0.0f};
    float m_NoiseParticleSize = 0.0f;
    float m_NoiseParticlesPerSecond = 0.0f;
    float m_NoiseLiveTime = 0.0f;
    BOOL m_bPerlinNoise = FALSE;
    float m_PerlinNoiseAmplitude[3] = {0.0f, 0.0f, 0.0f};
    float m_PerlinNoiseFreq[3] = {0.0f, 0.0f, 0.0f};
    IDirect3DDevice9* m_pd3dDevice;
    bool m_bEmit = true;

private:
    void EmitOne();
};
