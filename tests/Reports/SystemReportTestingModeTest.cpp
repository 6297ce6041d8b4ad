// A testing run repeats frame for frame, its report's date included.
#include "Engine/SystemReport.h"
#include "Engine/Timer.h"

#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
// Set before anything asks for the global clock, as the application does.
const bool kTestingMode = (g_bTestingMode = 1, true);

TEST(SystemReportTestingMode, ReportsTheFixedTestDate)
{
    ASSERT_TRUE(kTestingMode);
    LogCapture log;
    LogSystemInfo();
    EXPECT_TRUE(log.HasLine("Local date/time: 01.08.2022 01 01:35:25")) << log.Text();
}
} // namespace
