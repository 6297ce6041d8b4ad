// The state names and value keywords of effect description files, and how a
// literal Value becomes the 32-bit value the device receives. No conversion
// fails outright: a rejected text gives 0 and a non-empty error text saying
// what was expected, which the loader reports.
#pragma once

#include "Engine/Pass.h"

#include <d3d9.h>

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

// Upper-case keywords and their values, kept in ascending byte order.
class CKeywordTable
{
public:
    CKeywordTable(std::initializer_list<std::pair<const char*, DWORD>> keywords);

    // The text is compared upper-cased (ASCII). Not found: 0, and the keyword
    // list is appended to *pError.
    DWORD Lookup(const std::string& text, std::string* pError) const;
    bool Find(const std::string& text, DWORD* pValue) const;
    // Every keyword, ascending, joined by ", ".
    std::string GetKeywordList() const;
    size_t GetCount() const { return m_Keywords.size(); }
    const std::map<std::string, DWORD>& GetKeywords() const { return m_Keywords; }

private:
    std::map<std::string, DWORD> m_Keywords;
};

// The names each element accepts (built on first use, read-only afterwards).
const CKeywordTable& GetRenderStateNames();
const CKeywordTable& GetTextureStageStateNames();
const CKeywordTable& GetSamplerStateNames();
const CKeywordTable& GetTransformNames();

// State names: the state's value, or 0 with the name list in *pError.
DWORD ParseRenderStateName(const std::string& text, std::string* pError);
DWORD ParseTextureStageStateName(const std::string& text, std::string* pError);
DWORD ParseSamplerStateName(const std::string& text, std::string* pError);
DWORD ParseTransformName(const std::string& text, std::string* pError);

// A literal Value converted by the state's rule; on failure 0 and the rule's
// expectation in *pError. A state without a rule gives 0 and no error.
DWORD ParseRenderStateValue(D3DRENDERSTATETYPE state, const std::string& text, std::string* pError);
DWORD ParseTextureStageStateValue(D3DTEXTURESTAGESTATETYPE state, const std::string& text, std::string* pError);
DWORD ParseSamplerStateValue(D3DSAMPLERSTATETYPE state, const std::string& text, std::string* pError);

// The Type of a shader constant; on failure Float4 and a non-empty *pError.
ShaderConstantKind ParseConstantType(const std::string& text, std::string* pError);
// A vertex declaration register's Type (a D3DDECLTYPE) and Semantics (a
// D3DDECLUSAGE); on failure 0 and the keyword list in *pError.
BYTE ParseDeclarationType(const std::string& text, std::string* pError);
BYTE ParseDeclarationUsage(const std::string& text, std::string* pError);
// Bytes one element of an accepted declaration type takes in its stream.
unsigned GetDeclarationTypeSize(BYTE type);

// The number rules on their own, as the C library's scanf reads them: a
// number at the start of the text (after white space) is taken, whatever
// follows it. Integers as "%i" (decimal, 0x hexadecimal, leading-0 octal,
// kept as their 32-bit pattern); floats as "%f", returned as their bits.
bool ParseIntegerValue(const std::string& text, DWORD* pValue);
bool ParseFloatValue(const std::string& text, float* pValue);
