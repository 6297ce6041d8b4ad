#include "Engine/Log.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace
{
const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{4} - ");

// Replaces every time stamp with "<T>" so texts can be compared whole.
std::string Unstamped(const std::string& text)
{
    return std::regex_replace(text, kStamp, "<T>");
}

std::string TempPath(const char* pszName)
{
    return TestEnv::RunPath(pszName);
}

// Text mode, as the log writes it ("\r\n" on disk).
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct StampCase
{
    const char* name;
    std::vector<const char*> messages;
    const char* expected;
    bool lineStartAfter;
};

class LogStampTest : public testing::TestWithParam<StampCase>
{
};

TEST_P(LogStampTest, StampsLineStarts)
{
    const StampCase& c = GetParam();
    CLogFile log;
    for (const char* pszMessage : c.messages)
        LogPrintf(&log, "%s", pszMessage);
    EXPECT_EQ(Unstamped(log.GetText()), c.expected);
    EXPECT_EQ(log.m_bLineStart, c.lineStartAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, LogStampTest,
    testing::Values(StampCase{"OneLine", {"word\n"}, "<T>word\n", true},
                    StampCase{"ContinuedLine", {"first ", "second\n"}, "<T>first second\n", true},
                    StampCase{"TwoLinesInOneCall", {"one\ntwo\n"}, "<T>one\n<T>two\n", true},
                    StampCase{"EmptyLineInside", {"a\n\nb"}, "<T>a\n<T>\n<T>b", false},
                    StampCase{"OnlyLineBreak", {"\n"}, "<T>\n", true},
                    StampCase{"EmptyAtLineStart", {""}, "<T>", false},
                    StampCase{"EmptyInsideLine", {"x", "", "y\n"}, "<T>xy\n", true}),
    [](const testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST(LogTest, OneCallStampsAllItsLinesWithOneTime)
{
    CLogFile log;
    LogPrintf(&log, "a\nb\nc\n");
    std::string text = log.GetText();
    std::smatch m;
    std::vector<std::string> stamps;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kStamp); it != std::sregex_iterator(); ++it)
        stamps.push_back(it->str());
    ASSERT_EQ(stamps.size(), 3u);
    EXPECT_EQ(stamps[0], stamps[1]);
    EXPECT_EQ(stamps[1], stamps[2]);
    EXPECT_EQ(text.size(), 3 * (16 + 2));
}

TEST(LogTest, LongMessageIsCutAt14997Characters)
{
    CLogFile log;
    std::string longText(20000, 'x');
    LogPrintf(&log, "%s", longText.c_str());
    EXPECT_EQ(Unstamped(log.GetText()), "<T>" + std::string(14997, 'x'));
}

TEST(LogTest, DirectWriteNeitherStampsNorMovesLineStart)
{
    CLogFile log;
    LogPrintf(&log, "begun ");
    log.Write("raw\n");
    LogPrintf(&log, "end\n");
    EXPECT_EQ(Unstamped(log.GetText()), "<T>begun raw\nend\n");
}

TEST(LogTest, BudgetSuspendsFileOutputAndHoldsTheLastTen)
{
    std::string path = TempPath("torvella-log-budget.log");
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str()));
    log.SetMaxLines(2);
    log.Write("one\n");
    log.Write("two\n");
    for (int i = 0; i < 12; ++i)
        log.Write(("held " + std::to_string(i) + "\n").c_str());
    const std::string warning = "WARNING! Maximum lines count was reached. Logging was suspended.\n";
    EXPECT_EQ(warning.size(), 65u);
    EXPECT_EQ(ReadFile(path), "one\ntwo\n" + warning);
    EXPECT_EQ(log.GetText(), "one\ntwo\n" + warning);

    log.SetMaxLines(-1);
    std::string expected = "one\ntwo\n" + warning;
    for (int i = 2; i < 12; ++i)
        expected += "held " + std::to_string(i) + "\n";
    EXPECT_EQ(ReadFile(path), expected);
    log.Write("after\n");
    EXPECT_EQ(ReadFile(path), expected + "after\n");
    log.Close();
    DeleteFileA(path.c_str());
}

TEST(LogTest, OpenRewritesTheFileAndKeepsTheFullPath)
{
    std::string path = TempPath("torvella-log-open.log");
    {
        CLogFile first;
        ASSERT_TRUE(first.Open(path.c_str()));
        first.Write("old run\n");
    }
    CLogFile log;
    ASSERT_TRUE(log.Open(path.c_str()));
    EXPECT_TRUE(log.m_bFileOpened);
    EXPECT_EQ(ReadFile(path), "");
    EXPECT_EQ(log.GetFileName(), path);
    LogPrintf(&log, "new run\n");
    EXPECT_EQ(ReadFile(path), log.GetText());

    EXPECT_TRUE(log.Close());
    EXPECT_FALSE(log.m_bFileOpened);
    LogPrintf(&log, "memory only\n");
    EXPECT_EQ(Unstamped(ReadFile(path)), "<T>new run\n");
    EXPECT_EQ(Unstamped(log.GetText()), "<T>new run\n<T>memory only\n");
    DeleteFileA(path.c_str());
}

TEST(LogTest, FailedOpenAndCloseOfUnopenedLogChangeNothing)
{
    CLogFile log;
    EXPECT_FALSE(log.Open("Z:\\no\\such\\folder\\x.log"));
    EXPECT_FALSE(log.m_bFileOpened);
    EXPECT_EQ(log.GetFileName(), "");
    EXPECT_TRUE(log.Close());
    EXPECT_EQ(log.GetText(), "");
}

TEST(LogTest, ExternLogPassesTextUnformatted)
{
    CLogFile target;
    CExternLog extern_(&target);
    extern_.WriteText(0, "100% sure\n");
    EXPECT_EQ(Unstamped(target.GetText()), "<T>100% sure\n");
    EXPECT_EQ(extern_.GetText(), "");
}

TEST(LogTest, LinesFromManyThreadsStayWhole)
{
    CLogFile log;
    const int kThreads = 8;
    const int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i)
                LogPrintf(&log, "thread %d line %d of the worker\n", t, i);
        });
    for (std::thread& thread : threads)
        thread.join();

    std::istringstream lines(log.GetText());
    const std::regex whole("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{4} - thread [0-7] line [0-9]+ of the worker");
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        EXPECT_TRUE(std::regex_match(line, whole)) << line;
        ++count;
    }
    EXPECT_EQ(count, kThreads * kLines);
}
} // namespace
