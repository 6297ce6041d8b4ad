// Reads an effect description document (XML) into an Effect: its name, the
// texture maps it is written for, and its techniques with their passes. The
// loader never stops at a problem and never logs: it writes one message per
// problem, skips the offending element and reads on; the caller logs the
// messages. One loader serves one document.
#pragma once

#include "Engine/Pass.h"
#include "Engine/Technique.h"

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

class Effect;
class TiXmlDocument;
class TiXmlElement;

// Thrown by the shader readers after they wrote their message, when a shader
// or declaration cannot be created: the technique being read is discarded.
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

    // The document as bytes (not zero-terminated). True when it is sound XML
    // holding at least one top-level Effect element. A document that is not
    // sound XML, or nests too deep, adds nothing to the effect and leaves one
    // message saying why.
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

private:
    struct TextureBinding
    {
        unsigned stage;
        std::string variable;
    };

    bool ParseText(const char* pText, size_t length, TiXmlDocument* pDocument);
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
    void ReadVertexShader(const TiXmlElement* pElement);
    void ReadPixelShader(const TiXmlElement* pElement);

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
};

// How callers log a loader's messages: nothing when there are none, else the
// heading, then each message on a line of its own.
void LogEffectLoaderMessages(const std::string& heading, const std::vector<std::string>& messages);
