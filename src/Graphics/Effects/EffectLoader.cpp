/*
 * Reads effect documents in XML and fills an Effect from them. Text from memory, a file or a
 * fragment passes through ParseText first; the tree is then walked from effect to technique, pass
 * and stage. The technique and pass being built are members shared by the readers, and each is
 * handed to its parent only once it is read to the end. Most bad elements are skipped with a
 * message, so a successful load can still leave messages behind.
 */
#include "Engine/EffectLoader.h"

#include "Engine/Effect.h"
#include "Engine/EffectKeywords.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"
#include "Engine/XmlLimits.h"
#include "Graphics/Effects/EffectXml.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <memory>

using EffectXml::ChildElements;
using EffectXml::IsNamed;

EffectLoader::EffectLoader() = default;
EffectLoader::~EffectLoader() = default;

// The one gate between raw text and TinyXML. The text is taken by value because PrepareXmlText
// gets a writable pointer to it. On failure a message is added and the caller must not walk the
// document.
bool EffectLoader::ParseText(std::string text, TiXmlDocument* pDocument)
{
    // The reader descends recursively into nested elements and has no limit
    // of its own: refuse a deep document before it sees it.
    std::string reason;
    if (!PrepareXmlText(&text, TIXML_DEFAULT_ENCODING, MaxDocumentBytes, &reason))
    {
        AddMessage("Error: effect document refused: " + reason);
        return false;
    }
    pDocument->Parse(text.c_str(), nullptr, TIXML_DEFAULT_ENCODING);
    if (pDocument->Error())
    {
        // A broken document is not read at all: whatever part of it the
        // reader built would load as a silently different effect.
        AddMessage(FormatString("Error: effect document is not valid XML: %s (line %i, column %i)\n",
                                pDocument->ErrorDesc(), pDocument->ErrorRow(), pDocument->ErrorCol()));
        return false;
    }
    return true;
}

// The bytes need no terminator, as the length is given. A null pointer or zero length goes on as
// empty text, leaving the verdict to ParseText.
bool EffectLoader::LoadFromMemory(const void* pBytes, size_t length, Effect* pEffect)
{
    // Cleared before parsing so that a refusal by ParseText is the only thing reported;
    // ParseDocument, which clears again, is not reached in that case.
    m_Messages.clear();
    std::string text;
    if (pBytes && length)
        text.assign(static_cast<const char*>(pBytes), length);
    TiXmlDocument document;
    if (!ParseText(std::move(text), &document))
        return false;
    return ParseDocument(document, pEffect);
}

// Returns true when at least one root element is named Effect, even if parts of it were skipped,
// so callers interested in problems must look at the messages. Several Effect elements are all
// read into the same object.
bool EffectLoader::ParseDocument(const TiXmlDocument& document, Effect* pEffect)
{
    m_Messages.clear();
    m_pEffect = pEffect;
    // The readers below use m_pEffect mostly without checking it, so a null effect has to stop
    // here.
    if (!m_pEffect)
        return false;
    bool bFound = false;
    for (const TiXmlElement* pElement : ChildElements(&document))
    {
        if (!IsNamed(pElement, "Effect"))
            continue;
        bFound = true;
        ReadEffect(pElement);
    }
    return bFound;
}

bool EffectLoader::ParseFile(const std::string& path, TiXmlDocument* pDocument)
{
    m_Messages.clear();
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
    {
        AddMessage(FormatString("Error: can't open effect file %s\n", path.c_str()));
        return false;
    }
    // One byte past the limit is enough to refuse a file that is too large.
    std::string text;
    char buffer[4096];
    size_t read;
    // The size is tested before each read. A text of exactly MaxDocumentBytes still triggers one
    // more read, which is how a file at the limit is told from a longer one.
    while (text.size() <= MaxDocumentBytes && (read = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        text.append(buffer, read);
    // fread returns 0 both at the end and on an error, and the error flag has to be fetched before
    // fclose ends the stream's life.
    const bool bReadError = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bReadError)
    {
        AddMessage(FormatString("Error: can't read effect file %s\n", path.c_str()));
        return false;
    }
    return ParseText(std::move(text), pDocument);
}

// The short circuit matters: ParseDocument clears the messages, so running it after a failed
// ParseFile would erase the reason.
bool EffectLoader::LoadFile(const std::string& path, Effect* pEffect)
{
    TiXmlDocument document;
    return ParseFile(path, &document) && ParseDocument(document, pEffect);
}

// Parses a small piece of XML and returns its first element, or null if there is no effect, the
// text is refused or it holds no element. The result points into *pDocument, so that document must
// outlive its use.
const TiXmlElement* EffectLoader::ParseFragment(const std::string& text, Effect* pEffect, TiXmlDocument* pDocument)
{
    m_Messages.clear();
    m_pEffect = pEffect;
    if (!m_pEffect || !ParseText(text, pDocument))
        return nullptr;
    return pDocument->FirstChildElement();
}

// The outer element's name is not checked; only its Texture children matter.
void EffectLoader::LoadCondition(const std::string& text, Effect* pEffect)
{
    TiXmlDocument document;
    if (const TiXmlElement* pFirst = ParseFragment(text, pEffect, &document))
        ReadCondition(pFirst);
}

void EffectLoader::LoadName(const std::string& text, Effect* pEffect)
{
    TiXmlDocument document;
    if (const TiXmlElement* pFirst = ParseFragment(text, pEffect, &document))
        m_pEffect->SetName(GetElementText(pFirst));
}

// Never returns null. A missing element, an empty one, or one whose first child is not text gives
// an empty string.
std::string EffectLoader::GetElementText(const TiXmlElement* pElement)
{
    const char* pszText = pElement ? pElement->GetText() : nullptr;
    return pszText ? pszText : "";
}

// Tells a variable reference from a literal. The prefix is 9 characters and ignores case:
// "variable:Glow" gives "Glow". False is not an error; it means the text is to be read as a plain
// value, and *pName is unchanged.
bool EffectLoader::ReadValue(const std::string& text, std::string* pName)
{
    static const char kPrefix[] = "Variable:";
    const size_t prefixLength = sizeof(kPrefix) - 1;
    if (text.size() < prefixLength || _strnicmp(text.c_str(), kPrefix, prefixLength) != 0)
        return false;
    *pName = text.substr(prefixLength);
    return true;
}

// Registers the name in the current technique under the index of the pass being read, then fetches
// the variable so the pass can refer to it.
EffectVariablePtr EffectLoader::DeclareVariable(const std::string& name)
{
    m_Technique.AddVariable(name, m_nPassIndex, "", "", "", "");
    return m_Technique.GetVariable(name).variable;
}

// Only a missing attribute is an error; one that is present but empty succeeds with an empty
// string. Since callers join two calls with ||, an element lacking both gets a message for the
// first alone.
bool EffectLoader::GetAttribute(const TiXmlElement* pElement, const char* pszAttribute, std::string* pValue)
{
    const char* pszValue = pElement->Attribute(pszAttribute);
    if (!pszValue)
    {
        AddMessage(FormatString("Error: %s without %s attribute; the element was skipped.", pElement->Value(),
                                pszAttribute));
        return false;
    }
    *pValue = pszValue;
    return true;
}

// Children take effect in document order. ReadTechnique copies the effect's name when it starts,
// so Name has to come before the techniques that should carry it. Unknown elements are ignored.
void EffectLoader::ReadEffect(const TiXmlElement* pElement)
{
    for (const TiXmlElement* pChild : ChildElements(pElement))
    {
        if (IsNamed(pChild, "Name"))
            m_pEffect->SetName(GetElementText(pChild));
        else if (IsNamed(pChild, "Condition"))
            ReadCondition(pChild);
        else if (IsNamed(pChild, "Technique"))
            ReadTechnique(pChild);
    }
}

void EffectLoader::ReadCondition(const TiXmlElement* pElement)
{
    if (!m_pEffect)
        return;
    for (const TiXmlElement* pChild : ChildElements(pElement))
    {
        if (!IsNamed(pChild, "Texture"))
            continue;
        std::string texture = GetElementText(pChild);
        // Type is optional: when absent, a null pointer is passed to AddCondition.
        if (!texture.empty())
            m_pEffect->AddCondition(texture.c_str(), pChild->Attribute("Type"));
    }
}

// Starts from a cleared technique and adds it to the effect only after the last child. A Disabled
// element anywhere among the children therefore drops the whole technique, including passes
// already read.
void EffectLoader::ReadTechnique(const TiXmlElement* pElement)
{
    m_Technique.Clear();
    m_Technique.SetEffectName(m_pEffect->GetName().c_str());
    m_nPassIndex = 0;
    try
    {
        for (const TiXmlElement* pChild : ChildElements(pElement))
        {
            if (IsNamed(pChild, "Name"))
                m_Technique.SetName(GetElementText(pChild));
            else if (IsNamed(pChild, "Pass"))
                ReadPass(pChild);
            else if (IsNamed(pChild, "Disabled"))
                return;
        }
        m_pEffect->AddTechnique(m_Technique);
    }
    catch (const ErrorShaderLoading&)
    {
        // The shader reader wrote its message; the technique is dropped and
        // the document reads on with the next element.
    }
}

// Works like ReadTechnique one level down: a Disabled child returns before AddPass. The pass index
// then does not advance, so the next pass takes the same number.
void EffectLoader::ReadPass(const TiXmlElement* pElement)
{
    m_Pass.Clear();
    ResetPassShaderState();
    int stage = 0;
    for (const TiXmlElement* pChild : ChildElements(pElement))
    {
        // Stages are numbered by their position among Stage elements, from 0. The counter moves
        // before the stage is read, so a disabled stage still uses up its number.
        if (IsNamed(pChild, "Stage"))
            ReadStage(pChild, stage++);
        else if (IsNamed(pChild, "RenderState"))
            ReadRenderState(pChild);
        else if (IsNamed(pChild, "Transform"))
            ReadTransform(pChild);
        else if (IsNamed(pChild, "VertexShaderConstant"))
            ReadVertexShaderConstant(pChild);
        else if (IsNamed(pChild, "PixelShaderConstant"))
            ReadPixelShaderConstant(pChild);
        else if (IsNamed(pChild, "VertexShader"))
            ReadVertexShader(pChild);
        else if (IsNamed(pChild, "PixelShader"))
            ReadPixelShader(pChild);
        else if (IsNamed(pChild, "Disabled"))
            return;
    }
    m_Technique.AddPass(m_Pass);
    ++m_nPassIndex;
}

// States are written straight into m_Pass, so Disabled only stops further reading here. What stood
// before it in the stage is kept; to leave the stage empty it must come first.
void EffectLoader::ReadStage(const TiXmlElement* pElement, int stage)
{
    for (const TiXmlElement* pChild : ChildElements(pElement))
    {
        if (IsNamed(pChild, "TextureStageState"))
            ReadTextureStageState(pChild, stage);
        else if (IsNamed(pChild, "Texture"))
            ReadStageTexture(pChild, stage);
        else if (IsNamed(pChild, "SamplerState"))
            ReadSamplerState(pChild, stage);
        else if (IsNamed(pChild, "Disabled"))
            return;
    }
}

// Common path for the three kinds of state: parse the name, then either bind a variable or parse a
// literal, and hand the result to add. TState is deduced from parseValue, which keeps each name
// parser's result tied to the right enumeration. Any failure adds a message and skips the element.
template <class TState, class TAdd>
void EffectLoader::ReadStateElement(const TiXmlElement* pElement, DWORD (*parseName)(const std::string&, std::string*),
                                    DWORD (*parseValue)(TState, const std::string&, std::string*), TAdd add)
{
    std::string stateText, valueText;
    if (!GetAttribute(pElement, "State", &stateText) || !GetAttribute(pElement, "Value", &valueText))
        return;
    std::string error;
    const TState state = static_cast<TState>(parseName(stateText, &error));
    // The text in error is the sole sign of failure, since the parsers return 0 either way.
    if (!error.empty())
    {
        AddMessage(FormatString("Error: Find: %s; expected: %s.", stateText.c_str(), error.c_str()));
        return;
    }
    std::string name;
    // Must come before parseValue, which would reject "Variable:..." as a bad keyword or number.
    // The 0 is a placeholder next to a non-null variable.
    if (ReadValue(valueText, &name))
    {
        add(state, 0, DeclareVariable(name));
        return;
    }
    // error is still empty at this point, as a failed name has already returned, so it can be
    // reused.
    const DWORD value = parseValue(state, valueText, &error);
    if (!error.empty())
    {
        AddMessage(FormatString("Error: Find: %s; expected: %s.", valueText.c_str(), error.c_str()));
        return;
    }
    add(state, value, nullptr);
}

void EffectLoader::ReadTextureStageState(const TiXmlElement* pElement, int stage)
{
    ReadStateElement(pElement, ParseTextureStageStateName, ParseTextureStageStateValue,
                     [this, stage](D3DTEXTURESTAGESTATETYPE state, DWORD value, const EffectVariablePtr& variable) {
                         m_Pass.AddTextureStageState(stage, state, value, variable);
                     });
}

void EffectLoader::ReadSamplerState(const TiXmlElement* pElement, int stage)
{
    ReadStateElement(pElement, ParseSamplerStateName, ParseSamplerStateValue,
                     [this, stage](D3DSAMPLERSTATETYPE state, DWORD value, const EffectVariablePtr& variable) {
                         m_Pass.AddSamplerState(stage, state, value, variable);
                     });
}

void EffectLoader::ReadRenderState(const TiXmlElement* pElement)
{
    ReadStateElement(pElement, ParseRenderStateName, ParseRenderStateValue,
                     [this](D3DRENDERSTATETYPE state, DWORD value, const EffectVariablePtr& variable) {
                         m_Pass.AddRenderState(state, value, variable);
                     });
}

// A texture can only be given as a variable; a literal such as a file name brings a warning and is
// skipped. The binding goes both into the pass and into m_TextureBindings as stage and variable
// name.
void EffectLoader::ReadStageTexture(const TiXmlElement* pElement, int stage)
{
    std::string valueText, name;
    if (!GetAttribute(pElement, "Value", &valueText))
        return;
    if (!ReadValue(valueText, &name))
    {
        AddMessage(FormatString("Warning: Texture value is not a variable(\"%s\").", valueText.c_str()));
        return;
    }
    m_Pass.AddTexture(stage, DeclareVariable(name));
    m_TextureBindings.push_back({static_cast<unsigned>(stage), name});
}

// Matrices have no text form here, so the value must be a variable. The name is checked first, so
// an unknown transform is reported even if the value is wrong too.
void EffectLoader::ReadTransform(const TiXmlElement* pElement)
{
    std::string stateText, valueText, name;
    if (!GetAttribute(pElement, "State", &stateText) || !GetAttribute(pElement, "Value", &valueText))
        return;
    std::string error;
    const DWORD type = ParseTransformName(stateText, &error);
    if (!error.empty())
    {
        AddMessage(FormatString("Error: Find %s; Expected: %s\n", stateText.c_str(), error.c_str()));
        return;
    }
    if (!ReadValue(valueText, &name))
    {
        AddMessage("Transformation value must be variable\n");
        return;
    }
    m_Pass.AddTransform(static_cast<D3DTRANSFORMSTATETYPE>(type), DeclareVariable(name));
}

// Writes nothing, not even the heading, when there are no messages. The heading must bring its own
// line break, while one is added after each message. Passing the text through "%s" keeps percent
// signs quoted from a document from acting as format codes.
void LogEffectLoaderMessages(const std::string& heading, const std::vector<std::string>& messages)
{
    if (messages.empty())
        return;
    LogPrintf(&g_Log, "%s", heading.c_str());
    for (const std::string& message : messages)
        LogPrintf(&g_Log, "%s\n", message.c_str());
}
