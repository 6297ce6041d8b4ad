// The control-file line parser: one statement per line, applied at once to a
// parameter tree. A line is a parameter line, an open-state line ("%" and a
// name), a selected-parameter line (a name in parentheses) or a comment.
#pragma once

#include "Engine/TuningTree.h"

#include <memory>
#include <string>
#include <vector>

namespace Tuning
{
class CStructLoader
{
public:
    // How a parameter line marked '#' is taken.
    enum EParseMode
    {
        ParseSkipDisabled = 0,       // dropped
        ParseIgnoreDisabledMark = 1, // read as if unmarked
        ParseKeepDisabled = 2        // created disabled
    };

    // Deepest dotted name a line may hold; the tree's walks recurse once per
    // part. A line with a deeper name is logged and refused.
    static const unsigned MaxNameParts = 32;

    explicit CStructLoader(CBranch* pRoot);
    ~CStructLoader();
    CStructLoader(const CStructLoader&) = delete;
    CStructLoader& operator=(const CStructLoader&) = delete;

    // True for an empty line and for a line that begins with a statement. A
    // parameter line with more than blanks after its last element is applied
    // as far as it was read, and the rest of it logged. A number past the
    // float range or a name deeper than MaxNameParts is logged and refused:
    // nothing of that line reaches the tree.
    bool ParseLine(const std::string& line, int nMode);

    const std::vector<std::string>& GetSelectedPath() const { return m_SelectedPath; }

private:
    struct CGrammar;
    friend struct CGrammar;

    void ResetCollected();
    void OnDisabledMark();
    void OnValue(float fValue);
    void OnStep(float fValue);
    void OnType(const std::string& typeName);
    void OnParameter();
    void OnOpenState();

    CBranch* m_pRoot;
    int m_nMode = ParseKeepDisabled;
    CDescription m_Description;
    std::vector<float> m_Values;
    std::vector<std::string> m_NameParts;
    std::string m_LabelName;
    std::vector<std::string> m_SelectedPath;

    std::unique_ptr<CGrammar> m_pGrammar;
};

// True when the number rounds to a finite float.
bool FitsFloat(double value);
// The float nearest to the number, the largest finite one for numbers past
// the range.
float ToFloatWithinRange(double value);

// Reads a typed number as the control file writes them, blanks around it
// allowed. False when no number starts the text; *pbWhole tells whether the
// whole text was the number.
bool ParseCandidateNumber(const std::string& text, double* pValue, bool* pbWhole);
} // namespace Tuning
