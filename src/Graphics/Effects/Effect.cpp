/*
 * Holds an effect's techniques and the texture names it applies to, loads both from an XML file
 * through EffectLoader, and picks a technique the device can draw. Techniques are tried in the
 * order they were added, so preferred ones have to come first.
 */
#include "Engine/Effect.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/EffectLoader.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"

#include <tinyxml.h>

#include <algorithm>

void Effect::AddTechnique(const Technique& technique)
{
    m_Techniques.push_back(technique);
    // The name is set on the stored copy, so the caller's technique is unchanged.
    m_Techniques.back().SetEffectName(m_Name.c_str());
}

Technique* Effect::GetTechnique(int index)
{
    return index >= 0 && index < GetTechniqueCount() ? &m_Techniques[static_cast<size_t>(index)] : nullptr;
}

void Effect::AddCondition(const char* pszTexture, const char* pszType)
{
    m_Conditions.push_back({pszTexture ? pszTexture : "", pszType ? pszType : ""});
}

bool Effect::MatchesCondition(const std::vector<std::string>& names) const
{
    std::vector<std::string> textures;
    GetConditionTextures(textures);
    return IsSameTextureSet(std::move(textures), names);
}

// Works on sorted copies, so order does not matter but repeats do: a, a, b differs from a, b.
bool IsSameTextureSet(std::vector<std::string> a, std::vector<std::string> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

void Effect::GetConditionTextures(std::vector<std::string>& out) const
{
    for (const Condition& c : m_Conditions)
        out.push_back(c.texture);
}

Technique& Effect::FindFirstValidTechnique()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    IDirect3DDevice9* pDevice = pCache->GetDevice();
    for (Technique& technique : m_Techniques)
    {
        // Stays true for a technique without passes, which is therefore accepted untried.
        bool bValid = true;
        for (int i = 0; bValid && i < technique.GetPassCount(); ++i)
        {
            // Validation looks at the states the pass leaves on the device;
            // the cached ones are put back afterwards.
            pCache->PushStates();
            technique.ApplyPass(i);
            DWORD passes = 0;
            // Without a device every pass fails here.
            bValid = pDevice && SUCCEEDED(pCache->ValidateDevice(&passes));
            pCache->PopStates();
        }
        if (bValid)
            return technique;
    }
    LogPrintf(&g_Log, "Error: Can't find valid technique in effect %s\n", m_Name.c_str());
    // One object shared by all effects, so changes made through the returned reference persist.
    static Technique s_Empty;
    return s_Empty;
}

bool Effect::LoadFromFile(const std::string& path)
{
    EffectLoader loader;
    TiXmlDocument document;
    const bool bParsed = loader.ParseFile(path, &document);
    if (bParsed)
        loader.ParseDocument(document, this);
    // Messages are logged whether or not parsing succeeded.
    LogEffectLoaderMessages(FormatString("Messages on load effect file %s:\n", path.c_str()), loader.GetMessages());
    return bParsed;
}
