/*
 * Checks that ReportFailedCheck logs the file and line and also calls g_pfnErrorCallback once one
 * is set, while LogFailedCheck only logs, so the three reports leave the counter at one.
 */
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"

#include <gtest/gtest.h>

namespace
{
int g_nCallbackCalls = 0;
void CountCall()
{
    ++g_nCallbackCalls;
}

TEST(FailedCheckTest, LogsFileAndLineThenCallsTheCallback)
{
    ReportFailedCheck("Utils/Somewhere", 12u);
    EXPECT_NE(g_Log.GetText().find("Error in Utils/Somewhere, line 12\n"), std::string::npos);

    g_pfnErrorCallback = CountCall;
    ReportFailedCheck("Utils/Somewhere", 13u);
    LogFailedCheck("Utils/Somewhere", 14u);
    g_pfnErrorCallback = nullptr;
    EXPECT_EQ(g_nCallbackCalls, 1);
    EXPECT_NE(g_Log.GetText().find("Error in Utils/Somewhere, line 14\n"), std::string::npos);
}
} // namespace
