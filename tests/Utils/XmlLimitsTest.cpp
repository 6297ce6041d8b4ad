// The nesting walk against the XML reader itself: shapes where the reader
// ends a node somewhere a plain scan would not, damaged texts compared with
// the depth of what the reader builds, and the preparation of a text.
#include "Engine/XmlLimits.h"
#include "Utils/NestedXml.h"

#include <gtest/gtest.h>

#include <tinyxml.h>

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
// A text with the zero bytes of the literal.
template <size_t N>
std::string Bytes(const char (&text)[N])
{
    return std::string(text, N - 1);
}

// The deepest element of what the reader built, failed parses included (the
// reader keeps every node it began): the depth its recursion reached.
unsigned BuiltDepth(const std::string& text, TiXmlEncoding encoding)
{
    std::string padded = text;
    padded.append(XmlReaderPadding, '\0');
    TiXmlDocument document;
    document.Parse(padded.c_str(), nullptr, encoding);
    unsigned nDeepest = 0;
    std::vector<std::pair<const TiXmlNode*, unsigned>> pending{{&document, 0}};
    while (!pending.empty())
    {
        const auto [pNode, nDepth] = pending.back();
        pending.pop_back();
        for (const TiXmlNode* pChild = pNode->FirstChild(); pChild; pChild = pChild->NextSibling())
            if (pChild->ToElement())
            {
                nDeepest = std::max(nDeepest, nDepth + 1);
                pending.emplace_back(pChild, nDepth + 1);
            }
    }
    return nDeepest;
}

struct DepthCase
{
    const char* pszWhat;
    std::string text;
    unsigned nDepth;
    TiXmlEncoding encoding;
};

TEST(XmlLimits, CountsNestingWhereTheReaderEndsEachNode)
{
    const std::string deep150 = NestedXml(150);
    const TiXmlEncoding unknown = TIXML_ENCODING_UNKNOWN, utf8 = TIXML_ENCODING_UTF8;
    const DepthCase cases[] = {
        {"empty", "", 0, unknown},
        {"plain text", "plain text", 0, unknown},
        {"one element", "<Root></Root>", 1, unknown},
        {"a closed element is a level", "<?xml version=\"1.0\"?><Root/>", 1, unknown},
        {"siblings", "<Root><A/><B/><C></C></Root>", 2, unknown},
        {"markup in quoted values", "<Root><A x=\"<b>\" y='>'><B/></A></Root>", 3, unknown},
        {"comment", "<Root><!-- <a><b><c> --></Root>", 1, unknown},
        {"CDATA", "<Root><![CDATA[<a><b><c>]]></Root>", 1, unknown},
        {"DOCTYPE", "<!DOCTYPE Root><Root><A><B></B></A></Root>", 3, unknown},
        {"unclosed tags count", "<a><b><c>", 3, unknown},
        {"unclosed comment", "<Root><!-- never closed <a><b>", 1, unknown},
        {"<> is no level", "<a><><b><></b></a>", 2, unknown},
        // "<?" that is no declaration ends at its first '>'.
        {"unknown <? node", "<?x>" + deep150, MaxXmlNesting + 2, unknown},
        {"deep behind <? node", "<?x>" + OpenedXml(6000), MaxXmlNesting + 2, unknown},
        {"<? node inside", "<r><?x><a><b></b></a></r>", 3, unknown},
        {"declaration without its ?",
         "<?xml version=\"1.0\" encoding=\"UTF-8\">" + deep150, MaxXmlNesting + 2, unknown},
        {"declaration with ?> in a value", "<?xml version=\"?>\"?><a><b/></a>", 2, unknown},
        // "<!" ends at its first '>' too, inside brackets or not; what
        // follows at the top is text, where the reader stops.
        {"DOCTYPE with an internal subset", "<!DOCTYPE x [<!ELEMENT a>]><a><b/></a>", 0, unknown},
        {"end tag at the top", "</a><b><c/></b>", 2, unknown},
        {"text at the top ends the document", "<a/>text<b><b><b>", 1, unknown},
        {"end tag of another name", "<a><b></c></b></a><d><d/></d>", 2, unknown},
        {"end tag of a longer name", "<a><a></ab></a><d/>", 2, unknown},
        // A numeric entity stands for everything up to its ';'.
        {"entity over markup", "<r>&#x<a><a>x41;</r>", 1, unknown},
        {"broken entity", "<r>&#1<a>;<a><a>", 1, unknown},
        {"text to the very end", "<r>text<", 1, unknown},
        // With UTF-8, a lead byte takes the next bytes with it: quotes, a '<'
        // or a zero byte.
        {"lead byte in a value, legacy", "<r x=\"\xE0\"><b y=\"><c><c><c>", 2, unknown},
        {"lead byte in a value, UTF-8", "<r x=\"\xE0\"><b y=\"><c><c><c>", 4, utf8},
        {"declared UTF-8", "<?xml version='1.0' encoding='utf-8'?><r x=\"\xE0\"><b y=\"><c><c><c>", 4, unknown},
        {"declared by entity", "<?xml encoding='&#85;TF-8'?><r x=\"\xE0\"><b y=\"><c><c><c>", 4, unknown},
        {"declared legacy", "<?xml encoding='windows-1251'?><r x=\"\xE0\"><b y=\"><c><c><c>", 2, unknown},
        {"byte-order mark", "\xEF\xBB\xBF<r x=\"\xE0\"><b y=\"><c><c><c>", 4, unknown},
        {"lead byte over a '<'", "<r>\xE0<a><b></b></r>", 2, utf8},
        {"lead byte over zero bytes", Bytes("<r>\xE0\0\0<a><a></a></a></r>"), 3, utf8},
        {"zero byte ends the text", Bytes("<r>\0<a><a></a></a></r>"), 1, unknown},
        {"cut multi-byte character at the end", "<r>\xF0", 1, utf8},
    };
    for (const DepthCase& c : cases)
    {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(GetXmlNestingDepth(c.text, c.encoding), c.nDepth);
        if (c.nDepth <= MaxXmlNesting)
        {
            EXPECT_EQ(BuiltDepth(c.text, c.encoding), c.nDepth) << "the reader disagrees";
        }
    }
}

// Damaged documents of every kind: the walk finds the depth the reader
// reaches, and never less. It reads on past a repeated attribute name, where
// the reader stops, so a text the reader refuses may count more.
TEST(XmlLimits, DamagedTextsNestAsTheReaderReadsThem)
{
    const char* const seeds[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n<Effect><Name>N</Name><Technique a='1' b=\"x\">"
        "<Pass><Stage><Texture Value=\"Variable:D\"/></Stage></Pass></Technique><![CDATA[<x>]]></Effect>",
        "<Root><Languages><Language Tag='xx' Name='X &amp; &#233; &#x41;'/></Languages><TextBlock>"
        "<Var><String Lang=\"en\" Text=\"\xC3\xA9\xE2\x82\xAC\"/></Var></TextBlock></Root>",
        "<?x?><!DOCTYPE r><r><a><b><c><d/></c></b></a><a x=y/><_b></_b></r>",
    };
    const char kBytes[] = "<>/?!-[]\"'=&#x;: \nab_\xE0\xC3\xEF\xBB\xBF\xF0";
    std::mt19937 random(20240612u);
    auto pick = [&random](size_t n) { return static_cast<size_t>(random() % n); };
    int nCompared = 0;
    for (int i = 0; i < 3000; ++i)
    {
        std::string text = seeds[i % 3];
        for (size_t nEdits = 1 + pick(6); nEdits > 0; --nEdits)
        {
            const size_t at = pick(text.size() + 1);
            const char c = pick(40) == 0 ? '\0' : kBytes[pick(sizeof(kBytes) - 1)];
            switch (pick(4))
            {
            case 0:
                text.insert(at, 1, c);
                break;
            case 1:
                if (at < text.size())
                    text.erase(at, 1 + pick(8));
                break;
            case 2:
                // An element opened again and again.
                text.insert(at, OpenedXml(static_cast<unsigned>(1 + pick(30))));
                break;
            default:
                if (at < text.size())
                    text[at] = c;
            }
        }
        for (TiXmlEncoding encoding : {TIXML_ENCODING_UNKNOWN, TIXML_ENCODING_UTF8})
        {
            const unsigned nWalked = GetXmlNestingDepth(text, encoding, 1000);
            std::string padded = text;
            padded.append(XmlReaderPadding, '\0');
            TiXmlDocument document;
            document.Parse(padded.c_str(), nullptr, encoding);
            const unsigned nBuilt = BuiltDepth(text, encoding);
            if (document.Error())
            {
                ASSERT_GE(nWalked, nBuilt) << testing::PrintToString(text);
            }
            else
            {
                ASSERT_EQ(nWalked, nBuilt) << testing::PrintToString(text);
                ++nCompared;
            }
        }
    }
    // Enough of the damaged texts still parse for the comparison to mean
    // something.
    EXPECT_GT(nCompared, 500);
}

TEST(XmlLimits, APreparedTextIsPaddedAndARefusedOneKeptWithItsReason)
{
    std::string reason;
    std::string atCap = NestedXml(MaxXmlNesting);
    const std::string original = atCap;
    ASSERT_TRUE(PrepareXmlText(&atCap, TIXML_ENCODING_UNKNOWN, 1 << 20, &reason));
    EXPECT_TRUE(reason.empty());
    EXPECT_EQ(atCap, original + std::string(XmlReaderPadding, '\0'));

    const struct
    {
        const char* pszWhat;
        std::string text;
        size_t nMaxBytes;
        const char* pszReason;
    } refused[] = {
        {"one past the cap", NestedXml(MaxXmlNesting + 1), 1 << 20, "elements nested deeper than 100 levels\n"},
        {"far past the cap", NestedXml(100000), 1 << 20, "elements nested deeper than 100 levels\n"},
        {"behind <?", "<?x>" + OpenedXml(8000), 1 << 20, "elements nested deeper than 100 levels\n"},
        {"too large", std::string(101, ' '), 100, "larger than 100 bytes\n"},
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE(c.pszWhat);
        std::string text = c.text;
        EXPECT_FALSE(PrepareXmlText(&text, TIXML_ENCODING_UTF8, c.nMaxBytes, &reason));
        EXPECT_EQ(reason, c.pszReason);
        EXPECT_EQ(text, c.text);
    }
    // The count stops soon after the cap instead of walking the whole text.
    EXPECT_EQ(GetXmlNestingDepth(NestedXml(100000)), MaxXmlNesting + 2);
}
} // namespace
