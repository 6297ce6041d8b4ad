// The least-used random selector: every item once before any twice, never the
// same item twice in a row while another exists, and an empty selector that
// hands out the default item without changing.
#include "LeastUsedRandomSelector.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
class LeastUsedRandomSelectorTest : public testing::Test
{
protected:
    void SetUp() override { std::srand(12345); }

    // A selector of "A", "B", "C" whose counts and current index are driven
    // to the given state by draws.
    static LeastUsedRandomSelector<std::string> MakeAbc()
    {
        LeastUsedRandomSelector<std::string> s;
        for (const char* p : {"A", "B", "C"})
            s.Add(p);
        return s;
    }
};

TEST_F(LeastUsedRandomSelectorTest, EveryItemComesOnceBeforeAnyComesTwice)
{
    for (int round = 0; round < 50; ++round)
    {
        LeastUsedRandomSelector<std::string> s = MakeAbc();
        std::set<std::string> firstThree;
        for (int i = 0; i < 3; ++i)
            firstThree.insert(s.Next());
        EXPECT_EQ(firstThree.size(), 3u);
        EXPECT_EQ(s.GetUseCounts(), (std::vector<int>{1, 1, 1}));
        // After that the counts never differ by more than one.
        for (int i = 0; i < 30; ++i)
        {
            s.Next();
            const auto counts = s.GetUseCounts();
            EXPECT_LE(*std::max_element(counts.begin(), counts.end()) -
                          *std::min_element(counts.begin(), counts.end()),
                      1);
        }
    }
}

TEST_F(LeastUsedRandomSelectorTest, NeverTheSameItemTwiceInARowWhileAnotherExists)
{
    LeastUsedRandomSelector<int> s;
    s.Add(10);
    s.Add(20);
    int last = s.Next();
    for (int i = 0; i < 200; ++i)
    {
        const int next = s.Next();
        EXPECT_NE(next, last);
        last = next;
    }
}

TEST_F(LeastUsedRandomSelectorTest, TheCurrentItemIsExcludedEvenWhenUsedLeast)
{
    // Counts (3, 1) with the current index 1: index 0 comes next.
    LeastUsedRandomSelector<int> s;
    s.Add(0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(s.Next(), 0);
    s.Add(1);
    EXPECT_EQ(s.Next(), 1);
    ASSERT_EQ(s.GetUseCounts(), (std::vector<int>{3, 1}));
    EXPECT_EQ(s.Next(), 0);
}

TEST_F(LeastUsedRandomSelectorTest, CandidatesAreTheLeastUsedApartFromTheCurrentOne)
{
    struct Case
    {
        std::vector<int> counts;
        std::vector<int> expected;
    };
    // The exclusion list holds only what a draw puts in, so GetLeastUsed on
    // its own sees every index.
    LeastUsedRandomSelector<int> s;
    for (const Case& c : std::vector<Case>{{{0, 1, 1}, {0}}, {{1, 1, 1}, {0, 1, 2}}, {{3, 1}, {1}}, {{}, {}}})
        EXPECT_EQ(s.GetLeastUsed(c.counts), c.expected);

    // Drawn state: after three draws every count is 1; the current item is
    // never a candidate.
    LeastUsedRandomSelector<std::string> abc = MakeAbc();
    for (int i = 0; i < 3; ++i)
        abc.Next();
    const int current = abc.GetCurrentIndex();
    std::vector<int> expected;
    for (int i = 0; i < 3; ++i)
        if (i != current)
            expected.push_back(i);
    EXPECT_EQ(abc.GetCandidates(), expected);
    // A draw without counting picks one of them.
    const int second = abc.Choose();
    EXPECT_NE(second, current);
}

TEST_F(LeastUsedRandomSelectorTest, AfterIndexTwoOfCountsZeroOneOneTheNextIsIndexZero)
{
    // Items 0, 1, 2; draw so that counts are (0, 1, 1) with current 2.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        LeastUsedRandomSelector<int> s;
        for (int i = 0; i < 3; ++i)
            s.Add(i);
        const int a = s.Next();
        const int b = s.Next();
        if (a == 0 || b != 2)
            continue;
        ASSERT_EQ(s.GetUseCounts(), (std::vector<int>{0, 1, 1}));
        EXPECT_EQ(s.Next(), 0);
        return;
    }
    FAIL() << "no draw sequence reached counts (0, 1, 1) with current 2";
}

TEST_F(LeastUsedRandomSelectorTest, ASingleItemComesEveryTime)
{
    LeastUsedRandomSelector<int> s;
    s.Add(7);
    for (int i = 1; i <= 5; ++i)
    {
        EXPECT_EQ(s.Next(), 7);
        EXPECT_EQ(s.GetUseCounts()[0], i);
    }
}

TEST_F(LeastUsedRandomSelectorTest, AnAddedItemIsPreferredAndLiftsTheExclusion)
{
    LeastUsedRandomSelector<int> s;
    s.Add(0);
    s.Add(1);
    s.Next();
    s.Next();
    s.Add(2);
    EXPECT_EQ(s.GetCurrentIndex(), -1);
    // The new item is the only one of count 0.
    EXPECT_EQ(s.Next(), 2);
}

TEST_F(LeastUsedRandomSelectorTest, AnEmptySelectorGivesTheDefaultAndChangesNothing)
{
    LeastUsedRandomSelector<int*> pointers;
    EXPECT_EQ(pointers.Next(), nullptr);
    EXPECT_EQ(pointers.GetCurrentIndex(), 0);
    LeastUsedRandomSelector<unsigned> rates;
    EXPECT_EQ(rates.Next(), 0u);
    EXPECT_EQ(rates.Choose(), 0);
    rates.Advance();
    EXPECT_TRUE(rates.GetUseCounts().empty());
}

TEST_F(LeastUsedRandomSelectorTest, TiesAreBrokenAmongAllLeastUsedItems)
{
    // Over many fresh selectors each item comes first about equally often.
    std::map<int, int> firsts;
    for (int i = 0; i < 3000; ++i)
    {
        LeastUsedRandomSelector<int> s;
        for (int k = 0; k < 3; ++k)
            s.Add(k);
        ++firsts[s.Next()];
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(firsts[k], 800) << k;
}
} // namespace
