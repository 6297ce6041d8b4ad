#include "Engine/StringUtils.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace
{

TEST(FormatStringTest, FormatsLikePrintf)
{
    EXPECT_EQ(FormatString("%s_%03d.%x", "Log", 7, 255u), "Log_007.ff");
    EXPECT_EQ(FormatString(std::string("%s%%"), "50"), "50%");
    EXPECT_EQ(FormatString("%llu", 1ull << 40), "1099511627776");
}

TEST(FormatStringTest, KeepsAtMost4090Characters)
{
    struct LengthCase
    {
        int length;
        size_t expected;
    };
    for (const LengthCase& c : {LengthCase{1, 1}, LengthCase{4089, 4089}, LengthCase{4090, 4090},
                                LengthCase{4091, 0}, LengthCase{5000, 0}, LengthCase{20000, 0}})
    {
        std::string text = FormatString("%*s", c.length, "x");
        EXPECT_EQ(text.size(), c.expected) << c.length;
        if (c.expected)
        {
            EXPECT_EQ(text.back(), 'x') << c.length;
        }
    }
}

TEST(FormatStringTest, EmptyOutputIsEmpty)
{
    EXPECT_EQ(FormatString("%s", ""), "");
}

TEST(RotatingBufferTest, HandsOutTenBuffersInTurn)
{
    std::set<const char*> buffers;
    const char* pFirst = FormatToRotatingBuffer("first %d", 1);
    buffers.insert(pFirst);
    for (int i = 0; i < 9; ++i)
        buffers.insert(FormatToRotatingBuffer("call %d", i));
    EXPECT_EQ(buffers.size(), 10u);
    EXPECT_STREQ(pFirst, "first 1");

    EXPECT_EQ(GetCurrentRotatingBuffer(), pFirst);
    const char* pEleventh = FormatToRotatingBuffer("eleventh");
    EXPECT_EQ(pEleventh, pFirst);
    EXPECT_STREQ(pFirst, "eleventh");

    char* pNext = GetCurrentRotatingBuffer();
    AdvanceRotatingBuffer();
    EXPECT_NE(GetCurrentRotatingBuffer(), pNext);
}

TEST(RotatingBufferTest, CutsLongOutput)
{
    std::string text = FormatToRotatingBuffer("%*s", 20000, "x");
    EXPECT_EQ(text.size(), 14997u);
}

} // namespace
