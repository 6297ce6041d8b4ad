/*
 * Displaces scene nodes and mesh vertices with Perlin noise or random jitter. The node modifiers
 * share one sampler, which turns a position and three running clocks into a vector, scaled by
 * amplitude or range and by a fading weight; each then multiplies a rotation, translation or
 * scaling made from it into the node's world matrix. The mesh modifier instead keeps a copy of the
 * rest vertices and writes displaced positions from it into the live ones. The jitter class keeps
 * one offset per vertex axis and steps it between random targets.
 */
#include "Engine/NoiseModifiers.h"

#include "Engine/Camera.h"
#include "Engine/Noise.h"
#include "Engine/Random.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
// The smallest normal float marks seeds that have not locked in yet.
const float kUnsetSeed = 1.1754944e-38f;
// Angles, durations and distances below this count as none.
const float kSmallValue = 1.1920929e-7f;
// Amplitudes and range ends at or below this leave an axis off.
const float kAxisThreshold = 1e-6f;

float Component(const D3DXVECTOR3& v, int i)
{
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

void SetComponent(D3DXVECTOR3& v, int i, float value)
{
    (i == 0 ? v.x : (i == 1 ? v.y : v.z)) = value;
}

// The position is taken from the first bytes of the vertex. Going through memcpy keeps this valid
// for any stride, even one that leaves the floats unaligned.
D3DXVECTOR3 ReadPosition(const BYTE* pVertex)
{
    D3DXVECTOR3 p;
    std::memcpy(&p, pVertex, sizeof(p));
    return p;
}

void WritePosition(BYTE* pVertex, const D3DXVECTOR3& p)
{
    std::memcpy(pVertex, &p, sizeof(p));
}
} // namespace

CNoiseCoord::CNoiseCoord()
    : m_ClockX(1.0f, 0.0, GetGlobalTimer()), m_ClockY(1.0f, 0.0, GetGlobalTimer()),
      m_ClockZ(1.0f, 0.0, GetGlobalTimer()), m_ActiveSeed(kUnsetSeed, kUnsetSeed, kUnsetSeed),
      m_FadeClock(1.0f, 0.0, GetGlobalTimer())
{
}

D3DXVECTOR3 CNoiseCoord::GetValue()
{
    // The seed is copied at the first sample and then held, so a change of m_Seed does not disturb
    // noise that is already running. Testing x alone is enough because all three parts are copied
    // together.
    if (m_ActiveSeed.x == kUnsetSeed)
        m_ActiveSeed = m_Seed;

    const float tx = static_cast<float>(m_ClockX.GetTime());
    const float ty = static_cast<float>(m_ClockY.GetTime());
    const float tz = static_cast<float>(m_ClockZ.GetTime());
    const D3DXVECTOR3& p = m_Position;
    const D3DXVECTOR3& k = m_Scale;

    // Each axis runs its own clock through a different noise coordinate, so
    // the three stay unrelated at one place.
    D3DXVECTOR3 value(0.0f, 0.0f, 0.0f);
    if (m_bAxis[0])
        value.x = PerlinNoise(p.y * k.y, p.z * k.z, tx + m_ActiveSeed.x);
    if (m_bAxis[1])
        value.y = PerlinNoise(p.x * k.x, ty + m_ActiveSeed.y, p.z * k.z);
    if (m_bAxis[2])
        value.z = PerlinNoise(tz + m_ActiveSeed.z, p.x * k.x, p.y * k.y);

    for (int i = 0; i < 3; ++i)
    {
        if (!m_bAxis[i])
            continue;
        float v = Component(value, i);
        // Moves -1..1 onto 0..1 so that range mode can use the result as a blend factor. A raw
        // value of -0.5 becomes 0.25, and with a range of 2 to 4 that gives 2 + (4 - 2) * 0.25 =
        // 2.5.
        if (!m_bSigned)
            v = (v + 1.0f) * 0.5f;
        if (m_bRangeMode)
        {
            // In range mode m_Amplitude holds the high end of the range, not a factor.
            const float low = Component(m_RangeLow, i);
            v = low + (Component(m_Amplitude, i) - low) * v;
        }
        else
            v *= Component(m_Amplitude, i);
        SetComponent(value, i, v);
    }

    // The weight moves only when a value is sampled. At the end it is set to the target exactly,
    // so no rounding from the blend remains.
    if (m_bFading)
    {
        const float f = static_cast<float>(m_FadeClock.GetTime());
        if (f < 1.0f)
            m_fWeight = m_fFadeStart + (m_fFadeTarget - m_fFadeStart) * f;
        else
        {
            m_fWeight = m_fFadeTarget;
            m_bFading = false;
        }
    }
    return value * m_fWeight;
}

void CNoiseCoord::SetFrequency(float frequency)
{
    SetFrequency3(D3DXVECTOR3(frequency, frequency, frequency));
}

void CNoiseCoord::SetFrequency3(const D3DXVECTOR3& frequency)
{
    m_ClockX.SetSpeed(frequency.x);
    m_ClockY.SetSpeed(frequency.y);
    m_ClockZ.SetSpeed(frequency.z);
}

D3DXVECTOR3 CNoiseCoord::GetFrequency() const
{
    return D3DXVECTOR3(static_cast<float>(m_ClockX.GetSpeed()), static_cast<float>(m_ClockY.GetSpeed()),
                       static_cast<float>(m_ClockZ.GetSpeed()));
}

// Axes are switched on here but not off again: an amplitude of 0 leaves an enabled axis enabled,
// and the multiplication in GetValue then makes its output 0.
void CNoiseCoord::SetAmplitude(float amplitude)
{
    m_Amplitude = D3DXVECTOR3(amplitude, amplitude, amplitude);
    m_bSigned = true;
    m_bRangeMode = false;
    if (std::fabs(amplitude) > kAxisThreshold)
        m_bAxis[0] = m_bAxis[1] = m_bAxis[2] = true;
}

void CNoiseCoord::SetAmplitude3(const D3DXVECTOR3& amplitude)
{
    m_Amplitude = amplitude;
    m_bSigned = true;
    m_bRangeMode = false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Component(amplitude, i)) > kAxisThreshold)
            m_bAxis[i] = true;
}

// The high end comes first here, while GetRange takes the low end first. One end away from zero is
// enough to enable an axis, since a range of 0 to 5 still has to move.
void CNoiseCoord::SetRange(const D3DXVECTOR3& high, const D3DXVECTOR3& low)
{
    m_Amplitude = high;
    m_RangeLow = low;
    m_bSigned = false;
    m_bRangeMode = true;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(Component(high, i)) > kAxisThreshold || std::fabs(Component(low, i)) > kAxisThreshold)
            m_bAxis[i] = true;
}

void CNoiseCoord::GetRange(D3DXVECTOR3* pLow, D3DXVECTOR3* pHigh) const
{
    if (pLow)
        *pLow = m_RangeLow;
    if (pHigh)
        *pHigh = m_Amplitude;
}

// Starts from the current weight, so a fade begun in the middle of another continues without a
// jump. The clock runs at 1 / seconds, which lets GetValue read it directly as the blend factor: a
// 4 second fade runs at speed 0.25. Very short times set the weight at once and avoid dividing by
// zero.
void CNoiseCoord::FadeTo(float target, float seconds)
{
    if (seconds < kSmallValue)
    {
        m_fWeight = target;
        m_bFading = false;
        return;
    }
    m_fFadeStart = m_fWeight;
    m_fFadeTarget = target;
    m_FadeClock.SetSpeed(1.0f / seconds);
    m_FadeClock.SetTime(0.0f);
    m_bFading = true;
}

namespace
{
// An axis turned by less than the threshold keeps the identity: most flames
// sway on one or two axes only.
D3DXMATRIX AxisRotation(float angle, D3DXMATRIX* (WINAPI* rotate)(D3DXMATRIX*, FLOAT))
{
    D3DXMATRIX m;
    if (std::fabs(angle) > kSmallValue)
        rotate(&m, angle);
    else
        D3DXMatrixIdentity(&m);
    return m;
}

// The noise is sampled where the node stands, so that nodes sharing one
// modifier still move apart.
D3DXVECTOR3 SampleAtNode(CNoiseCoord& noise, Object* pObject)
{
    // D3DX matrices keep the translation in the fourth row, so these three are the node's world
    // position. They are read before the modifier changes the matrix.
    const D3DXMATRIX& world = pObject->GetWorldMatrix();
    noise.SetPosition(D3DXVECTOR3(world._41, world._42, world._43));
    return noise.GetValue();
}

// A static node is made dynamic because its matrix has just changed. The callers multiply into the
// matrix as it stands, so repeated calls on a matrix that was not set anew in between add up.
void ChangeWorld(Object* pObject, const D3DXMATRIX& world)
{
    pObject->SetWorldMatrix(world);
    if (pObject->IsStatic())
        pObject->MakeDynamic();
}
} // namespace

// The sample is used as three angles in radians. With row vectors the leftmost matrix acts first,
// so the node turns about Y, then X, then Z in its own space before its world matrix places it.
void CNoiseRotation::Apply(Object* pObject)
{
    const D3DXVECTOR3 n = SampleAtNode(*this, pObject);
    const D3DXMATRIX rx = AxisRotation(n.x, D3DXMatrixRotationX);
    const D3DXMATRIX ry = AxisRotation(n.y, D3DXMatrixRotationY);
    const D3DXMATRIX rz = AxisRotation(n.z, D3DXMatrixRotationZ);
    ChangeWorld(pObject, ry * rx * rz * pObject->GetWorldMatrix());
}

// The translation stands on the right of the product, so the shift follows the world axes whatever
// way the node is turned.
void CNoiseTranslation::Apply(Object* pObject)
{
    const D3DXVECTOR3 n = SampleAtNode(*this, pObject);
    D3DXMATRIX t;
    D3DXMatrixTranslation(&t, n.x, n.y, n.z);
    ChangeWorld(pObject, pObject->GetWorldMatrix() * t);
}

// The sample is the scale factor itself and is not added to 1: a range of 0.9 to 1.1 at full
// weight keeps the node near its own size. Standing on the left, the scaling follows the node's
// own axes.
void CNoiseScaling::Apply(Object* pObject)
{
    const D3DXVECTOR3 n = SampleAtNode(*this, pObject);
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, n.x, n.y, n.z);
    ChangeWorld(pObject, s * pObject->GetWorldMatrix());
}

MaxNoiseModifier::MaxNoiseModifier() : m_Clock(1.0f, 0.0, GetGlobalTimer()) {}

void MaxNoiseModifier::SetPhaseOffset(float offset)
{
    m_fPhaseOffset = offset;
    m_bPrepared = false;
}

void MaxNoiseModifier::SetFalloff(bool bFalloff)
{
    m_bFalloff = bFalloff;
    m_bPrepared = false;
}

void MaxNoiseModifier::SetCameraFade(bool bFade, float nearDistance, float farDistance)
{
    m_bCameraFade = bFade;
    m_fFadeNear = nearDistance;
    m_fFadeFar = farDistance;
}

// The rate counts per displacing call of Apply, not per second.
void MaxNoiseModifier::SetDrift(const D3DXVECTOR3& direction, float rate)
{
    m_DriftDirection = direction;
    m_fDriftRate = rate;
}

// Scale, frequency and strength are read afresh in Apply and need no new preparation, so changing
// them alone keeps the stored weights.
void MaxNoiseModifier::SetParameters(float scale, float frequency, float phaseOffset, const D3DXVECTOR3& strength,
                                     bool bFalloff)
{
    if (phaseOffset != m_fPhaseOffset || bFalloff != m_bFalloff)
        m_bPrepared = false;
    m_fScale = scale;
    m_fFrequency = frequency;
    m_fPhaseOffset = phaseOffset;
    m_Strength = strength;
    m_bFalloff = bFalloff;
}

// Fills the rest positions and the falloff weights that Apply reads. The rest shape comes from the
// first object prepared, so one modifier should serve one object.
void MaxNoiseModifier::Prepare(CNoiseMeshVertices* pMeshes)
{
    // The rest shape is read from the meshes once only: by the time a setting
    // asks for preparing again the vertices carry displacement, and taking
    // them as the rest would make the shape creep a little every time.
    if (m_Rest.empty())
    {
        const unsigned nMeshes = pMeshes->GetNoiseMeshCount();
        m_Rest.resize(nMeshes);
        for (unsigned m = 0; m < nMeshes; ++m)
        {
            unsigned nCount = 0, nStride = 0;
            const BYTE* pVertices = pMeshes->GetNoiseVertices(m, &nCount, &nStride);
            // A mesh without readable positions keeps an empty entry, so that the indices of
            // m_Rest still match the mesh numbers.
            if (!pVertices || nStride < sizeof(D3DXVECTOR3))
                continue;
            m_Rest[m].m_Positions.resize(nCount);
            for (unsigned i = 0; i < nCount; ++i)
                m_Rest[m].m_Positions[i] = ReadPosition(pVertices + static_cast<size_t>(i) * nStride);
        }
    }

    // The weight of a vertex grows with its distance from the centre of the
    // object's box, so that the middle holds still and the edges move most.
    D3DXVECTOR3 low(FLT_MAX, FLT_MAX, FLT_MAX), high(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (const MeshRest& mesh : m_Rest)
        for (const D3DXVECTOR3& p : mesh.m_Positions)
        {
            D3DXVec3Minimize(&low, &low, &p);
            D3DXVec3Maximize(&high, &high, &p);
        }
    // One centre and one farthest distance serve all meshes of the object, so vertices at the same
    // place in two meshes get the same weight and no gap opens between them.
    const D3DXVECTOR3 centre = (low + high) * 0.5f;
    float farthest = 0.0f;
    for (const MeshRest& mesh : m_Rest)
        for (const D3DXVECTOR3& p : mesh.m_Positions)
        {
            const D3DXVECTOR3 d = p - centre;
            farthest = std::max(farthest, D3DXVec3Length(&d));
        }
    for (MeshRest& mesh : m_Rest)
    {
        mesh.m_Falloff.resize(mesh.m_Positions.size());
        for (size_t i = 0; i < mesh.m_Positions.size(); ++i)
        {
            const D3DXVECTOR3 d = mesh.m_Positions[i] - centre;
            // With a farthest distance of 10, a vertex 5 from the centre gets 0.5. If all vertices
            // share one point the weight is 1, which avoids dividing by zero.
            mesh.m_Falloff[i] = farthest > kSmallValue ? D3DXVec3Length(&d) / farthest : 1.0f;
        }
    }
    m_bPrepared = true;
}

void MaxNoiseModifier::Apply(Object* pObject)
{
    if (pObject->GetType() != ObjectType::GeomObject)
        return;
    CNoiseMeshVertices* pMeshes = dynamic_cast<CNoiseMeshVertices*>(pObject);
    if (!pMeshes)
        return;
    if (!m_bPrepared)
        Prepare(pMeshes);

    const double t = m_Clock.GetTime();
    // A second call at the same clock time must not advance the phase or the drift again.
    if (std::fabs(t - m_LastTime) <= kSmallValue)
        return;
    // The phase is summed from time steps instead of taken as time * frequency, so a new frequency
    // changes the pace without making the noise jump.
    m_fPhase += static_cast<float>(m_Clock.GetDelta()) * m_fFrequency;
    m_LastTime = t;

    float factor = 1.0f;
    if (m_bCameraFade)
    {
        if (!g_pModifierCamera)
            return;
        const D3DXMATRIX& own = pObject->GetWorldMatrix();
        const D3DXMATRIX& eye = g_pModifierCamera->GetWorldMatrix();
        const D3DXVECTOR3 between(own._41 - eye._41, own._42 - eye._42, own._43 - eye._43);
        const float d = D3DXVec3Length(&between);
        // Beyond the far distance the vertices are left as last written; the phase has already
        // moved on, but the drift has not.
        if (d > m_fFadeFar)
            return;
        // With near 10 and far 20, a distance of 15 gives 0.5. The divisor cannot be zero here:
        // the distance is above near and not above far, so far is greater than near.
        if (d > m_fFadeNear)
            factor = (m_fFadeFar - d) / (m_fFadeFar - m_fFadeNear);
    }

    m_Drift += m_DriftDirection * m_fDriftRate;
    const float w = m_fPhase + m_fPhaseOffset;
    for (unsigned m = 0; m < m_Rest.size(); ++m)
    {
        const MeshRest& rest = m_Rest[m];
        unsigned nCount = 0, nStride = 0;
        BYTE* pVertices = pMeshes->GetNoiseVertices(m, &nCount, &nStride);
        if (!pVertices || nStride < sizeof(D3DXVECTOR3))
            continue;
        // The mesh may hold a different number of vertices than when the rest shape was read, so
        // only those present in both are touched.
        const unsigned n = std::min<unsigned>(nCount, static_cast<unsigned>(rest.m_Positions.size()));
        for (unsigned i = 0; i < n; ++i)
        {
            // Displacement starts from the rest position and not from the live vertex, so it does
            // not build up from call to call.
            const D3DXVECTOR3& o = rest.m_Positions[i];
            const D3DXVECTOR3 p = o * m_fScale + m_Drift;
            const float f = m_bFalloff ? factor * rest.m_Falloff[i] : factor;
            const D3DXVECTOR3 moved(o.x + PerlinNoise(p.y, p.z, w) * m_Strength.x * f,
                                    o.y + PerlinNoise(p.x, p.z, w) * m_Strength.y * f,
                                    o.z + PerlinNoise(p.x, p.y, w) * m_Strength.z * f);
            WritePosition(pVertices + static_cast<size_t>(i) * nStride, moved);
        }
    }
}

// Works like the mesh modifier for a single point, without drift, falloff or stored state: the
// same point, time and parameters give the same result.
D3DXVECTOR3 NoiseDisplacePoint(const D3DXVECTOR3& point, float time, const NoiseDisplaceParams& params)
{
    const float k = params.m_fScale;
    const float w = params.m_fFrequency * time;
    return point + D3DXVECTOR3(PerlinNoise(k * point.y, k * point.z, w) * params.m_Strength.x,
                               PerlinNoise(k * point.x, k * point.z, w) * params.m_Strength.y,
                               PerlinNoise(k * point.x, k * point.y, w) * params.m_Strength.z);
}

// A range of zero or less switches its axis off. Speeds are distances per millisecond, since Apply
// multiplies them by elapsedMs.
VertexJitterParams::VertexJitterParams(float rangeX, float rangeY, float rangeZ, float minSpeed, float maxSpeed)
{
    const float ranges[3] = {rangeX, rangeY, rangeZ};
    for (int i = 0; i < 3; ++i)
    {
        m_bAxis[i] = ranges[i] > 0.0f;
        m_MinOffset[i] = 0.0f;
        m_MaxOffset[i] = ranges[i];
        m_MinSpeed[i] = minSpeed;
        m_MaxSpeed[i] = maxSpeed;
    }
}

// The axes lie flat, three to a vertex: the y axis of vertex 2 is entry 2 * 3 + 1 = 7, and i % 3
// gives the axis back.
CVertexJitter::CVertexJitter(const VertexJitterParams& params, unsigned nVertexCount)
    : m_Params(params), m_Axes(static_cast<size_t>(nVertexCount) * 3)
{
    for (size_t i = 0; i < m_Axes.size(); ++i)
        DrawTarget(m_Axes[i], static_cast<int>(i % 3));
}

// The target takes its sign from the direction, so the direction must be set before this is
// called.
void CVertexJitter::DrawTarget(Axis& axis, int nAxis)
{
    axis.m_fTarget = axis.m_fDirection * RandomFloat(m_Params.m_MinOffset[nAxis], m_Params.m_MaxOffset[nAxis]);
    axis.m_fSpeed = RandomFloat(m_Params.m_MinSpeed[nAxis], m_Params.m_MaxSpeed[nAxis]);
}

// Adds each step to the live vertex as well as to the stored offset. The buffer must therefore
// keep its contents between calls, and changes made to it by others are preserved.
void CVertexJitter::Apply(float elapsedMs, BYTE* pVertices, unsigned nCount, unsigned nStride)
{
    if (!pVertices || nStride < sizeof(D3DXVECTOR3))
        return;
    const unsigned n = std::min<unsigned>(nCount, static_cast<unsigned>(m_Axes.size() / 3));
    for (unsigned v = 0; v < n; ++v)
    {
        BYTE* pVertex = pVertices + static_cast<size_t>(v) * nStride;
        D3DXVECTOR3 p = ReadPosition(pVertex);
        for (int a = 0; a < 3; ++a)
        {
            if (!m_Params.m_bAxis[a])
                continue;
            Axis& axis = m_Axes[static_cast<size_t>(v) * 3 + a];
            const float step = elapsedMs * axis.m_fSpeed * axis.m_fDirection;
            axis.m_fOffset += step;
            SetComponent(p, a, Component(p, a) + step);
            // Passing the target turns the vertex round towards a new one on
            // the other side of where it started.
            if ((axis.m_fOffset - axis.m_fTarget) * axis.m_fDirection >= 0.0f)
            {
                // Multiplying by the direction lets one test serve both ways: going down to -0.3,
                // an offset of -0.35 gives -0.05 * -1 = 0.05 and turns. The direction flips first
                // because DrawTarget signs the new target with it.
                axis.m_fDirection = -axis.m_fDirection;
                DrawTarget(axis, a);
            }
        }
        WritePosition(pVertex, p);
    }
}

// A vertex number outside the jittered set gives a zero offset.
D3DXVECTOR3 CVertexJitter::GetOffset(unsigned nVertex) const
{
    D3DXVECTOR3 offset(0.0f, 0.0f, 0.0f);
    if (static_cast<size_t>(nVertex) * 3 + 2 < m_Axes.size())
        for (int a = 0; a < 3; ++a)
            SetComponent(offset, a, m_Axes[static_cast<size_t>(nVertex) * 3 + a].m_fOffset);
    return offset;
}
