// Organic motion from gradient noise. A noise coordinate samples the noise at
// a place in space along three clocks and shapes the result (signed, or mapped
// into a range, per axis, faded by a weight). The node modifiers built on it
// turn, shift or scale a node's world matrix every frame during the hierarchy
// pass; the hearth's flames sway by a noise rotation each. The vertex noise
// displaces the vertices of a geometric object's meshes instead.
//
// Whoever makes a modifier owns it; the node it is attached to does not.
#pragma once

#include "Engine/SceneObject.h"
#include "Engine/Timer.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class CNoiseCoord
{
public:
    // No axis on: the value is (0, 0, 0) until an amplitude or range says
    // otherwise. The clocks run at speed 1.
    CNoiseCoord();

    // The three components, each times the weight. The seeds lock in at the
    // first call.
    D3DXVECTOR3 GetValue();

    // Frequency is the speed of the three clocks.
    void SetFrequency(float frequency);
    void SetFrequency3(const D3DXVECTOR3& frequency);
    void SetFrequency3(float x, float y, float z) { SetFrequency3(D3DXVECTOR3(x, y, z)); }
    D3DXVECTOR3 GetFrequency() const;

    void SetScale(float scale) { m_Scale = D3DXVECTOR3(scale, scale, scale); }
    void SetScale3(const D3DXVECTOR3& scale) { m_Scale = scale; }
    D3DXVECTOR3 GetScale() const { return m_Scale; }

    // Takes effect only before the first value.
    void SetSeed(float seed) { m_Seed = D3DXVECTOR3(seed, seed, seed); }
    void SetSeed3(const D3DXVECTOR3& seed) { m_Seed = seed; }
    void SetSeed3(float x, float y, float z) { m_Seed = D3DXVECTOR3(x, y, z); }

    void SetPosition(const D3DXVECTOR3& position) { m_Position = position; }

    // Signed output times the amplitude. SetAmplitude turns all axes on for
    // an amplitude that is not 0; SetAmplitude3 turns on the axes whose
    // amplitude is not 0 and leaves the others as they are.
    void SetAmplitude(float amplitude);
    void SetAmplitude3(const D3DXVECTOR3& amplitude);
    void SetAmplitude3(float x, float y, float z) { SetAmplitude3(D3DXVECTOR3(x, y, z)); }
    D3DXVECTOR3 GetAmplitude() const { return m_Amplitude; }

    // Output from low to high (the noise taken as 0..1); turns on the axes
    // where either end is not 0.
    void SetRange(const D3DXVECTOR3& high, const D3DXVECTOR3& low);
    void GetRange(D3DXVECTOR3* pLow, D3DXVECTOR3* pHigh) const;

    // Moves the weight to the target over the seconds (at once for none).
    void FadeTo(float target, float seconds);
    float GetWeight() const { return m_fWeight; }

private:
    // Mutable: reading a local clock brings it up to date.
    mutable CLocalTimer m_ClockX;
    mutable CLocalTimer m_ClockY;
    mutable CLocalTimer m_ClockZ;
    D3DXVECTOR3 m_ActiveSeed;
    D3DXVECTOR3 m_Position = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Scale = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Seed = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_Amplitude = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_RangeLow = D3DXVECTOR3(0, 0, 0);
    bool m_bSigned = true;
    bool m_bRangeMode = false;
    bool m_bAxis[3] = {false, false, false};
    float m_fWeight = 1.0f;
    bool m_bFading = false;
    CLocalTimer m_FadeClock;
    float m_fFadeStart = 0.0f;
    float m_fFadeTarget = 0.0f;
};

// Turns a node about its own origin and axes by the noise sampled at the
// node's world position. The node's world matrix is rebuilt from its local
// one every frame, so the turns never add up.
class CNoiseRotation : public ObjectModifier, public CNoiseCoord
{
public:
    CNoiseRotation() = default;
    virtual ~CNoiseRotation() = default;

    void Apply(Object* pObject) override;
    std::string GetTypeName() override { return "NoiseRotation"; }
};

// Shifts a node along its own axes by the noise.
class CNoiseTranslation : public ObjectModifier, public CNoiseCoord
{
public:
    CNoiseTranslation() = default;
    virtual ~CNoiseTranslation() = default;

    void Apply(Object* pObject) override;
    std::string GetTypeName() override { return "NoiseTranslation"; }
};

// Scales a node along its own axes by the noise (best used with a range
// around 1).
class CNoiseScaling : public ObjectModifier, public CNoiseCoord
{
public:
    CNoiseScaling() = default;
    virtual ~CNoiseScaling() = default;

    void Apply(Object* pObject) override;
    std::string GetTypeName() override { return "NoiseScaling"; }
};

// The vertex copies of a geometric object's meshes, as the vertex noise reads
// and writes them. Geometric objects implement it; the noise finds it on a
// node of that kind.
class CNoiseMeshVertices
{
public:
    virtual unsigned GetNoiseMeshCount() = 0;
    // The CPU copy of one mesh's vertices, marked for upload to the device;
    // the position is the first three floats of each vertex. Null when the
    // mesh has none.
    virtual BYTE* GetNoiseVertices(unsigned nMesh, unsigned* pCount, unsigned* pStride) = 0;

protected:
    CNoiseMeshVertices() = default;
    CNoiseMeshVertices(const CNoiseMeshVertices&) = default;
    CNoiseMeshVertices& operator=(const CNoiseMeshVertices&) = default;
    ~CNoiseMeshVertices() = default;
};

// Displaces every vertex of a geometric object by noise around its rest
// position, optionally weaker towards the object's centre and fading out with
// the distance from the modifier camera.
class MaxNoiseModifier : public ObjectModifier
{
public:
    MaxNoiseModifier();
    virtual ~MaxNoiseModifier() = default;

    void Apply(Object* pObject) override;

    void SetScale(float scale) { m_fScale = scale; }
    void SetFrequency(float frequency) { m_fFrequency = frequency; }
    void SetStrength(const D3DXVECTOR3& strength) { m_Strength = strength; }
    void SetPhaseOffset(float offset);
    void SetFalloff(bool bFalloff);
    // Full strength up to near, none beyond far, linear in between.
    void SetCameraFade(bool bFade, float nearDistance, float farDistance);
    // Added to the sampling place at every application.
    void SetDrift(const D3DXVECTOR3& direction, float rate);
    void SetParameters(float scale, float frequency, float phaseOffset, const D3DXVECTOR3& strength, bool bFalloff);

private:
    struct MeshRest
    {
        std::vector<D3DXVECTOR3> m_Positions;
        std::vector<float> m_Falloff;
    };

    void Prepare(CNoiseMeshVertices* pMeshes);

    float m_fScale = 1.0f;
    float m_fFrequency = 1.0f;
    float m_fPhaseOffset = 0.0f;
    D3DXVECTOR3 m_Strength = D3DXVECTOR3(0, 0, 0);
    std::vector<MeshRest> m_Rest;
    bool m_bPrepared = false;
    bool m_bFalloff = false;
    float m_fPhase = 0.0f;
    CLocalTimer m_Clock;
    bool m_bCameraFade = false;
    float m_fFadeNear = 0.0f;
    float m_fFadeFar = 100.0f;
    double m_LastTime = -1.0;
    D3DXVECTOR3 m_Drift = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_DriftDirection = D3DXVECTOR3(0, 0, 0);
    float m_fDriftRate = 0.0f;
};

struct NoiseDisplaceParams
{
    float m_fFrequency = 1.0f;
    float m_fScale = 1.0f;
    D3DXVECTOR3 m_Strength = D3DXVECTOR3(0, 0, 0);
};

// The vertex noise's displacement of a single point at a time.
D3DXVECTOR3 NoiseDisplacePoint(const D3DXVECTOR3& point, float time, const NoiseDisplaceParams& params);

// Per axis: whether it jitters, how far (offsets run from 0 to the range) and
// how fast (units per millisecond).
struct VertexJitterParams
{
    // An axis jitters when its range is above 0; all axes share the speeds.
    VertexJitterParams(float rangeX, float rangeY, float rangeZ, float minSpeed, float maxSpeed);

    bool m_bAxis[3];
    float m_MinOffset[3];
    float m_MaxOffset[3];
    float m_MinSpeed[3];
    float m_MaxSpeed[3];
};

// Moves each vertex to and fro about where it started: towards a random target
// offset at a random speed, and on passing it towards a new target on the
// other side.
class CVertexJitter
{
public:
    CVertexJitter(const VertexJitterParams& params, unsigned nVertexCount);

    // Positions are the first three floats of each vertex; vertices beyond
    // the count given at construction stay still.
    void Apply(float elapsedMs, BYTE* pVertices, unsigned nCount, unsigned nStride);
    // The current offset of a vertex from where it started.
    D3DXVECTOR3 GetOffset(unsigned nVertex) const;

private:
    struct Axis
    {
        float m_fOffset = 0.0f;
        float m_fTarget = 0.0f;
        float m_fSpeed = 0.0f;
        float m_fDirection = 1.0f;
    };

    void DrawTarget(Axis& axis, int nAxis);

    VertexJitterParams m_Params;
    std::vector<Axis> m_Axes;
};
