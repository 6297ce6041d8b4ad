#include "Engine/FastMath.h"
#include "Engine/Noise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

TEST(PerlinNoiseTest, ZeroAtWholeNumberPoints)
{
    for (float x : {0.0f, 1.0f, -1.0f, 17.0f, -200.0f, 255.0f, 256.0f, 4096.0f})
        for (float y : {0.0f, 3.0f, -7.0f})
            EXPECT_EQ(PerlinNoise(x, y, x - y), 0.0f) << x << " " << y;
}

TEST(PerlinNoiseTest, MatchesTheReferenceNoise)
{
    // Values of the reference implementation, which works in double.
    EXPECT_NEAR(PerlinNoise(3.14f, 42.0f, 7.0f), 0.136919958784, 2e-4);
    EXPECT_NEAR(PerlinNoise(0.5f, 0.5f, 0.5f), -0.25, 1e-6);
}

TEST(PerlinNoiseTest, RepeatsEvery256AndFloorsNegatives)
{
    const float points[][3] = {{0.25f, 0.5f, 0.75f}, {10.375f, 3.125f, 99.5f}, {200.5f, 0.0625f, 7.25f}};
    for (const auto& pt : points)
    {
        float value = PerlinNoise(pt[0], pt[1], pt[2]);
        EXPECT_NE(value, 0.0f);
        EXPECT_EQ(PerlinNoise(pt[0] + 256.0f, pt[1], pt[2]), value);
        EXPECT_EQ(PerlinNoise(pt[0], pt[1] - 256.0f, pt[2]), value);
        EXPECT_EQ(PerlinNoise(pt[0], pt[1], pt[2] + 512.0f), value);
    }
    // -0.5 lies in cell 255 with fraction 0.5.
    EXPECT_EQ(PerlinNoise(-0.5f, 1.25f, 2.5f), PerlinNoise(255.5f, 1.25f, 2.5f));
    EXPECT_EQ(PerlinNoise(0.75f, -1000.25f, 2.5f), PerlinNoise(0.75f, 23.75f, 2.5f));
}

TEST(PerlinNoiseTest, HugeAndOddCoordinatesStayInTable)
{
    EXPECT_EQ(PerlinNoise(3e9f, -3e9f, 1e30f), 0.0f);
    EXPECT_TRUE(std::isnan(PerlinNoise(NAN, 0.5f, 0.5f)));
}

TEST(FastSqrtTest, ExactSquares)
{
    EXPECT_EQ(FastSqrt(4.0f), 2.0f);
    EXPECT_EQ(FastSqrt(0.25f), 0.5f);
    EXPECT_EQ(FastSqrt(1.0f), 1.0f);
    EXPECT_EQ(FastSqrt(0.0f), 0.0f);
    EXPECT_NEAR(FastSqrt(2.0f), 1.41421f, 1e-4f);
}

TEST(FastSqrtTest, RelativeErrorAboutOnePartIn65536)
{
    for (float x = 1e-30f; x < 1e30f; x *= 1.0137f)
    {
        float exact = std::sqrt(x);
        ASSERT_LE(std::fabs(FastSqrt(x) - exact) / exact, 2.0f / 65536.0f) << x;
    }
}

} // namespace
