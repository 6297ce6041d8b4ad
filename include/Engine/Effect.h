// One way of drawing a surface: a named list of alternative techniques and
// the set of texture maps (its condition) it was written for. Effects are
// built by the effect loader from effect description files.
#pragma once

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
    // Same number of names as conditions, and every condition's texture among
    // them (exact comparison).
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

    // Reads an effect description file from a disk path (not through the
    // storage) into this effect, logging the loader's messages; true when the
    // file was read and is sound XML.
    bool LoadFromFile(const std::string& path);

private:
    std::vector<Technique> m_Techniques;
    std::string m_Name;
    std::vector<Condition> m_Conditions;
    bool m_bMeta = false;
    bool m_bBuilt = false;
    std::string m_FileName;
};
