// What the objects of one control-effect class share: the class's text, the
// technique chosen from it, and for each placeholder its position in the
// technique's variables (and for texture placeholders the stage and the
// variable), looked up once so that a draw only overwrites entries in place.
#pragma once

#include "Engine/ControlMap.h"
#include "Engine/ControlTechnique.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace ControlPlaceholder
{
enum Value
{
    ATF,
    Diff,
    Alpha,
    Light,
    Env,
    EnvAlpha,
    Projection,
    DTCC,
    ATCC,
    LTCC,
    LightTCI,
    EATCC,
    Count,
};
}

class CControlEffectClass
{
public:
    // Texture placeholders in the order their messages are logged.
    CControlEffectClass(const char* pszLogName, const char* pszText,
                        std::initializer_list<ControlPlaceholder::Value> textures,
                        std::initializer_list<ControlPlaceholder::Value> values);
    CControlEffectClass(const CControlEffectClass&) = delete;
    CControlEffectClass& operator=(const CControlEffectClass&) = delete;

    // Until the class has a technique: reads its text and chooses the first
    // technique the device validates, logging what is missing.
    void Prepare(IDirect3DDevice9* pDevice);
    // Whether the pass can be drawn; logs, once, when the class has nothing
    // to draw with.
    bool CanApply(int nPass);
    int GetPassCount() const { return m_Technique.GetPassCount(); }
    void ApplyPass(IDirect3DDevice9* pDevice, int nPass) const { m_Technique.ApplyPass(pDevice, nPass); }
    void Reset();

    // A placeholder the technique lacks is passed over.
    void SetValue(ControlPlaceholder::Value placeholder, DWORD value);
    void SetTexture(ControlPlaceholder::Value placeholder, IDirect3DBaseTexture9* pTexture);
    // The stage a texture placeholder feeds (0 when the technique lacks it).
    int GetStage(ControlPlaceholder::Value placeholder) const { return m_Stages[placeholder]; }
    // Whether the texture placeholder feeds that pass.
    bool IsInPass(ControlPlaceholder::Value placeholder, int nPass) const;

    // Every class made so far.
    static std::vector<CControlEffectClass*>& GetAll();

private:
    std::string m_LogName;
    std::string m_Text;
    std::vector<ControlPlaceholder::Value> m_TexturePlaceholders;
    std::vector<ControlPlaceholder::Value> m_ValuePlaceholders;
    CControlTechnique m_Technique;
    int m_Indices[ControlPlaceholder::Count];
    int m_Stages[ControlPlaceholder::Count];
    const CVariable* m_Variables[ControlPlaceholder::Count];
    bool m_bNothingToDrawLogged = false;
};

// What the effects read of their maps; a missing map reads as none.
DWORD ControlMapOpacity(CControlMap* pMap);
IDirect3DBaseTexture9* ControlMapTexture(CControlMap* pMap);
DWORD ControlMapChannel(CControlMap* pMap);
IDirect3DBaseTexture9* ControlMapCube(CControlMap* pMap);
void UpdateControlMap(CControlMap* pMap, IDirect3DDevice9* pDevice, int nStage);
// The cube of an environment map (brought up to date); without one the map's
// first frame drawn as a sphere map, by a texture transform set on the stage.
IDirect3DBaseTexture9* ControlEnvironmentTexture(CControlMap* pMap, IDirect3DDevice9* pDevice, int nStage);
