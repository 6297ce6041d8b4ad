// One way of drawing a surface: a named list of alternative techniques and
// the set of texture maps (its condition) it was written for. Effects are
// built by the effect loader from effect description files.
#pragma once

#include "Engine/LuaMetaText.h"
#include "Engine/Technique.h"

#include <string>
#include <vector>

class Effect
{
public:
    struct Condition
    {
        std::string texture;
        // The Type attribute; empty when absent.
        std::string type;
    };

    Effect() = default;
    // Techniques are copied deeply: the copy has variables of its own.
    Effect(const Effect&) = default;
    Effect& operator=(const Effect&) = default;
    Effect(Effect&&) noexcept = default;
    Effect& operator=(Effect&&) noexcept = default;
    ~Effect() = default;

    std::string GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::string GetFileName() const { return m_FileName; }
    void SetFileName(const std::string& fileName) { m_FileName = fileName; }

    // Appends a copy stamped with the effect's name.
    void AddTechnique(const Technique& technique);
    int GetTechniqueCount() const { return static_cast<int>(m_Techniques.size()); }
    // Null outside 0 .. GetTechniqueCount() - 1.
    Technique* GetTechnique(int index);

    // A null type is stored as empty.
    void AddCondition(const char* pszTexture, const char* pszType);
    const std::vector<Condition>& GetConditions() const { return m_Conditions; }
    // The names are the condition's textures, as a set that may hold a name
    // more than once: order does not count, repetitions do (exact comparison).
    bool MatchesCondition(const std::vector<std::string>& names) const;
    // Appends the condition textures in order.
    void GetConditionTextures(std::vector<std::string>& out) const;

    // The first technique whose passes all validate on the device (one
    // without passes is valid at once); a shared empty technique, never a
    // null, when none does.
    Technique& FindFirstValidTechnique();

    // Meta effects are built from Lua-generated text.
    bool IsMeta() const { return m_bMeta; }
    bool IsBuilt() const { return m_bBuilt; }
    void ResetBuilt() { m_bBuilt = false; }
    CLuaMetaText* GetMetaText() { return &m_MetaText; }

    // True when the text has Lua blocks: the effect then becomes an unbuilt
    // meta effect that knows only its Name and Condition, read from the
    // unexpanded text (so neither may depend on Lua). False leaves the effect
    // as it was; the caller loads the text as a plain effect document.
    bool SetMetaText(const char* pData, int length);
    // Reads the first one-line <Name> or <Condition> block of the raw text.
    void ParseMetaBlock(const std::string& blockName);
    // Rebuilds conditions and techniques from the expanded text, logging the
    // loader's messages; the effect counts as built even when that failed.
    void BuildFromMetaText();

    // Reads an effect description file from a disk path (not through the
    // storage) into this effect, logging the loader's messages; true when the
    // file was read and is sound XML.
    bool LoadFromFile(const std::string& path);

private:
    std::vector<Technique> m_Techniques;
    std::string m_Name;
    std::vector<Condition> m_Conditions;
    CLuaMetaText m_MetaText;
    bool m_bMeta = false;
    bool m_bBuilt = false;
    std::string m_FileName;
};

// Whether two lists hold the same names the same number of times each.
bool IsSameTextureSet(std::vector<std::string> a, std::vector<std::string> b);

// Expands (with the given values, or none) and builds a meta effect whose
// scripts read no static variables; logs when they read some after all.
void MakeMetaEffectWithoutStaticVariables(Effect* pEffect, LuaVariableMap* pVariables);
