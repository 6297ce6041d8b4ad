#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/TuningControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(StringsFileTest, SplitsAtEveryLineBreakCharacter)
{
    std::vector<std::string> lines{"old"};
    LoadStringsFile("STRINGS.TXT", &lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"a", "", "b"}));
}

TEST(StringsFileTest, MissingOrEmptyFileLeavesTheList)
{
    for (const char* pszName : {"NO_SUCH.TXT", "EMPTY.TXT"})
    {
        const size_t nLogStart = g_Log.GetText().size();
        std::vector<std::string> lines{"old"};
        LoadStringsFile(pszName, &lines);
        EXPECT_EQ(lines, std::vector<std::string>{"old"});
        EXPECT_NE(g_Log.GetText().find(std::string("Error: Failed to open strings file name \"") + pszName + "\".\n",
                                       nLogStart),
                  std::string::npos);
    }
}

TEST(StringsFileTest, TuningControlLoadsFromStorageUpToABadLine)
{
    TuningControl control;
    EXPECT_FALSE(control.LoadFromStorage("CONTROL.TXT", TuningControl::CStructLoader::ParseKeepDisabled));
    EXPECT_TRUE(control.HasParameter("A.one"));
    EXPECT_TRUE(control.HasParameter("A.two"));
    EXPECT_FALSE(control.HasParameter("A.three"));
    EXPECT_FALSE(control.HasParameter("A.four"));
    EXPECT_EQ(control.GetCurrentName(), "A.one");

    TuningControl none;
    EXPECT_TRUE(none.LoadFromStorage("NO_SUCH.TXT", 2));
    EXPECT_FALSE(none.HasParameter("A.one"));
}
} // namespace
