// Reads an effect description document (XML) into an Effect: its name, the
// texture maps it is written for, and its techniques with their passes. The
// loader never stops at a problem and never logs: it writes one message per
// problem, skips the offending element and reads on; the caller logs the
// messages. One loader serves one document.
#pragma once

#include "Engine/ComRef.h"
#include "Engine/Pass.h"
#include "Engine/Technique.h"

#include <d3d9.h>

#include <cstddef>
#include <exception>
#include <map>
#include <string>
#include <vector>

class Effect;
struct ID3DXBuffer;
class TiXmlDocument;
class TiXmlElement;

// Thrown by the shader readers after they wrote their message, when a shader
// does not compile or a shader or declaration cannot be created: the
// technique being read is discarded, so that none of its passes can draw
// with whatever shader an earlier draw left on the device.
class ErrorShaderLoading : public std::exception
{
public:
    const char* what() const noexcept override { return "shader loading failed"; }
};
class ErrorVertexShaderLoading : public ErrorShaderLoading
{
};
class ErrorPixelShaderLoading : public ErrorShaderLoading
{
};

class EffectLoader
{
public:
    EffectLoader();
    EffectLoader(const EffectLoader&) = delete;
    EffectLoader& operator=(const EffectLoader&) = delete;
    ~EffectLoader();

    // Largest effect document read: the shipped ones are about 20 KB at most,
    // and the reader's time grows with the size.
    static const size_t MaxDocumentBytes = 1024 * 1024;

    // The document as bytes (not zero-terminated). True when it is sound XML
    // holding at least one top-level Effect element. A document that is not
    // sound XML, nests too deep or is larger than MaxDocumentBytes adds
    // nothing to the effect and leaves one message saying why.
    bool LoadFromMemory(const void* pBytes, size_t length, Effect* pEffect);
    // Reads every top-level Effect element into the effect; true when there
    // was one.
    bool ParseDocument(const TiXmlDocument& document, Effect* pEffect);
    // A document on disk, read by path (not through the storage).
    bool LoadFile(const std::string& path, Effect* pEffect);
    // Reads and parses a file on disk under the same checks as LoadFromMemory;
    // false (with a message) when it cannot be read or is not sound XML.
    bool ParseFile(const std::string& path, TiXmlDocument* pDocument);
    // Fragments whose first node is a Condition, respectively a Name element.
    void LoadCondition(const std::string& text, Effect* pEffect);
    void LoadName(const std::string& text, Effect* pEffect);

    // Appends one condition per Texture child that has text.
    void ReadCondition(const TiXmlElement* pElement);
    // The text of the element's first child when that is text (CDATA too).
    static std::string GetElementText(const TiXmlElement* pElement);
    // A value of the form "Variable:<name>" (prefix in any letter case).
    static bool ReadValue(const std::string& text, std::string* pName);

    const std::vector<std::string>& GetMessages() const { return m_Messages; }

    // The text handed to the high-level shader compiler: declarations of the
    // current pass's constants (and, for pixel shaders, of the samplers its
    // stages bind) in front of the code, so that effect code names them by
    // their variable names and declares none of them itself.
    std::string MakeVertexShaderDeclarations(const std::string& code) const;
    std::string MakePixelShaderDeclarations(const std::string& code) const;

    // Constant registers of the two register files; a constant must lie
    // inside its file.
    static const int VertexShaderConstantRegisters = 256;
    static const int PixelShaderConstantRegisters = 224;

private:
    struct TextureBinding
    {
        unsigned stage;
        std::string variable;
    };
    // A constant whose value is a variable, as the HLSL prefix declares it.
    struct ConstantDeclaration
    {
        unsigned firstRegister;
        std::string type; // as written
        std::string variable;
        unsigned count;
    };
    // One side of the shader state: vertex or pixel.
    struct ShaderConstants
    {
        int nRegister = 0; // the register a constant without Register gets
        std::vector<ConstantDeclaration> declarations;
    };
    struct NamedVertexShader
    {
        CComRef<IDirect3DVertexDeclaration9> declaration;
        std::vector<std::string> semantics;
        CComRef<IDirect3DVertexShader9> shader;
    };

    // Checks the text, and parses it when it passes; false with a message
    // otherwise.
    bool ParseText(std::string text, TiXmlDocument* pDocument);
    // The first element of a fragment for the effect; null when there is none.
    const TiXmlElement* ParseFragment(const std::string& text, Effect* pEffect, TiXmlDocument* pDocument);
    void AddMessage(std::string message) { m_Messages.push_back(std::move(message)); }
    // Declares the variable for the current pass and returns it.
    EffectVariablePtr DeclareVariable(const std::string& name);
    bool GetAttribute(const TiXmlElement* pElement, const char* pszAttribute, std::string* pValue);

    void ReadEffect(const TiXmlElement* pElement);
    void ReadTechnique(const TiXmlElement* pElement);
    void ReadPass(const TiXmlElement* pElement);
    void ReadStage(const TiXmlElement* pElement, int stage);
    void ReadTextureStageState(const TiXmlElement* pElement, int stage);
    void ReadSamplerState(const TiXmlElement* pElement, int stage);
    void ReadStageTexture(const TiXmlElement* pElement, int stage);
    void ReadRenderState(const TiXmlElement* pElement);
    void ReadTransform(const TiXmlElement* pElement);
    // The three state elements: the name, then a variable or a literal value.
    template <class TState, class TAdd>
    void ReadStateElement(const TiXmlElement* pElement, DWORD (*parseName)(const std::string&, std::string*),
                          DWORD (*parseValue)(TState, const std::string&, std::string*), TAdd add);

    // Shader constants, shaders and vertex declarations (EffectLoaderShaders.cpp).
    void ResetPassShaderState();
    void ReadVertexShaderConstant(const TiXmlElement* pElement);
    void ReadPixelShaderConstant(const TiXmlElement* pElement);
    void ReadShaderConstant(const TiXmlElement* pElement, bool bVertex);
    void ReadVertexShader(const TiXmlElement* pElement);
    void ReadPixelShader(const TiXmlElement* pElement);
    // Resets the match and takes the shader's name.
    void BeginShader(const TiXmlElement* pElement);
    // BeginShader, then Declaration (vertex shaders), Code and Match in order.
    void ReadShaderChildren(const TiXmlElement* pElement, bool bVertex);
    // The named shader the element's Link names; null without a Link, and
    // after a message when there is no such name.
    template <class TTable>
    const typename TTable::mapped_type* FindLink(const TiXmlElement* pElement, const TTable& table,
                                                 const char* pszKind);
    void ReadMatch(const TiXmlElement* pElement);
    void ReadDeclaration(const TiXmlElement* pElement);
    void ReadStream(const TiXmlElement* pElement);
    void ReadRegister(const TiXmlElement* pElement);
    void CompileVertexShader(const TiXmlElement* pElement);
    void CompilePixelShader(const TiXmlElement* pElement);
    // Compiles (Type "hlsl") or assembles the Code element; null when it holds
    // no code. A failure is reported and drops the technique.
    CComRef<ID3DXBuffer> CompileCode(const TiXmlElement* pElement, bool bVertex);
    // A creating call that failed, or gave no object, is reported and drops
    // the technique.
    void RequireCreated(HRESULT hr, const void* pObject, const char* pszObject, bool bVertex);
    // The match variable declared for the current pass (with its Default
    // value when it has one); null without a match.
    EffectVariablePtr ApplyMatch();
    static std::string MakeConstantDeclarations(const std::vector<ConstantDeclaration>& declarations);

    std::vector<std::string> m_Messages;
    Effect* m_pEffect = nullptr;
    Technique m_Technique;
    Pass m_Pass;
    // Passes already added to the technique under construction: the pass
    // index its variables are declared under.
    int m_nPassIndex = 0;
    // Textures bound by the stages of the pass under construction, for the
    // sampler declarations of high-level pixel shaders.
    std::vector<TextureBinding> m_TextureBindings;

    // Per pass.
    ShaderConstants m_VertexConstants;
    ShaderConstants m_PixelConstants;
    // The vertex declaration under construction. Only a Declaration element
    // empties it, so a shader without one uses the last one read.
    std::vector<D3DVERTEXELEMENT9> m_DeclarationElements;
    std::vector<std::string> m_Semantics;
    std::map<BYTE, BYTE> m_UsageCounts;
    WORD m_nStream = 0;
    WORD m_nStreamOffset = 0;
    // Per shader element.
    std::string m_ShaderName;
    std::string m_MatchVariable;
    DWORD m_nMatchEqual = 0;
    int m_nMatchDefault = -1;
    // Shaders by Name, for Link: they live as long as the loader, also when
    // the technique that made them was dropped.
    std::map<std::string, NamedVertexShader> m_NamedVertexShaders;
    std::map<std::string, CComRef<IDirect3DPixelShader9>> m_NamedPixelShaders;
};

// The compiler's error text annotated with the source: each error line that
// names a line (and column) is followed by that source line and a caret under
// the column. Other error lines are kept as they are.
std::string FormatShaderErrors(const std::string& errors, const std::string& source);
// A literal constant "(x, y, z, w)" (blanks optional). The vector goes into
// the variable only while its kind is open or already a vector; true whenever
// the four numbers were read.
bool ParseVectorValue(const std::string& text, EffectVariable* pVariable);

// How callers log a loader's messages: nothing when there are none, else the
// heading, then each message on a line of its own.
void LogEffectLoaderMessages(const std::string& heading, const std::vector<std::string>& messages);
