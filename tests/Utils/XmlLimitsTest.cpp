#include "Engine/XmlLimits.h"
#include "Utils/NestedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
unsigned Depth(const std::string& text)
{
    return GetXmlNestingDepth(text.data(), text.size());
}
} // namespace

TEST(XmlLimits, CountsOnlyElementNesting)
{
    struct Case
    {
        const char* pszText;
        unsigned nDepth;
    } cases[] = {
        {"", 0},
        {"plain text", 0},
        {"<?xml version=\"1.0\"?><Root/>", 0},
        {"<Root></Root>", 1},
        {"<Root><A/><B/><C></C></Root>", 2},
        {"<Root><A x=\"<b>\" y='>'><B/></A></Root>", 2},
        {"<Root><!-- <a><b><c> --></Root>", 1},
        {"<Root><![CDATA[<a><b><c>]]></Root>", 1},
        {"<!DOCTYPE Root><Root><A><B></B></A></Root>", 3},
        {"<Root><A></A><A><B></B></A></Root>", 3},
        {"<a><b><c>", 3}, // unclosed tags still count
        {"<Root><!-- never closed <a><b>", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.nDepth, Depth(c.pszText)) << c.pszText;
}

TEST(XmlLimits, RefusesPastTheCapWithAReason)
{
    std::string reason;
    const std::string atCap = NestedXml(MaxXmlNesting);
    EXPECT_TRUE(IsXmlNestingWithin(atCap.data(), atCap.size(), MaxXmlNesting, &reason));
    EXPECT_TRUE(reason.empty());

    const std::string deep = NestedXml(100000);
    EXPECT_FALSE(IsXmlNestingWithin(deep.data(), deep.size(), MaxXmlNesting, &reason));
    EXPECT_EQ("elements nested deeper than 100 levels\n", reason);
    // The count stops soon after the cap instead of walking the whole text.
    EXPECT_EQ(MaxXmlNesting + 2, Depth(deep));
}
