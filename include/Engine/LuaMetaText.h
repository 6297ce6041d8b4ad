// A text with Lua blocks between "<lua>" and "</lua>": its plain parts and
// blocks, and the text expanded by running the blocks and putting what each
// printed in its place. Meta effects keep their effect text in one.
#pragma once

#include "Engine/LuaState.h"

#include <set>
#include <string>
#include <vector>

class CLuaMetaText
{
public:
    struct UpdateResult
    {
        // Names the blocks read that the variable map lacks.
        std::set<std::string> missingVariables;
        std::string text;
    };

    CLuaMetaText() = default;

    // Not split again until Parse.
    void SetText(const char* pData, int length);
    void SetTags(const std::string& openTag, const std::string& closeTag);
    // Not owned; every text with blocks needs one before Update.
    void SetLuaState(CLuaState* pLuaState) { m_pLuaState = pLuaState; }
    CLuaState* GetLuaState() const { return m_pLuaState; }

    // Splits the text at the shortest blocks, in document order.
    void Parse();
    // Resets the interpreter (when there are blocks), runs the blocks in order
    // in it and joins plain parts and block outputs. A block that fails is
    // logged with its code and error; its output is what it printed before.
    UpdateResult Update(LuaVariableMap* pVariables);

    bool HasLuaBlocks() const { return !m_Blocks.empty(); }
    bool IsUpdated() const { return m_bUpdated; }
    const std::string& GetText() const { return m_Text; }
    const std::string& GetResult() const { return m_Result; }
    void ClearResult();

private:
    struct Block
    {
        std::string code;
        std::string output;
    };
    struct Piece
    {
        bool bBlock;
        size_t index; // into the plain parts or the blocks
    };

    bool m_bUpdated = false;
    CLuaState* m_pLuaState = nullptr;
    std::string m_OpenTag = "<lua>";
    std::string m_CloseTag = "</lua>";
    std::string m_Text;
    std::string m_Result;
    std::vector<std::string> m_PlainParts;
    std::vector<Block> m_Blocks;
    std::vector<Piece> m_Order;
};
