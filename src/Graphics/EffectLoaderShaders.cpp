// Shader constants, shaders and vertex declarations of effect documents.
//
// The shader readers are not built yet: a pass that carries such elements is
// read without them, and each skipped element leaves a message, so that an
// effect drawn without its shaders never goes unreported. A reader that
// cannot create a shader or declaration throws ErrorVertexShaderLoading or
// ErrorPixelShaderLoading after its message; ReadTechnique then drops the
// technique.
#include "Engine/EffectLoader.h"
#include "Engine/StringUtils.h"

#include <tinyxml.h>

namespace
{
std::string SkippedMessage(const TiXmlElement* pElement)
{
    return FormatString("Warning: %s cannot be read yet; the element was skipped.", pElement->Value());
}
} // namespace

void EffectLoader::ResetPassShaderState()
{
    m_TextureBindings.clear();
}

void EffectLoader::ReadVertexShaderConstant(const TiXmlElement* pElement)
{
    AddMessage(SkippedMessage(pElement));
}

void EffectLoader::ReadPixelShaderConstant(const TiXmlElement* pElement)
{
    AddMessage(SkippedMessage(pElement));
}

void EffectLoader::ReadVertexShader(const TiXmlElement* pElement)
{
    AddMessage(SkippedMessage(pElement));
}

void EffectLoader::ReadPixelShader(const TiXmlElement* pElement)
{
    AddMessage(SkippedMessage(pElement));
}
