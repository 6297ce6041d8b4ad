#include "Engine/TuningGrammar.h"

#include "Engine/Log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <ostream>
#include <string>
#include <vector>

namespace
{
using Tuning::CBranch;
using Tuning::CLeaf;
using Tuning::CStructLoader;

// Log text written since the helper was made.
class LogWatch
{
public:
    LogWatch() : m_nStart(g_Log.GetText().size()) {}
    std::string Text() const { return g_Log.GetText().substr(m_nStart); }
    size_t Count(const std::string& what) const
    {
        size_t n = 0;
        std::string text = Text();
        for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1))
            ++n;
        return n;
    }

private:
    size_t m_nStart;
};

// "Ошибка файла настроек: невекторный параметр ..." in Windows-1251.
const std::string kSeveralValues = "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: "
                                   "\xED\xE5\xE2\xE5\xEA\xF2\xEE\xF0\xED\xFB\xE9";
// "... неизвестный тип параметра: double \n"
const std::string kUnknownDouble = "\xF2\xE8\xEF \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0: double \n";
// "ошибка файла настроек: неуникальное имя параметра ...A.b\n"
const std::string kDuplicateAb = "\xEE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: "
                                 "\xED\xE5\xF3\xED\xE8\xEA\xE0\xEB\xFC\xED\xEE\xE5 \xE8\xEC\xFF "
                                 "\xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0 ...A.b\n";

class GrammarTest : public testing::Test
{
protected:
    GrammarTest() : m_Loader(&m_Root) { m_Root.SetRoot(); }

    CLeaf* Leaf(const std::vector<std::string>& parts) { return m_Root.FindLeafByPath(parts); }
    std::vector<float> Values(CLeaf* pLeaf)
    {
        std::vector<float> values;
        for (size_t i = 0; i < pLeaf->GetValueCount(); ++i)
            values.push_back(pLeaf->GetValueAt(i).m_fValue);
        return values;
    }

    CBranch m_Root;
    CStructLoader m_Loader;
};

TEST_F(GrammarTest, PlainParameterGetsDefaults)
{
    ASSERT_TRUE(m_Loader.ParseLine("A.b 1", CStructLoader::ParseKeepDisabled));
    CLeaf* pLeaf = Leaf({"A", "b"});
    ASSERT_NE(pLeaf, nullptr);
    const Tuning::CDescription& d = pLeaf->GetDescription();
    EXPECT_EQ(Values(pLeaf), std::vector<float>{1.0f});
    EXPECT_EQ(d.m_Type, Tuning::Float);
    EXPECT_EQ(d.m_nStep, 0);
    EXPECT_EQ(d.m_nPrecision, -5);
    EXPECT_FALSE(d.m_bHasMin || d.m_bHasMax || d.m_bDisabled || d.m_bVector);
    EXPECT_TRUE(d.m_Labels.empty());
    EXPECT_FALSE(pLeaf->GetValueAt(0).m_bUsed);
}

struct ModeCase
{
    int mode;
    bool created;
    bool disabled;
};

class DisabledMarkTest : public GrammarTest, public testing::WithParamInterface<ModeCase>
{
};

TEST_P(DisabledMarkTest, ModeDecides)
{
    const ModeCase& c = GetParam();
    EXPECT_TRUE(m_Loader.ParseLine("#A.b 1", c.mode));
    CLeaf* pLeaf = Leaf({"A", "b"});
    ASSERT_EQ(pLeaf != nullptr, c.created);
    if (pLeaf)
    {
        EXPECT_EQ(pLeaf->GetDescription().m_bDisabled, c.disabled);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, DisabledMarkTest,
                         testing::Values(ModeCase{CStructLoader::ParseSkipDisabled, false, false},
                                         ModeCase{CStructLoader::ParseIgnoreDisabledMark, true, false},
                                         ModeCase{CStructLoader::ParseKeepDisabled, true, true}));

TEST_F(GrammarTest, SeveralValuesOfAScalarKeepTheLast)
{
    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.b 1; 2; 3", 2));
    EXPECT_EQ(Values(Leaf({"A", "b"})), std::vector<float>{3.0f});
    EXPECT_EQ(log.Count(kSeveralValues), 2u);

    ASSERT_TRUE(m_Loader.ParseLine("A.v[] 1; 2; 3", 2));
    EXPECT_EQ(Values(Leaf({"A", "v"})), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_TRUE(Leaf({"A", "v"})->IsVector());
}

TEST_F(GrammarTest, FullDescription)
{
    ASSERT_TRUE(m_Loader.ParseLine("A.b 5 0.01 <0, 10> (int) {Off = 0} {On = 1}", 2));
    const Tuning::CDescription& d = Leaf({"A", "b"})->GetDescription();
    EXPECT_EQ(d.m_Type, Tuning::Int);
    EXPECT_EQ(d.m_nStep, 0);
    EXPECT_TRUE(d.m_bHasMin && d.m_bHasMax);
    EXPECT_EQ(d.m_fMin, 0.0f);
    EXPECT_EQ(d.m_fMax, 10.0f);
    ASSERT_EQ(d.m_Labels.size(), 2u);
    EXPECT_EQ(d.m_Labels[1].m_Name, "On");
    EXPECT_EQ(d.m_Labels[1].m_fValue, 1.0f);
}

struct StepCase
{
    const char* line;
    int step;
};

class StepTest : public GrammarTest, public testing::WithParamInterface<StepCase>
{
};

TEST_P(StepTest, StepBecomesAnExponent)
{
    ASSERT_TRUE(m_Loader.ParseLine(GetParam().line, 2));
    EXPECT_EQ(Leaf({"A", "b"})->GetDescription().m_nStep, GetParam().step);
}

INSTANTIATE_TEST_SUITE_P(Steps, StepTest,
                         testing::Values(StepCase{"A.b 1 1000", 3}, StepCase{"A.b 1 0.01", -2},
                                         StepCase{"A.b 1 0.5", 0}, StepCase{"A.b 1 50", 1},
                                         StepCase{"A.b 1 0.05", -1}, StepCase{"A.b 1 0", 0},
                                         StepCase{"A.b 1 1e-3", -3}));

TEST_F(GrammarTest, PrecisionAndTypeNames)
{
    ASSERT_TRUE(m_Loader.ParseLine("A.b 5 (-3)", 2));
    EXPECT_EQ(Leaf({"A", "b"})->GetDescription().m_nPrecision, -3);

    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.c 5 (double)", 2));
    EXPECT_EQ(Leaf({"A", "c"})->GetDescription().m_Type, Tuning::Float);
    EXPECT_EQ(log.Count(kUnknownDouble), 1u);

    ASSERT_TRUE(m_Loader.ParseLine("A.d 1 (bool)", 2));
    EXPECT_EQ(Leaf({"A", "d"})->GetDescription().m_Type, Tuning::Bool);
}

TEST_F(GrammarTest, BlanksBetweenElements)
{
    ASSERT_TRUE(m_Loader.ParseLine("  A . b 1 < 0 , 1 >\r\n", 2));
    CLeaf* pLeaf = Leaf({"A", "b"});
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_TRUE(pLeaf->GetDescription().m_bHasMax);
    EXPECT_EQ(pLeaf->GetDescription().m_fMax, 1.0f);
}

struct BadLineCase
{
    const char* name;
    const char* line;
};

class BadLineTest : public GrammarTest, public testing::WithParamInterface<BadLineCase>
{
};

// A line that begins with no statement is refused and leaves the tree alone.
TEST_P(BadLineTest, RefusedWithoutChange)
{
    const BadLineCase& c = GetParam();
    ASSERT_TRUE(m_Loader.ParseLine("A.b 9", 2));
    LogWatch log;
    EXPECT_FALSE(m_Loader.ParseLine(c.line, 2));
    EXPECT_EQ(Values(Leaf({"A", "b"})), std::vector<float>{9.0f});
    EXPECT_EQ(log.Text(), "");
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLineTest,
                         testing::Values(BadLineCase{"NanValue", "A.b nan"}, BadLineCase{"BlanksOnly", "   "},
                                         BadLineCase{"HashComment", "# note"}, BadLineCase{"NoValue", "A.b"},
                                         BadLineCase{"ListWithoutAFirstValue", "A.b ; 1"}),
                         [](const testing::TestParamInfo<BadLineCase>& info) { return std::string(info.param.name); });

// A parameter line with text after its last element: the line is applied as
// far as it was read, the rest is logged with the column after that element,
// and the line counts as read.
TEST_F(GrammarTest, TextAfterTheLastElementIsLoggedAndTheLineApplied)
{
    struct Case
    {
        const char* line;
        unsigned column;
        std::vector<float> values;
    } cases[] = {
        {"A.word 5 xyz", 9, {5.0f}},
        {"A.infAfterValue 1; inf", 18, {1.0f}},
        {"A.openLimits 1 0.1 <0, 1", 19, {1.0f}},
        {"A.openLabel 1 {On = 1", 14, {1.0f}},
        {"A.infWord infinity", 14, {0.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        LogWatch log;
        EXPECT_TRUE(m_Loader.ParseLine(c.line, 2));
        EXPECT_EQ(log.Count("Get : Error: Expected command or object tag [Line: 1; Column: " +
                            std::to_string(c.column) + "]\n"),
                  1u)
            << log.Text();
        EXPECT_EQ(log.Count("\n"), 1u) << log.Text();
    }
    for (const Case& c : cases)
    {
        const std::string name = std::string(c.line).substr(2, std::string(c.line).find(' ') - 2);
        CLeaf* pLeaf = Leaf({"A", name});
        ASSERT_NE(pLeaf, nullptr) << name;
        EXPECT_EQ(Values(pLeaf), c.values) << name;
    }
    // What the open groups read before the line ended is kept.
    const Tuning::CDescription& limits = Leaf({"A", "openLimits"})->GetDescription();
    EXPECT_EQ(limits.m_nStep, -1);
    EXPECT_TRUE(limits.m_bHasMin);
    EXPECT_EQ(limits.m_fMin, 0.0f);
    const Tuning::CDescription& label = Leaf({"A", "openLabel"})->GetDescription();
    ASSERT_EQ(label.m_Labels.size(), 1u);
    EXPECT_EQ(label.m_Labels[0].m_Name, "On");
}

TEST_F(GrammarTest, InfAsTheValueReadsAsZero)
{
    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.b inf 0.1 <-1, 1>", 2));
    EXPECT_EQ(log.Text(), "");
    CLeaf* pLeaf = Leaf({"A", "b"});
    ASSERT_NE(pLeaf, nullptr);
    EXPECT_EQ(Values(pLeaf), std::vector<float>{0.0f});
    EXPECT_TRUE(pLeaf->GetDescription().m_bHasMax);
}

// "Ошибка файла настроек: число вне диапазона float: " in Windows-1251.
const std::string kOutOfRange = "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: "
                                "\xF7\xE8\xF1\xEB\xEE \xE2\xED\xE5 \xE4\xE8\xE0\xEF\xE0\xE7\xEE\xED\xE0 float: ";
// "Ошибка файла настроек: имя параметра содержит более 32 частей.\n"
const std::string kTooDeep = "\xCE\xF8\xE8\xE1\xEA\xE0 \xF4\xE0\xE9\xEB\xE0 \xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA: "
                             "\xE8\xEC\xFF \xEF\xE0\xF0\xE0\xEC\xE5\xF2\xF0\xE0 \xF1\xEE\xE4\xE5\xF0\xE6\xE8\xF2 "
                             "\xE1\xEE\xEB\xE5\xE5 32 \xF7\xE0\xF1\xF2\xE5\xE9.\n";

// A dotted name of n parts.
std::string NameOf(size_t nParts)
{
    std::string name = "a";
    for (size_t i = 1; i < nParts; ++i)
        name += ".a";
    return name;
}

struct RefusedLineCase
{
    const char* name;
    std::string line;
    std::string message;
};

void PrintTo(const RefusedLineCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedLineTest : public GrammarTest, public testing::WithParamInterface<RefusedLineCase>
{
};

// A number past the float range or a name too deep for the tree fails its
// line with one message, and what was loaded before stays as it was: its
// parameters, their open states and the selection.
TEST_P(RefusedLineTest, LogsWhyAndChangesNothing)
{
    const RefusedLineCase& c = GetParam();
    const std::string deepest = NameOf(CStructLoader::MaxNameParts);
    const std::vector<std::string> loaded = {"A.b 9 1 <0, 10> {Top = 10}", "A.v[] 1; 2", deepest + " 3", "%A",
                                             "%A.v[]", "(A.b)"};
    for (const std::string& line : loaded)
        ASSERT_TRUE(m_Loader.ParseLine(line, 2)) << line;
    std::string before;
    m_Root.Write(before, "");
    m_Root.WriteState(before, "");

    LogWatch log;
    EXPECT_FALSE(m_Loader.ParseLine(c.line, 2));
    EXPECT_EQ(log.Count(c.message), 1u) << log.Text();
    EXPECT_EQ(log.Count("\n"), 1u) << "one message, no end-check report: " << log.Text();

    std::string after;
    m_Root.Write(after, "");
    m_Root.WriteState(after, "");
    EXPECT_EQ(after, before);
    EXPECT_EQ(m_Loader.GetSelectedPath(), (std::vector<std::string>{"A", "b"}));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusedLineTest,
    testing::Values(
        RefusedLineCase{"ValuePastMax", "A.b 3.4028236e38", kOutOfRange + "3.4028236e38\n"},
        RefusedLineCase{"ValuePastDoubleRange", "A.b -1e400", kOutOfRange + "-1e400\n"},
        RefusedLineCase{"LaterVectorValue", "A.v[] 1; 1e39; 2", kOutOfRange + "1e39\n"},
        RefusedLineCase{"Step", "A.b 1 1e39", kOutOfRange + "1e39\n"},
        RefusedLineCase{"LowerLimit", "A.b 1 <-1e39, 1>", kOutOfRange + "-1e39\n"},
        RefusedLineCase{"UpperLimit", "A.b 1 1 <, 1e39>", kOutOfRange + "1e39\n"},
        RefusedLineCase{"Label", "A.b 1 {Huge = 1e39}", kOutOfRange + "1e39\n"},
        RefusedLineCase{"OnlyFirstReasonLogged", "A.b 1e39 1e40 xyz", kOutOfRange + "1e39\n"},
        RefusedLineCase{"ParameterNameTooDeep", NameOf(CStructLoader::MaxNameParts + 1) + " 1", kTooDeep},
        RefusedLineCase{"HugeName", NameOf(100000) + " 1", kTooDeep},
        RefusedLineCase{"OpenStateNameTooDeep", "%" + NameOf(CStructLoader::MaxNameParts + 1), kTooDeep},
        RefusedLineCase{"SelectedNameTooDeep", "(" + NameOf(CStructLoader::MaxNameParts + 1) + ") ", kTooDeep}),
    [](const testing::TestParamInfo<RefusedLineCase>& info) { return std::string(info.param.name); });

TEST_F(GrammarTest, NumbersAtTheEdgeOfTheFloatRangeAreRead)
{
    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.b 3.4028235e38 1e38 <-3.4028235e38, 340282346638528859811704183484516925440> "
                                   "{Top = 3.4028235e38} {Tiny = 1e-50}",
                                   2));
    CLeaf* pLeaf = Leaf({"A", "b"});
    const Tuning::CDescription& d = pLeaf->GetDescription();
    EXPECT_EQ(Values(pLeaf), std::vector<float>{FLT_MAX});
    EXPECT_EQ(d.m_nStep, 38);
    EXPECT_EQ(d.m_fMin, -FLT_MAX);
    EXPECT_EQ(d.m_fMax, FLT_MAX);
    ASSERT_EQ(d.m_Labels.size(), 2u);
    EXPECT_EQ(d.m_Labels[0].m_fValue, FLT_MAX);
    EXPECT_EQ(d.m_Labels[1].m_fValue, 0.0f) << "below the range is no overflow";
    EXPECT_EQ(log.Text(), "");
}

// An exponent may carry either sign in every number of a line; a "+" that
// the number did not take would end the line's elements there and be
// reported as text after them.
TEST_F(GrammarTest, ExponentsWithAnExplicitSignAreReadInEveryNumber)
{
    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.v[] 1e+2; 2.5E+1; 4e-1 1e+1 <-1e+3, 1E+3> {Top = 2e+2}", 2));
    CLeaf* pLeaf = Leaf({"A", "v"});
    ASSERT_NE(pLeaf, nullptr);
    const Tuning::CDescription& d = pLeaf->GetDescription();
    EXPECT_EQ(Values(pLeaf), (std::vector<float>{100.0f, 25.0f, 0.4f}));
    EXPECT_EQ(d.m_nStep, 1);
    EXPECT_TRUE(d.m_bHasMin && d.m_bHasMax);
    EXPECT_EQ(d.m_fMin, -1000.0f);
    EXPECT_EQ(d.m_fMax, 1000.0f);
    ASSERT_EQ(d.m_Labels.size(), 1u);
    EXPECT_EQ(d.m_Labels[0].m_fValue, 200.0f);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(GrammarTest, EmptyLinesAndComments)
{
    for (const char* pszLine : {"", "\r\n", "\n", "; note", "/ note", "\\ note", "  ;x"})
        EXPECT_TRUE(m_Loader.ParseLine(pszLine, 2)) << pszLine;
    EXPECT_TRUE(m_Root.m_Branches.empty() && m_Root.m_Leaves.empty());
}

TEST_F(GrammarTest, OpenStateLines)
{
    ASSERT_TRUE(m_Loader.ParseLine("A.b 1", 2));
    ASSERT_TRUE(m_Loader.ParseLine("A.v[] 1; 2", 2));
    EXPECT_TRUE(m_Loader.ParseLine("%A ", 2));
    EXPECT_TRUE(m_Root.FindBranch("A")->m_bOpen);
    EXPECT_TRUE(m_Loader.ParseLine("%A.v[] ", 2));
    EXPECT_TRUE(Leaf({"A", "v"})->m_bOpen);
    EXPECT_TRUE(m_Loader.ParseLine("%Nothing", 2));
    EXPECT_EQ(m_Root.FindBranch("Nothing"), nullptr);
}

TEST_F(GrammarTest, SelectedLine)
{
    EXPECT_TRUE(m_Loader.ParseLine("(A.b) ", 2));
    EXPECT_EQ(m_Loader.GetSelectedPath(), (std::vector<std::string>{"A", "b"}));
    ASSERT_TRUE(m_Loader.ParseLine("A.c 1", 2));
    EXPECT_EQ(m_Loader.GetSelectedPath(), (std::vector<std::string>{"A", "b"}));
}

TEST_F(GrammarTest, SecondLineReplacesTheFirst)
{
    ASSERT_TRUE(m_Loader.ParseLine("A.b 1 10 <0, 5>", 2));
    Leaf({"A", "b"})->GetValueAt(0).Use();
    LogWatch log;
    ASSERT_TRUE(m_Loader.ParseLine("A.b 7", 2));
    EXPECT_EQ(log.Count(kDuplicateAb), 1u);
    CLeaf* pLeaf = Leaf({"A", "b"});
    EXPECT_EQ(Values(pLeaf), std::vector<float>{7.0f});
    EXPECT_FALSE(pLeaf->GetValueAt(0).m_bUsed);
    EXPECT_FALSE(pLeaf->GetDescription().m_bHasMax);
    EXPECT_EQ(m_Root.FindBranch("A")->m_Leaves.size(), 1u);
}

struct NumberCase
{
    const char* text;
    bool read;
    bool whole;
    double value;
};

class CandidateNumberTest : public testing::TestWithParam<NumberCase>
{
};

TEST_P(CandidateNumberTest, RealNumberSyntax)
{
    const NumberCase& c = GetParam();
    double value = -99.0;
    bool bWhole = true;
    EXPECT_EQ(Tuning::ParseCandidateNumber(c.text, &value, &bWhole), c.read) << c.text;
    EXPECT_EQ(bWhole, c.whole) << c.text;
    if (c.read)
    {
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
}

INSTANTIATE_TEST_SUITE_P(Numbers, CandidateNumberTest,
                         testing::Values(NumberCase{"5", true, true, 5}, NumberCase{" .5 ", true, true, 0.5},
                                         NumberCase{"5.", true, true, 5}, NumberCase{"-2.5e2", true, true, -250},
                                         NumberCase{"+1E-1", true, true, 0.1}, NumberCase{"1e+2", true, true, 100},
                                         NumberCase{"-2E+0", true, true, -2}, NumberCase{"1e+", true, false, 1},
                                         NumberCase{"5x", true, false, 5},
                                         NumberCase{"inf", false, false, 0}, NumberCase{"nan", false, false, 0},
                                         NumberCase{".", false, false, 0}, NumberCase{"", false, false, 0}));
} // namespace
