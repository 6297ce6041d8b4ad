/*
 * Reads tuning text line by line into the parameter tree, and numbers typed by hand, with
 * Boost.Spirit classic rules. A line is tried as a parameter, an open-state mark, the selected
 * name and a comment, in that order. While the rules match, their actions gather name parts,
 * values and description in CStructLoader; the action of the complete line then applies them to
 * the tree. ParseLine clears the gathered data before each parse. A refusal flag lets an element
 * that matches in form still fail its line.
 */
#include "Engine/TuningGrammar.h"

#include "Engine/Log.h"
#include "TuningMessages.h"

#include <boost/spirit/include/classic_chset.hpp>
#include <boost/spirit/include/classic_core.hpp>

#include <cfloat>
#include <cmath>
#include <cstdlib>

namespace Tuning
{
namespace sp = boost::spirit::classic;

namespace
{
// This scanner has no skip parser, so rules of this type do not pass over blanks by themselves.
typedef sp::scanner<const char*> Scanner;
typedef sp::rule<Scanner> Rule;

// The whole matched text of a real number, converted exactly.
double ToDouble(const char* pBegin, const char* pEnd)
{
    // strtod needs a closing zero, which the matched range lacks, hence the copy.
    return std::strtod(std::string(pBegin, pEnd).c_str(), nullptr);
}

// Doubles of this magnitude and above round to infinity as floats: the float
// maximum plus half its last step.
const double kFloatRoundsToInfinity = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);

// Rules shared by the line grammar and the typed-value parser. Blanks are
// spelt out between elements, so the numbers and names themselves hold none.
struct CCommonRules
{
    CCommonRules()
    {
        blanks = *sp::space_p;
        // Optional sign, digits with an optional point (".5" and "5." too),
        // optional exponent. No "inf" or "nan".
        realNumber = !sp::chset_p("+-") >>
                     ((+sp::digit_p >> !(sp::ch_p('.') >> *sp::digit_p)) | (sp::ch_p('.') >> +sp::digit_p)) >>
                     !(sp::chset_p("eE") >> !sp::chset_p("+-") >> +sp::digit_p);
        // A name part may start with a digit, an identifier may not: "3d" can name a parameter but
        // not a type or a label.
        namePart = +sp::chset_p("A-Za-z0-9_");
        identifier = sp::chset_p("A-Za-z_") >> *sp::chset_p("A-Za-z0-9_");
    }

    Rule blanks, realNumber, namePart, identifier;
};
} // namespace

// The rules refer to each other and the actions hold pointers to this object and to the loader, so
// it must stay at one address. Actions run during matching and are not undone when an alternative
// fails, which is why later alternatives clear the name parts first.
struct CStructLoader::CGrammar : CCommonRules
{
    explicit CGrammar(CStructLoader& loader) : m_Loader(loader)
    {
        CStructLoader* p = &loader;
        CGrammar* g = this;
        // Every element records where it ended: the end check reports the
        // column after the last element read.
        auto ended = [g](const char*, const char* pEnd) { g->m_pLastEnd = pEnd; };
        auto addPart = [p, g](const char* b, const char* e) {
            g->m_pLastEnd = e;
            // Parts beyond the limit are not stored; the line is refused and the reason logged
            // once, however many more follow.
            if (p->m_NameParts.size() < MaxNameParts)
                p->m_NameParts.emplace_back(b, e);
            else if (g->FirstRefusal())
                LogPrintf(&g_Log, Messages::kNameTooDeep, MaxNameParts);
        };
        auto addValue = [p, g](const char* b, const char* e) {
            g->m_pLastEnd = e;
            float fValue;
            if (g->ReadFloat(b, e, &fValue))
                p->OnValue(fValue);
        };

        // Blanks around the dots are allowed, so "a . b" names the same parameter as "a.b".
        dottedName = namePart[addPart] >> *(blanks >> '.' >> blanks >> namePart[addPart]);
        // The mark comes before the values because OnValue needs m_bVector to decide whether a
        // second value is added or replaces the first.
        fullName = dottedName >> !(blanks >> sp::str_p("[]")[([p, ended](const char* b, const char* e) {
                       p->m_Description.m_bVector = true;
                       ended(b, e);
                   })]);
        // "inf" as the first value stands for 0: a saved infinity reads back
        // as a number.
        auto addZero = [p, g](const char*, const char* e) {
            g->m_pLastEnd = e;
            p->OnValue(0.0f);
        };
        // "inf" is accepted in first place alone: in "1; inf" the list ends after 1 and the rest
        // is reported as a tail.
        values = (realNumber[addValue] | sp::str_p("inf")[addZero]) >>
                 *(blanks >> ';' >> blanks >> realNumber[addValue]);
        step = realNumber[([p, g](const char* b, const char* e) {
            g->m_pLastEnd = e;
            float fValue;
            if (g->ReadFloat(b, e, &fValue))
                p->OnStep(fValue);
        })];
        // Either bound may be left out but the comma may not: "<,10>" sets just a maximum. The
        // flag is set when the number fits a float, so a refused one leaves no bound behind.
        limits = sp::ch_p('<') >> blanks >> !realNumber[([p, g](const char* b, const char* e) {
                     if (g->ReadFloat(b, e, &p->m_Description.m_fMin))
                         p->m_Description.m_bHasMin = true;
                 })] >>
                 blanks >> ',' >> blanks >> !realNumber[([p, g](const char* b, const char* e) {
                     if (g->ReadFloat(b, e, &p->m_Description.m_fMax))
                         p->m_Description.m_bHasMax = true;
                 })] >>
                 blanks >> sp::str_p(">")[ended];
        // Holds either a type name, as in "(int)", or a precision, as in "(2)"; an identifier
        // cannot start with a digit, so the two do not clash.
        typePart = sp::ch_p('(') >> blanks >>
                   (identifier[([p](const char* b, const char* e) { p->OnType(std::string(b, e)); })] |
                    sp::int_p[([p](int n) { p->m_Description.m_nPrecision = n; })]) >>
                   blanks >> sp::str_p(")")[ended];
        // The name is matched before its value, so it waits in m_LabelName and the label is added
        // when the number has been read.
        label = sp::ch_p('{') >> blanks >>
                identifier[([p](const char* b, const char* e) { p->m_LabelName.assign(b, e); })] >> blanks >> '=' >>
                blanks >> realNumber[([p, g](const char* b, const char* e) {
                    CLabel label;
                    label.m_Name = p->m_LabelName;
                    if (g->ReadFloat(b, e, &label.m_fValue))
                        p->m_Description.m_Labels.push_back(label);
                })] >>
                blanks >> sp::str_p("}")[ended];
        // A refused element fails its line here, before anything of the line
        // reaches the tree.
        accepted = sp::eps_p([g]() { return !g->m_bRefused; });
        // Text after the last element is reported, and the line still
        // counts: what was read of it is applied.
        endCheck = (blanks >> sp::end_p) | sp::eps_p[([g](const char*, const char*) { g->ReportTail(); })];
        // The optional elements have a fixed order, as in "hud.scale 1.5 0.05 <0,10> (float)
        // {big=2}". OnParameter runs after the whole line has matched, so the tree changes once
        // per line.
        parameterLine = (blanks >> !sp::ch_p('#')[([p](char) { p->OnDisabledMark(); })] >> blanks >> fullName >>
                         blanks >> values >> !(blanks >> step) >> !(blanks >> limits) >> !(blanks >> typePart) >>
                         *(blanks >> label) >> accepted >> endCheck)[([p](const char*, const char*) {
            p->OnParameter();
        })];
        // "%a.b" means a branch and "%a.b[]" a vector leaf, so the vector mark is cleared before
        // the name is read.
        openStateLine = (blanks >> sp::ch_p('%')[([p](char) {
                             p->m_NameParts.clear();
                             p->m_Description.m_bVector = false;
                         })] >>
                         blanks >> fullName >> accepted)[([p](const char*, const char*) { p->OnOpenState(); })];
        // The path is taken over once the closing bracket is read and no part was refused.
        selectedLine = (blanks >> sp::ch_p('(')[([p](char) { p->m_NameParts.clear(); })] >> blanks >> dottedName >>
                        blanks >> ')' >> accepted)[([p](const char*, const char*) {
            p->m_SelectedPath = p->m_NameParts;
        })];
        // One backslash, slash or semicolon at the start is enough; the rest of the line is
        // swallowed.
        commentLine = blanks >> sp::chset_p("\\\\/;") >> *sp::anychar_p;
        line = parameterLine | openStateLine | selectedLine | commentLine;
    }

    void ReportTail()
    {
        // Columns count from 1: if the last element ended after 5 characters, column 6 is
        // reported. The line number is 1 because a parse covers a single line.
        const unsigned nColumn = static_cast<unsigned>(m_pLastEnd - m_pLineStart) + 1;
        LogPrintf(&g_Log, Messages::kEndCheck, Messages::kEndCheckSource, Messages::kEndCheckText, 1u, nColumn);
    }

    // Refuses the line: it fails at its next check. True the first time on a
    // line, so that only the first reason is logged.
    bool FirstRefusal()
    {
        const bool bFirst = !m_bRefused;
        m_bRefused = true;
        return bFirst;
    }

    // A number past the float range would become an infinity that the
    // writer saves as a word the grammar refuses: the line is refused instead.
    bool ReadFloat(const char* pBegin, const char* pEnd, float* pValue)
    {
        // Catches "1e39", a valid double beyond float, as well as "1e999", which strtod turns into
        // infinity. On refusal *pValue keeps its old content.
        const double value = ToDouble(pBegin, pEnd);
        if (!FitsFloat(value))
        {
            if (FirstRefusal())
                LogPrintf(&g_Log, Messages::kNumberOutOfRange, std::string(pBegin, pEnd).c_str());
            return false;
        }
        *pValue = static_cast<float>(value);
        return true;
    }

    bool Parse(const std::string& text)
    {
        // Both positions point into text, so they are meaningful during this call.
        m_pLineStart = text.data();
        m_pLastEnd = m_pLineStart;
        m_bRefused = false;
        // A match at the front is enough. Parameter lines deal with their tail in endCheck; for
        // the selected line, the blank and line end after ')' are simply left unread.
        return sp::parse(text.data(), text.data() + text.size(), line).hit;
    }

    CStructLoader& m_Loader;
    const char* m_pLineStart = nullptr;
    const char* m_pLastEnd = nullptr;
    bool m_bRefused = false;
    Rule dottedName, fullName, values, step, limits, typePart, label, accepted, endCheck;
    Rule parameterLine, openStateLine, selectedLine, commentLine, line;
};

CStructLoader::CStructLoader(CBranch* pRoot) : m_pRoot(pRoot), m_pGrammar(new CGrammar(*this)) {}

// Defaulted here because CGrammar is a complete type in this file.
CStructLoader::~CStructLoader() = default;

// m_SelectedPath is left alone, since it must outlast the remaining lines until FinishLoading asks
// for it.
void CStructLoader::ResetCollected()
{
    m_Description.Reset();
    m_Values.clear();
    m_NameParts.clear();
}

bool CStructLoader::ParseLine(const std::string& line, int nMode)
{
    // Empty lines count as good and leave the collected data untouched.
    if (line.empty() || line[0] == '\r' || line[0] == '\n')
        return true;
    // The mode is stored before parsing because the actions read it while the rules match.
    m_nMode = nMode;
    ResetCollected();
    return m_pGrammar->Parse(line);
}

void CStructLoader::OnDisabledMark()
{
    // In ParseIgnoreDisabledMark mode a line starting with '#' loads like an enabled one.
    if (m_nMode != ParseIgnoreDisabledMark)
        m_Description.m_bDisabled = true;
}

void CStructLoader::OnValue(float fValue)
{
    // Without "[]" the last value wins: "x 1;2;3" logs twice and keeps 3.
    if (!m_Values.empty() && !m_Description.m_bVector)
    {
        LogPrintf(&g_Log, "%s", Messages::kSeveralValues);
        m_Values.clear();
    }
    m_Values.push_back(fValue);
}

void CStructLoader::OnStep(float fValue)
{
    // Stores a power of ten, cut towards zero: 0.05 has the logarithm -1.3 and gives -1, 50 gives
    // 1. Zero, negative and tiny steps give 0, as the logarithm would be undefined or far out.
    if (fValue < 1e-10)
        m_Description.m_nStep = 0;
    else
        m_Description.m_nStep = static_cast<int>(std::log10(fValue));
}

void CStructLoader::OnType(const std::string& typeName)
{
    if (typeName == "bool")
        m_Description.m_Type = Bool;
    else if (typeName == "int")
        m_Description.m_Type = Int;
    else if (typeName == "float")
        m_Description.m_Type = Float;
    else
    {
        // An unknown type does not fail the line; the parameter becomes a Float.
        LogPrintf(&g_Log, Messages::kUnknownType, typeName.c_str());
        m_Description.m_Type = Float;
    }
}

void CStructLoader::OnParameter()
{
    // A disabled line is dropped in ParseSkipDisabled mode but still counts as parsed.
    if (!(m_nMode == ParseSkipDisabled && m_Description.m_bDisabled))
    {
        // A repeated name is logged and then still passed to CreateLeaf. The lookup has to come
        // first, since afterwards the name would be found in any case.
        if (m_pRoot->FindLeafByPath(m_NameParts))
        {
            std::string name;
            for (const std::string& part : m_NameParts)
                name = ChildName(name, part);
            LogPrintf(&g_Log, Messages::kDuplicateName, name.c_str());
        }
        m_pRoot->CreateLeaf(m_NameParts, m_Description, m_Values);
    }
    ResetCollected();
}

void CStructLoader::OnOpenState()
{
    CNode* pNode = nullptr;
    if (m_Description.m_bVector)
        pNode = m_pRoot->FindLeafByPath(m_NameParts);
    else
        pNode = m_pRoot->FindBranchByPath(m_NameParts);
    // A name that is no longer in the tree is passed over in silence, so old state lines do no
    // harm.
    if (pNode)
        pNode->SetOpen(true);
}

bool FitsFloat(double value)
{
    // The bound is about 3.40282357e38, halfway between FLT_MAX and the next step; a value exactly
    // there rounds to infinity, hence the strict comparison. NaN compares false and so does not
    // fit.
    return std::fabs(value) < kFloatRoundsToInfinity;
}

float ToFloatWithinRange(double value)
{
    if (FitsFloat(value))
        return static_cast<float>(value);
    // 1e39 becomes FLT_MAX and -1e39 becomes -FLT_MAX. NaN is not below 0 and ends as FLT_MAX.
    return value < 0 ? -FLT_MAX : FLT_MAX;
}

// Tells a number at the front from a text that is a number throughout: "1.5x" stores 1.5 and
// returns true with *pbWhole false, while "abc" returns false and leaves *pValue unchanged. The
// float range is not checked here.
bool ParseCandidateNumber(const std::string& text, double* pValue, bool* pbWhole)
{
    // Built on the first call and reused, as setting up the rules does not depend on the text.
    static const CCommonRules s_Rules;
    bool bRead = false;
    const char* pBegin = text.data();
    const char* pEnd = pBegin + text.size();
    sp::parse_info<const char*> info =
        sp::parse(pBegin, pEnd,
                  s_Rules.blanks >> s_Rules.realNumber[([&](const char* b, const char* e) {
                      *pValue = ToDouble(b, e);
                      bRead = true;
                  })] >> s_Rules.blanks);
    *pbWhole = bRead && info.full;
    return bRead;
}
} // namespace Tuning
