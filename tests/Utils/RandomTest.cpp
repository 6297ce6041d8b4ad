#include "Engine/Random.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

// A seed whose first rand() gives the wanted value, so the functions can be
// checked at the generator's ends.
unsigned SeedGiving(int wanted)
{
    for (unsigned seed = 0; seed < 10000000; ++seed)
    {
        std::srand(seed);
        if (std::rand() == wanted)
            return seed;
    }
    ADD_FAILURE() << "no seed gives " << wanted;
    return 0;
}

TEST(RandomTest, EndsOfTheGeneratorReachTheEndsOfTheRange)
{
    struct EndCase
    {
        int rand;
        float signedValue;
        float rangeValue;
    };
    for (const EndCase& c : {EndCase{0, -1.0f, -3.0f}, EndCase{32767, 1.0f, 5.0f}})
    {
        unsigned seed = SeedGiving(c.rand);
        std::srand(seed);
        EXPECT_EQ(RandomSigned(), c.signedValue) << c.rand;
        std::srand(seed);
        EXPECT_EQ(RandomFloat(-3.0f, 5.0f), c.rangeValue) << c.rand;
    }
}

TEST(RandomTest, StaysInRange)
{
    std::srand(12345);
    for (int i = 0; i < 10000; ++i)
    {
        float value = RandomFloat(2.0f, 3.0f);
        ASSERT_GE(value, 2.0f);
        ASSERT_LE(value, 3.0f);
        float signedValue = RandomSigned();
        ASSERT_GE(signedValue, -1.0f);
        ASSERT_LE(signedValue, 1.0f);
    }
    EXPECT_EQ(RandomFloat(2.0f, 2.0f), 2.0f);
}

} // namespace
