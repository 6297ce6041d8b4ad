// Shader constants, shaders and vertex declarations of effect documents.
//
// Shaders are compiled and created while the document is read. A shader that
// does not compile, or a shader or declaration the device refuses, throws
// ErrorVertexShaderLoading or ErrorPixelShaderLoading after its message, and
// ReadTechnique drops the technique: a pass without its shader would draw
// with whatever shader the previous draw left on the device.
#include "Engine/DeviceStateManager.h"
#include "Engine/Effect.h"
#include "Engine/EffectKeywords.h"
#include "Engine/EffectLoader.h"
#include "Engine/StringUtils.h"
#include "Graphics/Effects/EffectXml.h"

#include <d3dx9.h>
#include <dxerr9.h>
#include <tinyxml.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>

using EffectXml::ChildElements;
using EffectXml::IsNamed;

namespace
{
// Shown to the document's author when a Type is not recognised, so it has to change together with
// the kinds ParseConstantType accepts.
const char kConstantTypes[] = "\"Matrix\", \"Float4\", \"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"";

// May be null; the two shader compilers below turn that into D3DERR_INVALIDCALL.
IDirect3DDevice9* Device()
{
    return CDeviceStateManager::GetInstance()->GetDevice();
}

// TinyXML returns null for an absent attribute; this makes it an empty string that can go to a %s
// format, _stricmp or a std::string.
const char* Text(const char* psz)
{
    return psz ? psz : "";
}

// With %i the prefix picks the base: "16" and "0x10" both give 16, while "010" gives 8. Text after
// the number is ignored. On failure, absent text included, *pValue keeps what it held.
bool ReadInteger(const char* pszText, int* pValue)
{
    return pszText && std::sscanf(pszText, "%i", pValue) == 1;
}

// Where the compiler's line points into the source: "name(line,col): ..."
// from the native compiler, "name:line:col: ..." from the one Wine carries,
// and "Line n: ..." (no column) from Wine's assembler.
bool FindErrorPosition(const std::string& line, size_t* pLine, size_t* pColumn, bool* pHasColumn)
{
    static const std::regex kParenthesised(R"(.*\((\d+),(\d+)\):.*)");
    static const std::regex kColons(R"(.*?:(\d+):(\d+):.*)");
    static const std::regex kLineOnly(R"(\s*Line (\d+):.*)");
    // Numbers beyond any source saturate instead of wrapping round into it.
    auto number = [](const std::ssub_match& match) {
        const std::string digits = match.str();
        // Nine digits reach at most 999999999, which a 32-bit unsigned long can hold. Longer
        // numbers become the largest size_t, which FormatShaderErrors rejects as a line and cuts
        // down as a column.
        if (digits.size() > 9)
            return static_cast<size_t>(-1);
        return static_cast<size_t>(std::strtoul(digits.c_str(), nullptr, 10));
    };
    std::smatch match;
    if (std::regex_match(line, match, kParenthesised) || std::regex_match(line, match, kColons))
    {
        *pLine = number(match[1]);
        *pColumn = number(match[2]);
        *pHasColumn = true;
        return true;
    }
    // *pColumn is not written on this path, so callers may use it only when *pHasColumn is true.
    if (std::regex_match(line, match, kLineOnly))
    {
        *pLine = number(match[1]);
        *pHasColumn = false;
        return true;
    }
    return false;
}

// Each character of pszBreaks ends a line by itself, so "a\r\nb" split at "\r\n" gives "a", "" and
// "b". Empty lines are kept because FormatShaderErrors finds source lines by their number.
std::vector<std::string> SplitLines(const std::string& text, const char* pszBreaks)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // start may equal the size, so text ending in a break yields a last empty line, and empty text
    // yields one empty line. After the last piece start is size + 1, which ends the loop.
    while (start <= text.size())
    {
        size_t end = text.find_first_of(pszBreaks, start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string BufferText(ID3DXBuffer* pBuffer)
{
    if (!pBuffer || !pBuffer->GetBufferPointer())
        return std::string();
    std::string text(static_cast<const char*>(pBuffer->GetBufferPointer()), pBuffer->GetBufferSize());
    // D3DX counts the terminating zero in the buffer size; left in, it would sit in the middle of
    // the report built from this text.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// Marked [[noreturn]] so that CompileCode, which returns a value, can end with this call.
[[noreturn]] void ThrowShaderError(bool bVertex)
{
    if (bVertex)
        throw ErrorVertexShaderLoading();
    throw ErrorPixelShaderLoading();
}

} // namespace

// Repeats the compiler's messages and puts the source line under each one that names a usable
// position. The source must be the text that was really compiled, generated declarations included,
// or the numbers point at the wrong lines.
std::string FormatShaderErrors(const std::string& errors, const std::string& source)
{
    // Split at the line feed alone: if the carriage return of a pair counted too, every later line
    // would get too high a number.
    const std::vector<std::string> sourceLines = SplitLines(source, "\n");
    std::string result;
    for (const std::string& line : SplitLines(errors, "\r\n"))
    {
        if (line.empty())
            continue;
        result += line + "\n";
        size_t nLine = 0, nColumn = 0;
        bool bHasColumn = false;
        // A line number outside the source has nothing to show.
        if (!FindErrorPosition(line, &nLine, &nColumn, &bHasColumn) || nLine < 1 || nLine > sourceLines.size())
            continue;
        // Compilers count lines from 1, the vector from 0.
        std::string text = sourceLines[nLine - 1];
        while (!text.empty() && text.back() == '\r')
            text.pop_back();
        result += text + "\n";
        // The indent stops at the end of the line, so a saturated column cannot ask for a gigantic
        // string.
        if (bHasColumn)
            result += std::string(std::min(nColumn, text.size()), ' ') + "^\n";
    }
    return result;
}

// pVariable may be null when only the text is to be tested. The result speaks of the text alone: a
// variable that already has another type keeps its value and the call still returns true. Blanks
// in the format match any white space or none, so "(1,0,0,1)" is read too.
bool ParseVectorValue(const std::string& text, EffectVariable* pVariable)
{
    float v[4];
    if (std::sscanf(text.c_str(), "(%f, %f, %f, %f)", &v[0], &v[1], &v[2], &v[3]) != 4)
        return false;
    if (pVariable && (pVariable->GetType() == TVUndefined || pVariable->GetType() == TVVector))
        pVariable->SetVector(v);
    return true;
}

// The running register numbers and the lists that become HLSL declarations belong to one pass.
// Left over, they would declare an earlier pass's variables in the next shader. Named shaders are
// not touched, so later passes can still link to them.
void EffectLoader::ResetPassShaderState()
{
    m_TextureBindings.clear();
    m_VertexConstants = ShaderConstants();
    m_PixelConstants = ShaderConstants();
}

void EffectLoader::ReadVertexShaderConstant(const TiXmlElement* pElement)
{
    ReadShaderConstant(pElement, true);
}

void EffectLoader::ReadPixelShaderConstant(const TiXmlElement* pElement)
{
    ReadShaderConstant(pElement, false);
}

// Places one constant in the registers of its side. side.nRegister is the running position:
// without a Register attribute a constant follows the one before it, and with one the count goes
// on from there. A Value naming a variable adds it to the technique and to the HLSL declarations;
// a literal vector goes to the pass alone.
void EffectLoader::ReadShaderConstant(const TiXmlElement* pElement, bool bVertex)
{
    const char* pszElement = bVertex ? "VertexShaderConstant" : "PixelShaderConstant";
    ShaderConstants& side = bVertex ? m_VertexConstants : m_PixelConstants;
    const int nRegisterFile = bVertex ? VertexShaderConstantRegisters : PixelShaderConstantRegisters;

    std::string typeText, valueText;
    if (!GetAttribute(pElement, "Type", &typeText) || !GetAttribute(pElement, "Value", &valueText))
        return;
    std::string error;
    const ShaderConstantKind kind = ParseConstantType(typeText, &error);
    // The parser reports failure only through this text, so kind has a meaning only when it is
    // empty.
    if (!error.empty())
    {
        AddMessage(FormatString("Error in %s->Type: Find %s; Expected %s\n", pszElement, typeText.c_str(),
                                kConstantTypes));
        return;
    }

    const char* pszRegister = pElement->Attribute("Register");
    // An unreadable number becomes -1, which is reported once the registers have been counted.
    if (pszRegister && !ReadInteger(pszRegister, &side.nRegister))
        side.nRegister = -1;
    const long long start = side.nRegister;

    // The count must fit the register file before it is multiplied up.
    int nArraySize = 1;
    const char* pszArraySize = pElement->Attribute("ArraySize");
    if (pszArraySize && (std::sscanf(pszArraySize, "%d", &nArraySize) != 1 || nArraySize < 1 ||
                         nArraySize > nRegisterFile))
    {
        AddMessage(FormatString("Error in %s->ArraySize: Find %s; Expected Integer from 1 to %d\n", pszElement,
                                pszArraySize, nRegisterFile));
        return;
    }
    // count is in registers for MatrixArray4x3, three to a matrix, but in matrices for Matrix and
    // MatrixArray. An ArraySize of 20 gives a count of 60 and 60 registers for the 4x3 kind, and a
    // count of 20 and 80 registers for MatrixArray.
    const unsigned count = kind == ShaderConstantKind::MatrixArray4x3 ? 3u * nArraySize : nArraySize;
    const bool bMatrices = kind == ShaderConstantKind::Matrix || kind == ShaderConstantKind::MatrixArray;
    const long long registers = bMatrices ? 4ll * count : count;
    // Taken before the checks below: a constant with a bad Value still holds
    // its registers.
    const long long next = start + registers;
    // A constant running past the end leaves the position at the end, so the next one without a
    // Register is refused as well. The sum is a long long because Register can be close to the
    // largest int.
    side.nRegister = next > nRegisterFile ? nRegisterFile : static_cast<int>(next);

    if (start == -1)
    {
        AddMessage(FormatString("Error in %s->Register: Find %s; Expected Integer\n", pszElement, Text(pszRegister)));
        return;
    }
    // next is one past the last register used: a Matrix at register 4 takes 4 to 7 and next is 8.
    if (start < 0 || next > nRegisterFile)
    {
        AddMessage(FormatString("Error in %s->Register: registers %lld to %lld lie outside the %d constant registers\n",
                                pszElement, start, next - 1, nRegisterFile));
        return;
    }
    const unsigned firstRegister = static_cast<unsigned>(start);

    std::string name;
    if (ReadValue(valueText, &name))
    {
        std::string tuning[4];
        if (const char* pszParams = pElement->Attribute("Params"))
            std::fill(std::begin(tuning), std::end(tuning), pszParams);
        const char* kComponents[4] = {"ParamX", "ParamY", "ParamZ", "ParamW"};
        // The single attributes override Params: Params="a" with ParamY="b" gives a, b, a, a.
        for (int i = 0; i < 4; ++i)
            if (const char* pszParam = pElement->Attribute(kComponents[i]))
                tuning[i] = pszParam;
        m_Technique.AddVariable(name, m_nPassIndex, tuning[0], tuning[1], tuning[2], tuning[3]);
        EffectVariablePtr variable = m_Technique.GetVariable(name).variable;
        variable->SetArrayCapacity(count);
        if (kind == ShaderConstantKind::MatrixArray)
            variable->SetMatrixArray(nullptr, 0);
        else if (kind == ShaderConstantKind::MatrixArray4x3 || kind == ShaderConstantKind::Float4Array)
            variable->SetVectorArray(nullptr, 0);
        if (bVertex)
            m_Pass.AddVertexShaderConstant(firstRegister, kind, count, variable);
        else
            m_Pass.AddPixelShaderConstant(firstRegister, kind, count, variable);
        // Literals get no entry here, as they have no name the shader text could use.
        side.declarations.push_back({firstRegister, typeText, name, count});
        return;
    }
    // The pass keeps a copy of it, name included.
    EffectVariable literal(bVertex ? "LocalVertexShaderConstant" : "LocalPixelShaderConstant", "");
    if (ParseVectorValue(valueText, &literal))
    {
        if (bVertex)
            m_Pass.AddVertexShaderConstant(firstRegister, kind, literal);
        else
            m_Pass.AddPixelShaderConstant(firstRegister, kind, literal);
        return;
    }
    AddMessage(FormatString("Error in %s->Value: Find %s; Expected variable or vector\n", pszElement,
                            valueText.c_str()));
}

// Forgets the previous shader's Match, which would otherwise apply to a shader that has none. The
// declaration elements are left as they are.
void EffectLoader::BeginShader(const TiXmlElement* pElement)
{
    m_MatchVariable.clear();
    m_nMatchEqual = 0;
    m_nMatchDefault = -1;
    m_ShaderName = Text(pElement->Attribute("Name"));
}

// Children are handled in document order and Code is compiled at once, with what has been read so
// far. Declaration and Match therefore have to stand before the Code they belong to. A Declaration
// under a pixel shader is passed over.
void EffectLoader::ReadShaderChildren(const TiXmlElement* pElement, bool bVertex)
{
    BeginShader(pElement);
    for (const TiXmlElement* pChild : ChildElements(pElement))
    {
        if (bVertex && IsNamed(pChild, "Declaration"))
            ReadDeclaration(pChild);
        else if (IsNamed(pChild, "Code"))
            bVertex ? CompileVertexShader(pChild) : CompilePixelShader(pChild);
        else if (IsNamed(pChild, "Match"))
            ReadMatch(pChild);
    }
}

// Null means either no Link or an unknown name, and only the second adds a message. The result
// points into the table and lasts no longer than its entry.
template <class TTable>
const typename TTable::mapped_type* EffectLoader::FindLink(const TiXmlElement* pElement, const TTable& table,
                                                          const char* pszKind)
{
    const char* pszLink = pElement->Attribute("Link");
    if (!pszLink)
        return nullptr;
    auto it = table.find(pszLink);
    if (it != table.end())
        return &it->second;
    AddMessage(FormatString("Can't find link to %s shader %s\n", pszKind, pszLink));
    return nullptr;
}

// The children are read before the link is followed, so a Match inside this element applies to the
// linked shader. The named entry stores no match of its own.
void EffectLoader::ReadVertexShader(const TiXmlElement* pElement)
{
    ReadShaderChildren(pElement, true);
    if (const NamedVertexShader* pLinked = FindLink(pElement, m_NamedVertexShaders, "vertex"))
    {
        EffectVariablePtr match = ApplyMatch();
        m_Pass.AddVertexShader(pLinked->shader.Get(), pLinked->declaration.Get(), m_nMatchEqual, match);
        m_Pass.SetVertexComponents(pLinked->semantics);
    }
}

// A Link reuses the device object created for the named shader, again with this element's own
// Match.
void EffectLoader::ReadPixelShader(const TiXmlElement* pElement)
{
    ReadShaderChildren(pElement, false);
    if (const CComRef<IDirect3DPixelShader9>* pLinked = FindLink(pElement, m_NamedPixelShaders, "pixel"))
    {
        EffectVariablePtr match = ApplyMatch();
        m_Pass.AddPixelShader(pLinked->Get(), m_nMatchEqual, match);
    }
}

void EffectLoader::ReadMatch(const TiXmlElement* pElement)
{
    if (!ReadValue(Text(pElement->Attribute("Value")), &m_MatchVariable))
    {
        AddMessage("Expected variable in 'Value' attribute\n");
        return;
    }
    const char* pszEqual = pElement->Attribute("Equal");
    unsigned equal = 0;
    if (!pszEqual || std::sscanf(pszEqual, "%u", &equal) != 1)
    {
        AddMessage("Expected integer in 'Equal' attribute\n");
        return;
    }
    m_nMatchEqual = equal;
    // Default is optional: -1 stands for none, and ApplyMatch skips any negative value.
    if (!ReadInteger(pElement->Attribute("Default"), &m_nMatchDefault))
        m_nMatchDefault = -1;
}

// Returns null when the shader has no Match. A Default is written only to a variable that has no
// type yet or holds a DWORD, so a value of another type is not overwritten.
EffectVariablePtr EffectLoader::ApplyMatch()
{
    if (m_MatchVariable.empty())
        return nullptr;
    EffectVariablePtr variable = DeclareVariable(m_MatchVariable);
    if (m_nMatchDefault >= 0 && (variable->GetType() == TVUndefined || variable->GetType() == TVDWORD))
        variable->SetDWORD(static_cast<DWORD>(m_nMatchDefault));
    return variable;
}

// Rebuilds the element list that CompileVertexShader hands to the device. The usage counts are
// cleared here and not for each stream, so a usage that occurs in two streams gets index 0 in the
// first and 1 in the second.
void EffectLoader::ReadDeclaration(const TiXmlElement* pElement)
{
    m_nStream = 0;
    m_DeclarationElements.clear();
    m_Semantics.clear();
    m_UsageCounts.clear();
    for (const TiXmlElement* pChild : ChildElements(pElement))
        if (IsNamed(pChild, "Stream"))
            ReadStream(pChild);
    // CreateVertexDeclaration takes no length and finds the end of the array by this marker.
    m_DeclarationElements.push_back(D3DDECL_END());
}

// Offsets start at 0 again in each stream. The stream number also rises for a Stream without
// registers, so an empty one skips a stream.
void EffectLoader::ReadStream(const TiXmlElement* pElement)
{
    m_nStreamOffset = 0;
    for (const TiXmlElement* pChild : ChildElements(pElement))
        if (IsNamed(pChild, "Register"))
            ReadRegister(pChild);
    ++m_nStream;
}

void EffectLoader::ReadRegister(const TiXmlElement* pElement)
{
    const char* pszSemantics = pElement->Attribute("Semantics");
    if (!pszSemantics)
    {
        AddMessage("Error in Declaration->Stream->Register->Semantics: empty value\n");
        return;
    }
    // The number is only checked: an element's place follows from the order
    // of the registers.
    const char* pszNumber = pElement->Attribute("Number");
    int number = -1;
    if (!ReadInteger(pszNumber, &number) || number == -1)
    {
        AddMessage(FormatString("Error in Declaration->Stream->Register->Number: Find %s; Expected Integer\n",
                                Text(pszNumber)));
        return;
    }
    const char* pszType = Text(pElement->Attribute("Type"));
    std::string typeError, usageError;
    // A non-empty error text is the list of accepted words. Both attributes are parsed before
    // either is reported, so one register can give two messages.
    const BYTE type = ParseDeclarationType(pszType, &typeError);
    const BYTE usage = ParseDeclarationUsage(pszSemantics, &usageError);
    // Counted also for a register refused below, so that the indices of the
    // others stay where the document puts them.
    const BYTE usageIndex = m_UsageCounts[usage]++;
    if (!typeError.empty())
        AddMessage(FormatString("Error in Declaration->Stream->Register->Type: Find %s; Expected one of: %s\n",
                                pszType, typeError.c_str()));
    if (!usageError.empty())
        AddMessage(FormatString("Error in Declaration->Stream->Register->Semantic: Find %s; Expected one of: %s\n",
                                pszSemantics, usageError.c_str()));
    if (typeError.empty() && usageError.empty())
    {
        // Elements are packed without gaps: a 12-byte type followed by an 8-byte one get offsets 0
        // and 12, and the next starts at 20. A refused register takes up no bytes.
        m_DeclarationElements.push_back({m_nStream, m_nStreamOffset, type, D3DDECLMETHOD_DEFAULT, usage, usageIndex});
        m_nStreamOffset = static_cast<WORD>(m_nStreamOffset + GetDeclarationTypeSize(type));
    }
    // Recorded even when the element was refused, so this list can be longer than the element
    // list.
    m_Semantics.push_back(pszSemantics);
}

// Returns an empty reference for an element without text, which the callers take as nothing to
// add. Any other failure adds a message and throws.
CComRef<ID3DXBuffer> EffectLoader::CompileCode(const TiXmlElement* pElement, bool bVertex)
{
    const std::string code = GetElementText(pElement);
    if (code.empty())
        return {};
    const bool bHlsl = _stricmp(Text(pElement->Attribute("Type")), "hlsl") == 0;
    std::string source = code;
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    HRESULT hr;
    // Any Type other than hlsl, a missing one included, goes to the assembler, which gets the text
    // unchanged. For HLSL, source becomes the text with its generated declarations, and the error
    // report below needs that same text.
    if (bHlsl)
    {
        source = bVertex ? MakeVertexShaderDeclarations(code) : MakePixelShaderDeclarations(code);
        const char* pszEntry = pElement->Attribute("Entry");
        const char* pszProfile = pElement->Attribute("Profile");
        hr = D3DXCompileShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr,
                               pszEntry ? pszEntry : "main", pszProfile ? pszProfile : (bVertex ? "vs_2_0" : "ps_2_0"),
                               0, &pCode, &pErrors, nullptr);
    }
    else
    {
        hr = D3DXAssembleShader(source.c_str(), static_cast<UINT>(source.size()), nullptr, nullptr, 0, &pCode,
                                &pErrors);
    }
    // Both buffers are adopted at once so that they are released on every way out, the throw
    // included.
    CComRef<ID3DXBuffer> compiled = CComRef<ID3DXBuffer>::Adopt(pCode);
    const CComRef<ID3DXBuffer> errors = CComRef<ID3DXBuffer>::Adopt(pErrors);
    // Text that comes with a successful compile, such as warnings, is not reported.
    if (SUCCEEDED(hr) && pCode)
        return compiled;
    // Success without any code counts as a failure; changing hr keeps the fallback text below from
    // naming a success.
    if (SUCCEEDED(hr))
        hr = E_FAIL;
    std::string report = FormatShaderErrors(BufferText(errors.Get()), source);
    if (report.empty())
        report = std::string(DXGetErrorString9A(hr)) + "\n";
    // Built whole: a compiler's report can be longer than one formatted message.
    AddMessage((bVertex ? "Error in vertex shader: " : "Error in pixel shader: \n") + report + "\n");
    ThrowShaderError(bVertex);
}

// When this returns, pObject is not null. A call that claims success but gives no object is
// reported as E_FAIL.
void EffectLoader::RequireCreated(HRESULT hr, const void* pObject, const char* pszObject, bool bVertex)
{
    if (SUCCEEDED(hr) && pObject)
        return;
    AddMessage(FormatString("Effect %s: Failed to create %s: %s\n", m_pEffect->GetName().c_str(), pszObject,
                            DXGetErrorString9A(FAILED(hr) ? hr : E_FAIL)));
    ThrowShaderError(bVertex);
}

// Creates the declaration, then the shader, and only then touches the pass and the table of names,
// so a failure in either leaves both without a half-made entry.
void EffectLoader::CompileVertexShader(const TiXmlElement* pElement)
{
    const CComRef<ID3DXBuffer> code = CompileCode(pElement, true);
    if (!code)
        return;
    IDirect3DDevice9* pDevice = Device();
    // Before any Declaration there is no element list at all, not even its
    // end marker, and nothing the device could be handed.
    IDirect3DVertexDeclaration9* pDeclaration = nullptr;
    HRESULT hr = pDevice && !m_DeclarationElements.empty()
                     ? pDevice->CreateVertexDeclaration(m_DeclarationElements.data(), &pDeclaration)
                     : D3DERR_INVALIDCALL;
    const auto declaration = CComRef<IDirect3DVertexDeclaration9>::Adopt(pDeclaration);
    RequireCreated(hr, pDeclaration, "vertex declaration", true);
    IDirect3DVertexShader9* pShader = nullptr;
    // pDevice cannot be null here: without a device pDeclaration stayed null and RequireCreated
    // has thrown.
    hr = pDevice->CreateVertexShader(static_cast<const DWORD*>(code.Get()->GetBufferPointer()), &pShader);
    const auto shader = CComRef<IDirect3DVertexShader9>::Adopt(pShader);
    RequireCreated(hr, pShader, "vertex shader", true);

    EffectVariablePtr match = ApplyMatch();
    m_Pass.AddVertexShader(shader.Get(), declaration.Get(), m_nMatchEqual, match);
    m_Pass.SetVertexComponents(m_Semantics);
    // Holds all that ReadVertexShader needs to add the shader to another pass without compiling it
    // again. A later shader of the same name replaces the entry.
    if (!m_ShaderName.empty())
        m_NamedVertexShaders[m_ShaderName] = {declaration, m_Semantics, shader};
}

// Follows the same order as the vertex side, but has no declaration to create, so the missing
// device is caught by the one check on the shader.
void EffectLoader::CompilePixelShader(const TiXmlElement* pElement)
{
    const CComRef<ID3DXBuffer> code = CompileCode(pElement, false);
    if (!code)
        return;
    IDirect3DDevice9* pDevice = Device();
    IDirect3DPixelShader9* pShader = nullptr;
    const HRESULT hr =
        pDevice ? pDevice->CreatePixelShader(static_cast<const DWORD*>(code.Get()->GetBufferPointer()), &pShader)
                : D3DERR_INVALIDCALL;
    const auto shader = CComRef<IDirect3DPixelShader9>::Adopt(pShader);
    RequireCreated(hr, pShader, "pixel shader", false);

    EffectVariablePtr match = ApplyMatch();
    m_Pass.AddPixelShader(shader.Get(), m_nMatchEqual, match);
    if (!m_ShaderName.empty())
        m_NamedPixelShaders[m_ShaderName] = shader;
}

// Writes one HLSL line for each named constant, tying it to the register ReadShaderConstant chose.
// A Matrix called world at register 4 becomes "float4x4 world : register(c4);".
std::string EffectLoader::MakeConstantDeclarations(const std::vector<ConstantDeclaration>& declarations)
{
    std::string text;
    for (const ConstantDeclaration& d : declarations)
    {
        std::string error;
        const char* pszType = "float4";
        unsigned length = 1;
        // The error text can be ignored, as ReadShaderConstant lists a constant only after the
        // same parser accepted its type.
        switch (ParseConstantType(d.type, &error))
        {
        case ShaderConstantKind::Float4:
            break;
        case ShaderConstantKind::Matrix:
            pszType = "float4x4";
            break;
        case ShaderConstantKind::MatrixArray:
            pszType = "float4x4";
            length = d.count;
            break;
        case ShaderConstantKind::MatrixArray4x3:
            pszType = "float4x3";
            // count is in registers for this kind, so 60 declares an array of 20 matrices.
            length = d.count / 3;
            break;
        case ShaderConstantKind::Float4Array:
            length = d.count;
            break;
        }
        // An array of length one is declared without brackets, so the shader text sees a single
        // value.
        if (length > 1)
            text += FormatString("%s %s[%u] : register(c%u);\n", pszType, d.variable.c_str(), length, d.firstRegister);
        else
            text += FormatString("%s %s : register(c%u);\n", pszType, d.variable.c_str(), d.firstRegister);
    }
    return text;
}

// The generated lines come first, so the compiler's line numbers count them too.
std::string EffectLoader::MakeVertexShaderDeclarations(const std::string& code) const
{
    return MakeConstantDeclarations(m_VertexConstants.declarations) + code;
}

// Ties each bound texture variable to its stage: diffuse at stage 1 becomes "sampler diffuse :
// register(s1);". The bindings have to be complete before the pixel shader's Code is read.
std::string EffectLoader::MakePixelShaderDeclarations(const std::string& code) const
{
    std::string text;
    for (const TextureBinding& binding : m_TextureBindings)
        text += FormatString("sampler %s : register(s%u);\n", binding.variable.c_str(), binding.stage);
    return text + "\n" + MakeConstantDeclarations(m_PixelConstants.declarations) + code;
}
