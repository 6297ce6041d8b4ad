// Meta effects: effect texts with Lua blocks, known by their Name and
// Condition until a material expands them for its values and builds them.
#include "Engine/Effect.h"
#include "Engine/EffectLoader.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"

namespace
{
// The first "<name>...</name>" whose content holds no line break, from
// position on: [*pStart, *pEnd) is the whole block, tags included.
bool FindOneLineBlock(const std::string& text, const std::string& name, size_t position, size_t* pStart, size_t* pEnd)
{
    const std::string openTag = "<" + name + ">";
    const std::string closeTag = "</" + name + ">";
    // A candidate whose content spans lines is passed over and the next open tag is tried. With
    // the name "Name", a block split over two lines followed by <Name>Glow</Name> yields the
    // second block.
    for (size_t open = text.find(openTag, position); open != std::string::npos;
         open = text.find(openTag, open + 1))
    {
        const size_t contentStart = open + openTag.size();
        const size_t close = text.find(closeTag, contentStart);
        // With no close tag after this open tag there is none after a later one either, so the
        // search can end here.
        if (close == std::string::npos)
            return false;
        // find_first_of gives npos when no line break follows, and npos is not below close, so
        // such a block is accepted.
        if (text.find_first_of("\r\n", contentStart) < close)
            continue;
        *pStart = open;
        *pEnd = close + closeTag.size();
        return true;
    }
    return false;
}
} // namespace

bool Effect::SetMetaText(const char* pData, int length)
{
    m_MetaText.SetText(pData, length);
    m_MetaText.Parse();
    // On false the new text is already stored and parsed, but the name, techniques, conditions and
    // flags keep their former values.
    if (!m_MetaText.HasLuaBlocks())
        return false;
    m_Name.clear();
    m_Techniques.clear();
    m_Conditions.clear();
    m_bMeta = true;
    m_bBuilt = false;
    // Name comes first because the log heading written for the Condition block's messages contains
    // m_Name.
    ParseMetaBlock("Name");
    ParseMetaBlock("Condition");
    return true;
}

void Effect::ParseMetaBlock(const std::string& blockName)
{
    const std::string& text = m_MetaText.GetText();
    size_t start = 0, end = 0;
    if (!FindOneLineBlock(text, blockName, 0, &start, &end))
        return;
    const std::string block = text.substr(start, end - start);
    EffectLoader loader;
    if (blockName == "Name")
    {
        m_Name.clear();
        loader.LoadName(block, this);
    }
    else if (blockName == "Condition")
    {
        loader.LoadCondition(block, this);
    }
    else
    {
        LogPrintf(&g_Log, "Error: unknown block name '%s' in meta effect \n", blockName.c_str());
    }
    // A broken block would otherwise leave the effect unfindable without a word.
    LogEffectLoaderMessages(FormatString("Messages on load meta effect %s:\n", m_Name.c_str()), loader.GetMessages());
    // Searching from end keeps the first block from being found again.
    size_t next = 0;
    if (blockName == "Condition" && FindOneLineBlock(text, blockName, end, &start, &next))
        LogPrintf(&g_Log, "Error: second %s block in meta effect \n", blockName.c_str());
}

void Effect::BuildFromMetaText()
{
    EffectLoader loader;
    // Conditions read from the unexpanded text, and techniques of an earlier build, must not
    // remain beside those of the expanded text.
    m_Conditions.clear();
    m_Techniques.clear();
    const std::string& result = m_MetaText.GetResult();
    loader.LoadFromMemory(result.data(), result.size(), this);
    LogEffectLoaderMessages(FormatString("Messages on load meta effect %s:\n", m_Name.c_str()), loader.GetMessages());
    m_bBuilt = true;
}

void MakeMetaEffectWithoutStaticVariables(Effect* pEffect, LuaVariableMap* pVariables)
{
    if (!pEffect || !pEffect->IsMeta())
        return;
    CLuaMetaText* pMetaText = pEffect->GetMetaText();
    if (!pMetaText->IsUpdated())
    {
        // A changed expansion makes the built techniques stale, so the flag is dropped here and
        // the check below builds again.
        pEffect->ResetBuilt();
        LuaVariableMap none;
        // Missing variables are logged without stopping the build. The local empty map may stand
        // in for a null one because Update forgets the map before it returns.
        if (!pMetaText->Update(pVariables ? pVariables : &none).missingVariables.empty())
            LogPrintf(&g_Log, "Error in MakeMetaEffectWithoutStaticVariables - pNewAccessedVariables exist \n");
    }
    if (!pEffect->IsBuilt())
        pEffect->BuildFromMetaText();
}
