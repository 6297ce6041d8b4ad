// Noise modifiers without a device: the noise coordinate against the noise
// function it samples, its axes, ranges, seeds and fades on a clock the test
// sets; the node modifiers through the hierarchy pass; the vertex noise on a
// geometric object that offers its vertex copies; the vertex jitter.
#include "SceneTestSupport.h"

#include "Engine/Camera.h"
#include "Engine/Noise.h"
#include "Engine/NoiseModifiers.h"
#include "Engine/SceneObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace SceneTesting;

namespace
{
// The clock is global and moves only when a test calls this, so every elapsed time below is an
// exact difference between two calls.
void At(float seconds)
{
    GetGlobalTimer()->SetTime(seconds);
}

// The raw noise of the three axes at a place, clock times and seeds.
D3DXVECTOR3 RawNoise(const D3DXVECTOR3& p, const D3DXVECTOR3& k, const D3DXVECTOR3& t, const D3DXVECTOR3& seed)
{
    // Each axis samples the two other coordinates plus its own clock and seed, and the clock takes
    // a different argument slot per axis: third for x, second for y, first for z. Swapping
    // arguments samples another point of the noise, so this order has to match the one CNoiseCoord
    // uses.
    return D3DXVECTOR3(PerlinNoise(p.y * k.y, p.z * k.z, t.x + seed.x), PerlinNoise(p.x * k.x, t.y + seed.y, p.z * k.z),
                       PerlinNoise(t.z + seed.z, p.x * k.x, p.y * k.y));
}

// Clock and modifier camera are globals that outlive a test. Each test starts at time zero, and
// the camera pointer is cleared afterwards because the distance test points it at a Camera on its
// own stack.
class NoiseModifiersTest : public testing::Test
{
protected:
    void SetUp() override { At(0.0f); }
    void TearDown() override { g_pModifierCamera = nullptr; }
};

TEST_F(NoiseModifiersTest, AxesAmplitudesAndRangesShapeTheNoise)
{
    // Scales and seeds differ per axis, so a mix-up between axes changes the result. The x axis,
    // for example, samples (-1.7 * 1.3, 2.9 * 0.4, 1.37 + 0.25) = (-2.21, 1.16, 1.62).
    const D3DXVECTOR3 place(3.3f, -1.7f, 2.9f), scale(0.7f, 1.3f, 0.4f), seed(0.25f, 10.5f, 40.75f);
    const float t = 1.37f;
    const D3DXVECTOR3 raw = RawNoise(place, scale, D3DXVECTOR3(t, t, t), seed);
    // The place is chosen so that no axis samples a zero of the noise.
    ASSERT_GT(std::fabs(raw.x), 0.01f);
    ASSERT_GT(std::fabs(raw.y), 0.01f);
    ASSERT_GT(std::fabs(raw.z), 0.01f);

    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; whatever depends
        // on the raw noise goes into the expected value instead.
        void (*configure)(CNoiseCoord&);
        D3DXVECTOR3 expected;
    };
    // A range maps raw noise from -1..1 onto low..high. With the ends 3 and 1 that is 1 + (raw +
    // 1), so a raw value of 0 gives 2; the high end is the first argument.
    const Case kCases[] = {
        {"NoAxisOn", [](CNoiseCoord&) {}, D3DXVECTOR3(0, 0, 0)},
        {"ZeroAmplitudeTurnsNothingOn", [](CNoiseCoord& n) { n.SetAmplitude(0.0f); }, D3DXVECTOR3(0, 0, 0)},
        {"OneAmplitude", [](CNoiseCoord& n) { n.SetAmplitude(2.0f); }, raw * 2.0f},
        {"OnlyY", [](CNoiseCoord& n) { n.SetAmplitude3(D3DXVECTOR3(0.0f, 0.2f, 0.0f)); },
         D3DXVECTOR3(0.0f, raw.y * 0.2f, 0.0f)},
        {"AxesOnStayOn",
         [](CNoiseCoord& n) {
             n.SetAmplitude3(D3DXVECTOR3(1.0f, 0.0f, 0.0f));
             // The second call replaces the amplitudes instead of adding to them: x falls back to
             // zero and z gives three times its raw noise.
             n.SetAmplitude3(D3DXVECTOR3(0.0f, 0.0f, 3.0f));
         },
         D3DXVECTOR3(0.0f, 0.0f, raw.z * 3.0f)},
        {"Range",
         [](CNoiseCoord& n) { n.SetRange(D3DXVECTOR3(3.0f, 3.0f, 0.0f), D3DXVECTOR3(1.0f, 1.0f, 0.0f)); },
         D3DXVECTOR3(1.0f + (raw.x + 1.0f), 1.0f + (raw.y + 1.0f), 0.0f)},
        {"AmplitudeAfterRangeIsSignedAgain",
         [](CNoiseCoord& n) {
             n.SetRange(D3DXVECTOR3(3.0f, 3.0f, 3.0f), D3DXVECTOR3(1.0f, 1.0f, 1.0f));
             // Had the range mapping stayed in force, each axis would give 2 + raw here instead of
             // raw.
             n.SetAmplitude(1.0f);
         },
         raw},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The previous case left the clock at 1.37. It has to be back at zero before the noise is
        // built, so that exactly 1.37 s have passed when the value is read.
        At(0.0f);
        CNoiseCoord noise;
        noise.SetPosition(place);
        noise.SetScale3(scale);
        noise.SetSeed3(seed);
        c.configure(noise);
        At(t);
        ExpectVectorNear(noise.GetValue(), c.expected);
    }
}

TEST_F(NoiseModifiersTest, RangeValuesStayBetweenTheEnds)
{
    CNoiseCoord noise;
    noise.SetRange(D3DXVECTOR3(3.0f, 3.0f, 3.0f), D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    noise.SetScale(0.37f);
    // Both start at the opposite end of the range, so the samples pull them apart.
    float lowest = 3.0f, highest = 1.0f;
    for (int i = 0; i < 500; ++i)
    {
        At(i * 0.173f);
        // The place moves by a different step on each axis while the clock runs on, so the 500
        // samples spread over the noise instead of staying near one spot.
        noise.SetPosition(D3DXVECTOR3(i * 0.71f, i * -0.29f, i * 0.53f));
        const D3DXVECTOR3 v = noise.GetValue();
        for (float c : {v.x, v.y, v.z})
        {
            lowest = std::min(lowest, c);
            highest = std::max(highest, c);
        }
    }
    EXPECT_GE(lowest, 1.0f);
    EXPECT_LE(highest, 3.0f);
    // Spread over most of the range, not stuck in the middle.
    EXPECT_LT(lowest, 1.6f);
    EXPECT_GT(highest, 2.4f);
}

TEST_F(NoiseModifiersTest, FrequencyDrivesTheClocksAndSeedsLockInAtTheFirstValue)
{
    const D3DXVECTOR3 place(1.5f, 2.25f, -0.75f), scale(1.0f, 1.0f, 1.0f);
    CNoiseCoord noise;
    noise.SetPosition(place);
    noise.SetScale(1.0f);
    noise.SetAmplitude(1.0f);
    // Each axis has its own clock, elapsed time times frequency: after 0.4 s they stand at 0.8,
    // 0.2 and 1.2.
    noise.SetFrequency3(2.0f, 0.5f, 3.0f);
    ExpectVectorNear(noise.GetFrequency(), D3DXVECTOR3(2.0f, 0.5f, 3.0f));
    noise.SetSeed(5.0f);

    At(0.4f);
    ExpectVectorNear(noise.GetValue(), RawNoise(place, scale, D3DXVECTOR3(0.8f, 0.2f, 1.2f), D3DXVECTOR3(5, 5, 5)));

    // A later seed is stored but the value keeps the first one.
    noise.SetSeed(100.0f);
    At(0.9f);
    ExpectVectorNear(noise.GetValue(), RawNoise(place, scale, D3DXVECTOR3(1.8f, 0.45f, 2.7f), D3DXVECTOR3(5, 5, 5)));

    // A new frequency counts from the moment it is set.
    noise.SetFrequency(1.0f);
    // One second at frequency 1 adds 1 to each clock, 1.8 to 2.8, 0.45 to 1.45 and 2.7 to 3.7.
    // Time multiplied by the new frequency would give 1.9 on all three and make the noise jump.
    At(1.9f);
    ExpectVectorNear(noise.GetValue(), RawNoise(place, scale, D3DXVECTOR3(2.8f, 1.45f, 3.7f), D3DXVECTOR3(5, 5, 5)));
}

TEST_F(NoiseModifiersTest, FadesMoveTheWeightOverTheirTime)
{
    CNoiseCoord noise;
    // A range of one value makes the output the weight itself.
    noise.SetRange(D3DXVECTOR3(1.0f, 1.0f, 1.0f), D3DXVECTOR3(1.0f, 1.0f, 1.0f));
    noise.FadeTo(0.0f, 2.0f);
    // The weight falls in a straight line from 1, as 1 - t / 2: 0.25 at 1.5 s. Past the end of the
    // fade it holds the target.
    const std::pair<float, float> kSteps[] = {{0.0f, 1.0f}, {1.0f, 0.5f}, {1.5f, 0.25f}, {2.0f, 0.0f}, {5.0f, 0.0f}};
    for (const auto& step : kSteps)
    {
        At(step.first);
        ExpectVectorNear(noise.GetValue(), D3DXVECTOR3(step.second, step.second, step.second));
        EXPECT_NEAR(noise.GetWeight(), step.second, 1e-5f) << step.first;
    }
    // No time at all: at once, and a running fade stops.
    noise.FadeTo(1.0f, 10.0f);
    At(6.0f);
    noise.GetValue();
    noise.FadeTo(0.75f, 0.0f);
    // The ten-second fade began at 5 s and would have reached 0.4 by now; the value must still be
    // 0.75.
    At(9.0f);
    ExpectVectorNear(noise.GetValue(), D3DXVECTOR3(0.75f, 0.75f, 0.75f));
}

TEST_F(NoiseModifiersTest, RotationTurnsTheNodeAboutItsOwnOriginEveryFrameAfresh)
{
    Object root("Root"), flame("Flame");
    root.AddChild(&flame);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2.0f, 2.0f, 2.0f);
    const D3DXMATRIX local = scale * Translation(4.0f, -3.0f, 7.0f);
    flame.SetLocalMatrix(local);
    flame.SetStatic(false);

    CNoiseRotation rotation;
    rotation.SetAmplitude3(D3DXVECTOR3(0.3f, 0.2f, 0.4f));
    rotation.SetScale(0.1f);
    rotation.SetFrequency(1.0f);
    EXPECT_EQ(rotation.GetTypeName(), "NoiseRotation");
    flame.AddModifier(&rotation);

    // The reference noise is sampled where the node stands.
    CNoiseCoord reference;
    reference.SetAmplitude3(D3DXVECTOR3(0.3f, 0.2f, 0.4f));
    reference.SetScale(0.1f);
    // The reference gets the node's translation as its place. It was also built at time zero, so
    // its clocks agree with those of the modifier.
    reference.SetPosition(D3DXVECTOR3(4.0f, -3.0f, 7.0f));

    // The repeated 0.7 runs the pass twice at one moment. A rotation applied on top of the last
    // frame's matrix would turn the node twice and fail there.
    for (float t : {0.7f, 0.7f, 1.3f})
    {
        At(t);
        // The flame's world matrix from its local one, then its modifiers.
        root.UpdateHierarchy();
        const D3DXVECTOR3 n = reference.GetValue();
        D3DXMATRIX rx, ry, rz;
        D3DXMatrixRotationX(&rx, n.x);
        D3DXMatrixRotationY(&ry, n.y);
        D3DXMatrixRotationZ(&rz, n.z);
        // D3DX matrices act on row vectors, so the leftmost applies first: the turn about y, then
        // x, then z, all before the node's own scale and translation.
        ExpectMatrixNear(flame.GetWorldMatrix(), ry * rx * rz * local);
    }
    // It turns about its own origin: the position stays.
    EXPECT_NEAR(flame.GetWorldMatrix()._41, 4.0f, 1e-5f);
    EXPECT_NEAR(flame.GetWorldMatrix()._43, 7.0f, 1e-5f);
}

TEST_F(NoiseModifiersTest, ModifiersMakeStaticNodesDynamicAndZeroNoiseKeepsTheMatrix)
{
    const D3DXMATRIX world = Translation(1.0f, 2.0f, 3.0f);
    // No amplitude or range is set, so the noise is zero on every axis; the node must still lose
    // its static flag.
    CNoiseRotation still;
    Object node("Node");
    node.SetWorldMatrix(world);
    node.SetStatic(true);
    At(0.5f);
    still.Apply(&node);
    ExpectMatrixNear(node.GetWorldMatrix(), world);
    EXPECT_FALSE(node.IsStatic());

    // Translation after the node's matrix, scaling before it.
    CNoiseTranslation shift;
    // Equal ends pin the output to (1, 2, 3) whatever the noise samples, so the expected matrix
    // needs no noise value.
    shift.SetRange(D3DXVECTOR3(1.0f, 2.0f, 3.0f), D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(shift.GetTypeName(), "NoiseTranslation");
    D3DXMATRIX turned;
    D3DXMatrixRotationZ(&turned, 1.0f);
    // A turned and shifted matrix shows the order of the product: translating afterwards gives x =
    // 5 + 1 = 6, while translating first would turn the shift and give about 3.86.
    turned._41 = 5.0f;
    node.SetWorldMatrix(turned);
    node.SetStatic(true);
    shift.Apply(&node);
    ExpectMatrixNear(node.GetWorldMatrix(), turned * Translation(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(node.IsStatic());

    CNoiseScaling grow;
    grow.SetRange(D3DXVECTOR3(2.0f, 3.0f, 4.0f), D3DXVECTOR3(2.0f, 3.0f, 4.0f));
    // The translation above changed the world matrix, so it is set again. Scaling first keeps the
    // shift at 5; scaling last would double it to 10.
    node.SetWorldMatrix(turned);
    grow.Apply(&node);
    D3DXMATRIX s;
    D3DXMatrixScaling(&s, 2.0f, 3.0f, 4.0f);
    ExpectMatrixNear(node.GetWorldMatrix(), s * turned);
}

// A geometric object as the vertex noise sees it: one or more meshes of
// position-and-colour vertices.
class CNoisyObject : public Object, public CNoiseMeshVertices
{
public:
    // The position has to stay the first member: the noise receives only a start address, a count
    // and a stride, with nothing to say where in a vertex the position lies.
    struct Vertex
    {
        D3DXVECTOR3 position;
        DWORD colour;
    };

    explicit CNoisyObject(std::vector<std::vector<Vertex>> meshes) : Object("Noisy"), m_Meshes(std::move(meshes)) {}
    int GetType() override { return ObjectType::GeomObject; }
    unsigned GetNoiseMeshCount() override { return static_cast<unsigned>(m_Meshes.size()); }
    // Hands out the vertex storage itself, so the tests read the displaced positions straight from
    // m_Meshes. nMesh is used as an index and must lie below GetNoiseMeshCount().
    BYTE* GetNoiseVertices(unsigned nMesh, unsigned* pCount, unsigned* pStride) override
    {
        *pCount = static_cast<unsigned>(m_Meshes[nMesh].size());
        *pStride = sizeof(Vertex);
        return reinterpret_cast<BYTE*>(m_Meshes[nMesh].data());
    }

    std::vector<std::vector<Vertex>> m_Meshes;
};

TEST_F(NoiseModifiersTest, VertexNoiseDisplacesAroundTheRestShape)
{
    const std::vector<CNoisyObject::Vertex> rest = {
        {D3DXVECTOR3(0, 0, 0), 0xFF0000FF}, {D3DXVECTOR3(4, 0, 0), 0xFF00FF00}, {D3DXVECTOR3(0, 2, 6), 0xFFFF0000}};
    // The second mesh repeats one vertex of the first, to show that the displacement depends on
    // the rest position and not on the mesh or the index.
    CNoisyObject object({rest, {rest[1]}});
    MaxNoiseModifier noise;
    const D3DXVECTOR3 strength(1.0f, 2.0f, 0.5f);
    noise.SetParameters(0.3f, 2.0f, 0.25f, strength, false);
    noise.SetDrift(D3DXVECTOR3(1.0f, 0.0f, 0.0f), 0.5f);

    At(0.5f);
    GetGlobalTimer()->SetDelta(0.5f);
    noise.Apply(&object);
    // Time times speed plus offset, 0.5 * 2 + 0.25 = 1.25. Unlike in RawNoise, the phase is the
    // third noise argument on all three axes.
    const float phase = 0.5f * 2.0f + 0.25f;
    const D3DXVECTOR3 drift(0.5f, 0.0f, 0.0f);
    for (size_t i = 0; i < rest.size(); ++i)
    {
        const D3DXVECTOR3 o = rest[i].position;
        // The vertex at (4, 0, 0), for example, samples at (4 * 0.3 + 0.5, 0, 0) = (1.7, 0, 0).
        const D3DXVECTOR3 p = o * 0.3f + drift;
        const D3DXVECTOR3 expected(o.x + PerlinNoise(p.y, p.z, phase) * strength.x,
                                   o.y + PerlinNoise(p.x, p.z, phase) * strength.y,
                                   o.z + PerlinNoise(p.x, p.y, phase) * strength.z);
        ExpectVectorNear(object.m_Meshes[0][i].position, expected);
        EXPECT_EQ(object.m_Meshes[0][i].colour, rest[i].colour) << "only positions move";
    }
    ExpectVectorNear(object.m_Meshes[1][0].position, object.m_Meshes[0][1].position);
    EXPECT_NE(object.m_Meshes[0][2].position, rest[2].position);

    // Without time passing nothing changes, not even the drift.
    const std::vector<CNoisyObject::Vertex> moved = object.m_Meshes[0];
    // The timer's delta is still 0.5; only the clock has not moved. Drift added from the delta
    // alone would shift the vertices here.
    noise.Apply(&object);
    for (size_t i = 0; i < rest.size(); ++i)
        ExpectVectorNear(object.m_Meshes[0][i].position, moved[i].position);

    // Preparing again (a new phase offset) keeps the first rest shape: with
    // no strength the vertices return to it exactly.
    noise.SetPhaseOffset(1.0f);
    noise.SetStrength(D3DXVECTOR3(0, 0, 0));
    // The clock has to move on, since an Apply at an unchanged time leaves the vertices as they
    // are.
    At(1.0f);
    noise.Apply(&object);
    for (size_t i = 0; i < rest.size(); ++i)
        ExpectVectorNear(object.m_Meshes[0][i].position, rest[i].position, 0.0f);
}

TEST_F(NoiseModifiersTest, VertexNoiseFadesWithCameraDistanceAndFromTheCentre)
{
    // The first vertex at the edge of the box, the second at its centre.
    const std::vector<CNoisyObject::Vertex> rest = {{D3DXVECTOR3(-2, 1, 1), 0}, {D3DXVECTOR3(0, 1, 1), 0},
                                                    {D3DXVECTOR3(2, 1, 1), 0}};
    Camera camera("Eye");
    struct Case
    {
        const char* name;
        bool bCamera;
        float distance;
        bool bFalloff;
        // A negative factor marks the case without a camera, which is then expected to move
        // nothing.
        float factorEdge, factorCentre; // of the full displacement
    };
    // The camera fade runs from 20 to 60, so a distance of 40 gives (60 - 40) / (60 - 20) = 0.5.
    // The falloff case stays at 5, where the camera takes nothing away and only the falloff shows.
    const Case kCases[] = {
        {"NoCameraNoFade", false, 0.0f, false, -1.0f, -1.0f},
        {"Near", true, 5.0f, false, 1.0f, 1.0f},
        {"Between", true, 40.0f, false, 0.5f, 0.5f},
        {"BeyondFar", true, 80.0f, false, 0.0f, 0.0f},
        {"FalloffHoldsTheCentre", true, 5.0f, true, 1.0f, 0.0f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        At(0.0f);
        CNoisyObject object({rest});
        CNoisyObject reference({rest});
        MaxNoiseModifier noise, full;
        const D3DXVECTOR3 strength(0.0f, 3.0f, 3.0f);
        noise.SetParameters(0.45f, 1.0f, 0.6f, strength, c.bFalloff);
        // Same noise without falloff or camera fade: its displacement is the full one that the
        // factors scale.
        full.SetParameters(0.45f, 1.0f, 0.6f, strength, false);
        noise.SetCameraFade(true, 20.0f, 60.0f);
        camera.SetWorldMatrix(Translation(0.0f, 0.0f, c.distance));
        // Set in every case, to null as well, so that no case inherits the camera of the one
        // before.
        g_pModifierCamera = c.bCamera ? &camera : nullptr;
        At(1.0f);
        GetGlobalTimer()->SetDelta(1.0f);
        noise.Apply(&object);
        full.Apply(&reference);
        for (size_t i : {size_t(0), size_t(1)})
        {
            const float factor = i == 0 ? c.factorEdge : c.factorCentre;
            const D3DXVECTOR3 fullMove = reference.m_Meshes[0][i].position - rest[i].position;
            // If the full displacement were zero, any factor would pass the comparison below.
            ASSERT_GT(D3DXVec3Length(&fullMove), 0.01f);
            // A camera fade without a camera leaves the mesh alone.
            const D3DXVECTOR3 expected = rest[i].position + fullMove * (factor < 0.0f ? 0.0f : factor);
            ExpectVectorNear(object.m_Meshes[0][i].position, expected);
        }
    }
}

TEST_F(NoiseModifiersTest, VertexNoiseLeavesOtherNodesAlone)
{
    Object plain("Plain");
    plain.SetWorldMatrix(Translation(1, 2, 3));
    MaxNoiseModifier noise;
    // A large strength, so that any effect on a node without noise vertices would be plain to see.
    noise.SetStrength(D3DXVECTOR3(5, 5, 5));
    At(1.0f);
    noise.Apply(&plain);
    ExpectMatrixNear(plain.GetWorldMatrix(), Translation(1, 2, 3));
}

TEST_F(NoiseModifiersTest, JitteredVerticesSwingWithinTheirRangeOnTheirAxesOnly)
{
    // Fixes the std::rand sequence, so whatever is drawn from it repeats from run to run.
    std::srand(7);
    // Ranges for x, y and z, then the slowest and fastest speed in units per millisecond. A range
    // of zero switches its axis off, as y shows.
    const VertexJitterParams params(0.5f, 0.0f, 2.0f, 0.001f, 0.004f);
    EXPECT_TRUE(params.m_bAxis[0]);
    EXPECT_FALSE(params.m_bAxis[1]);
    std::vector<D3DXVECTOR3> start = {D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(-4, 0, 8)};
    std::vector<D3DXVECTOR3> vertices = start;
    CVertexJitter jitter(params, 2);
    float widestX = 0.0f, widestZ = 0.0f;
    bool bSwungBackX = false;
    for (int step = 0; step < 5000; ++step)
    {
        // The same array goes in on every step, already displaced by the steps before, so the
        // result must not pile up beyond the current offset.
        jitter.Apply(16.0f, reinterpret_cast<BYTE*>(vertices.data()), 2, sizeof(D3DXVECTOR3));
        for (unsigned v = 0; v < 2; ++v)
        {
            const D3DXVECTOR3 offset = jitter.GetOffset(v);
            ExpectVectorNear(vertices[v], start[v] + offset, 1e-3f);
            EXPECT_EQ(offset.y, 0.0f);
            // A step may carry a vertex past its target by one step's length.
            ASSERT_LE(std::fabs(offset.x), 0.5f + 16.0f * 0.004f);
            ASSERT_LE(std::fabs(offset.z), 2.0f + 16.0f * 0.004f);
            widestX = std::max(widestX, std::fabs(offset.x));
            widestZ = std::max(widestZ, std::fabs(offset.z));
            // The widest values are absolute and cannot tell the sides apart, so a swing to
            // negative x is recorded separately.
            bSwungBackX = bSwungBackX || offset.x < -0.05f;
        }
    }
    // Half of each range must be reached within the 5000 steps of 16 ms; offsets that hardly move
    // would pass the upper limits alone.
    EXPECT_GT(widestX, 0.25f);
    EXPECT_GT(widestZ, 1.0f);
    EXPECT_TRUE(bSwungBackX) << "the vertices swing to both sides";
}
} // namespace
