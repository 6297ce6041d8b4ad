#include "Graphics/Effects/ControlEffectClass.h"

#include "Engine/ControlEffect.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

#include <d3dx9.h>

#include <algorithm>
#include <sstream>

namespace
{
const char* const kPlaceholderNames[ControlPlaceholder::Count] = {
    "ATF", "Diff", "Alpha", "Light", "Env", "EnvAlpha", "Projection", "DTCC", "ATCC", "LTCC", "LightTCI", "EATCC"};
// How the messages name the texture placeholders.
const char* const kMessageNames[ControlPlaceholder::Count] = {
    "", "Diffuse", "Alpha", "Light", "Environment", "EnvAlpha", "Projection", "", "", "", "", ""};
} // namespace

std::vector<CControlEffectClass*>& CControlEffectClass::GetAll()
{
    static std::vector<CControlEffectClass*> s_Classes;
    return s_Classes;
}

CControlEffectClass::CControlEffectClass(const char* pszLogName, const char* pszText,
                                         std::initializer_list<ControlPlaceholder::Value> textures,
                                         std::initializer_list<ControlPlaceholder::Value> values)
    : m_LogName(pszLogName), m_Text(pszText), m_TexturePlaceholders(textures), m_ValuePlaceholders(values)
{
    Reset();
    GetAll().push_back(this);
}

void CControlEffectClass::Reset()
{
    m_Technique = CControlTechnique();
    std::fill(std::begin(m_Indices), std::end(m_Indices), 0);
    std::fill(std::begin(m_Stages), std::end(m_Stages), 0);
    std::fill(std::begin(m_Variables), std::end(m_Variables), nullptr);
    m_bNothingToDrawLogged = false;
}

void CControlEffectClass::Prepare(IDirect3DDevice9* pDevice)
{
    if (m_Technique.IsValid())
        return;
    // The reader's messages are not logged: the texts are built in, and a
    // technique they cut short is never chosen.
    CControlTechniqueList list;
    std::istringstream stream(m_Text);
    ParseControlTechniques(list, stream);
    m_Technique.Assign(ValidateControlTechniques(list, pDevice));
    if (!m_Technique.IsValid())
    {
        LogPrintf(&g_Log, "%s: no techniques were validated!\n", m_LogName.c_str());
        return;
    }
    m_bNothingToDrawLogged = false;

    const std::vector<CVariable*>& variables = m_Technique.GetVariables();
    for (ControlPlaceholder::Value p : m_TexturePlaceholders)
    {
        const CVariable* pVariable = FindControlVariable(kPlaceholderNames[p], variables);
        if (pVariable && pVariable->GetType() == ControlVariableType::Texture)
        {
            m_Stages[p] = static_cast<int>(static_cast<const CVariableTexture*>(pVariable)->m_Stage);
            m_Variables[p] = pVariable;
        }
        else
            LogPrintf(&g_Log, "%s: Can't find \"%s\" variable\n", m_LogName.c_str(), kMessageNames[p]);
    }
    for (const std::vector<ControlPlaceholder::Value>* pList : {&m_TexturePlaceholders, &m_ValuePlaceholders})
        for (ControlPlaceholder::Value p : *pList)
            m_Indices[p] = m_Technique.GetVariableIndex(kPlaceholderNames[p]);
}

bool CControlEffectClass::CanApply(int nPass)
{
    if (!m_Technique.IsValid())
    {
        // Drawing anyway would use whatever the device was left with.
        if (!m_bNothingToDrawLogged)
            LogPrintf(&g_Log, "%s: no technique to draw with; nothing is drawn\n", m_LogName.c_str());
        m_bNothingToDrawLogged = true;
        return false;
    }
    return nPass >= 0 && nPass < m_Technique.GetPassCount();
}

void CControlEffectClass::SetValue(ControlPlaceholder::Value placeholder, DWORD value)
{
    m_Technique.SetValue(m_Indices[placeholder], value);
}

void CControlEffectClass::SetTexture(ControlPlaceholder::Value placeholder, IDirect3DBaseTexture9* pTexture)
{
    m_Technique.SetTexture(m_Indices[placeholder], pTexture);
}

bool CControlEffectClass::IsInPass(ControlPlaceholder::Value placeholder, int nPass) const
{
    return m_Variables[placeholder] && m_Variables[placeholder]->m_nPass == nPass;
}

DWORD ControlMapOpacity(CControlMap* pMap)
{
    return pMap ? static_cast<DWORD>(pMap->GetOpacity()) << 24 : 0xFF000000;
}

IDirect3DBaseTexture9* ControlMapTexture(CControlMap* pMap)
{
    return pMap ? pMap->GetTexture() : nullptr;
}

DWORD ControlMapChannel(CControlMap* pMap)
{
    return pMap ? static_cast<DWORD>(pMap->GetTexCoordIndex()) : 0;
}

IDirect3DBaseTexture9* ControlMapCube(CControlMap* pMap)
{
    return pMap ? pMap->GetCubeTexture() : nullptr;
}

void UpdateControlMap(CControlMap* pMap, IDirect3DDevice9* pDevice, int nStage)
{
    if (pMap)
        pMap->Update(pDevice, nStage);
}

IDirect3DBaseTexture9* ControlEnvironmentTexture(CControlMap* pMap, IDirect3DDevice9* pDevice, int nStage)
{
    if (!pMap)
        return nullptr;
    if (IDirect3DCubeTexture9* pCube = pMap->GetCubeTexture())
    {
        pMap->Update(pDevice, nStage);
        return pCube;
    }
    // Camera-space coordinates (-1..1) into texture space (0..1), v downwards.
    const D3DXMATRIX sphere(0.5f, 0.0f, 0.0f, 0.0f, 0.0f, -0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f,
                            1.0f);
    CDeviceStateManager::GetInstance()->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + nStage), &sphere);
    return pMap->GetTexture();
}

void UnbindControlTextures(IDirect3DDevice9* /*pDevice*/, int)
{
    for (DWORD stage = 0; stage < 4; ++stage)
        CDeviceStateManager::GetInstance()->SetTexture(stage, nullptr);
}

void ResetControlEffectTechniques()
{
    for (CControlEffectClass* pClass : CControlEffectClass::GetAll())
        pClass->Reset();
}
