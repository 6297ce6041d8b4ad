/*
 * Expands a text with embedded Lua code into plain text. Parse cuts the text into plain parts and
 * blocks and records their order; Update runs the blocks and joins their output with the plain
 * parts in that order. SetText and SetTags merely store their input and mark the result stale, so
 * Parse has to follow them before Update can see the change. Blocks of one expansion share an
 * interpreter, so a later block can use globals set by an earlier one.
 */
#include "Engine/LuaMetaText.h"

#include "Engine/Log.h"
#include "Engine/StringUtils.h"
#include "Graphics/Effects/LuaScriptContext.h"

#include <lua.hpp>

void CLuaMetaText::SetText(const char* pData, int length)
{
    // Null data or a length of zero or less gives an empty text.
    m_Text = pData && length > 0 ? std::string(pData, static_cast<size_t>(length)) : std::string();
    m_bUpdated = false;
}

void CLuaMetaText::SetTags(const std::string& openTag, const std::string& closeTag)
{
    m_OpenTag = openTag;
    m_CloseTag = closeTag;
    m_bUpdated = false;
}

void CLuaMetaText::Parse()
{
    m_PlainParts.clear();
    m_Blocks.clear();
    m_Order.clear();
    // The tags are literal texts: each block runs from an open tag to the
    // first close tag after it, across line breaks.
    size_t position = 0;
    // An empty tag would match at every position, so with either tag empty the whole text becomes
    // one plain part.
    while (!m_OpenTag.empty() && !m_CloseTag.empty())
    {
        const size_t open = m_Text.find(m_OpenTag, position);
        if (open == std::string::npos)
            break;
        const size_t codeStart = open + m_OpenTag.size();
        const size_t close = m_Text.find(m_CloseTag, codeStart);
        // An open tag without a close tag stays in the output as plain text, together with what
        // follows it.
        if (close == std::string::npos)
            break;
        if (open > position)
        {
            m_Order.push_back({false, m_PlainParts.size()});
            m_PlainParts.push_back(m_Text.substr(position, open - position));
        }
        // With the tags { and }, the text a{x}b gives the order plain 0, block 0, plain 1, holding
        // "a", "x" and "b".
        m_Order.push_back({true, m_Blocks.size()});
        m_Blocks.push_back({m_Text.substr(codeStart, close - codeStart), std::string()});
        position = close + m_CloseTag.size();
    }
    if (position < m_Text.size())
    {
        m_Order.push_back({false, m_PlainParts.size()});
        m_PlainParts.push_back(m_Text.substr(position));
    }
}

CLuaMetaText::UpdateResult CLuaMetaText::Update(LuaVariableMap* pVariables)
{
    // A fresh interpreter for every expansion: nothing one material's values
    // made a script define leaks into the next.
    if (!m_Blocks.empty() && m_pLuaState)
        m_pLuaState->Reset();
    // Reset closes the old interpreter, so the pointer has to be fetched after it.
    lua_State* L = m_pLuaState ? m_pLuaState->GetState() : nullptr;
    BeginLuaExpansion(pVariables);
    for (size_t i = 0; i < m_Blocks.size(); ++i)
    {
        Block& block = m_Blocks[i];
        BeginLuaBlock(static_cast<int>(i));
        std::string error = "no Lua interpreter";
        if (L)
        {
            const int top = lua_gettop(L);
            int status = luaL_loadstring(L, block.code.c_str());
            if (status == 0)
                status = lua_pcall(L, 0, LUA_MULTRET, 0);
            const char* pszError = status != 0 ? lua_tostring(L, -1) : nullptr;
            // The message belongs to a value on the Lua stack, so it is copied before lua_settop
            // drops that value.
            error = status == 0 ? "" : pszError && *pszError ? pszError : "(the error is not a text)";
            // Nothing reads what a chunk returns.
            lua_settop(L, top);
        }
        if (!error.empty())
        {
            LogPrintf(&g_Log, "Error CLuaMetaText::Update in block:\n");
            g_Log.Write(block.code.c_str());
            LogPrintf(&g_Log, "\n");
            LogPrintf(&g_Log, "Error message: %s\n", error.c_str());
        }
        // Text printed before an error is kept, so a failing block still contributes its output up
        // to that point.
        block.output = ConvertLineEndsToCRLF(GetLuaPrintBuffer());
    }
    EndLuaExpansion();

    m_Result.clear();
    for (const Piece& piece : m_Order)
        m_Result += piece.bBlock ? m_Blocks[piece.index].output : m_PlainParts[piece.index];
    m_bUpdated = true;
    return {GetUnknownLuaVariables(), m_Result};
}

void CLuaMetaText::ClearResult()
{
    m_Result.clear();
    m_bUpdated = false;
}
