#include "Engine/ControlEffect.h"
#include "Engine/DeviceStateManager.h"

#include "Graphics/Effects/ControlEffectClass.h"
#include "Graphics/Effects/ControlEffectTexts.h"

#include <d3dx9.h>

using namespace ControlPlaceholder;

namespace
{
// A grey texture factor at half or full alpha for the blends of the
// environment and projection set-ups.
const DWORD kHalfGreyFactor = 0x7F7F7F7F;
const DWORD kOpaqueGreyFactor = 0xFF7F7F7F;

CControlEffectClass& DiffuseClass()
{
    static CControlEffectClass s_Class("DiffuseEffect", ControlEffectTexts::Diffuse, {Diff}, {ATF, DTCC});
    return s_Class;
}

CControlEffectClass& DiffuseAlphaClass()
{
    static CControlEffectClass s_Class("DiffuseAlphaEffect", ControlEffectTexts::DiffuseAlpha, {Diff, Alpha},
                                       {ATF, DTCC, ATCC});
    return s_Class;
}

CControlEffectClass& DiffuseLightClass()
{
    static CControlEffectClass s_Class("DiffuseLightEffect", ControlEffectTexts::DiffuseLight, {Diff, Light},
                                       {ATF, DTCC, LTCC});
    return s_Class;
}

CControlEffectClass& DiffuseEnvironmentClass()
{
    static CControlEffectClass s_Class("DiffuseEnvironmentEffect", ControlEffectTexts::DiffuseEnvironment,
                                       {Diff, Env}, {ATF, DTCC});
    return s_Class;
}

CControlEffectClass& EnvironmentClass()
{
    static CControlEffectClass s_Class("EnvironmentEffect", ControlEffectTexts::Environment, {Env}, {});
    return s_Class;
}

CControlEffectClass& DiffuseEnvironmentAlphaClass()
{
    static CControlEffectClass s_Class("DiffuseEnvironmentAlphaEffect", ControlEffectTexts::DiffuseEnvironmentAlpha,
                                       {Diff, EnvAlpha, Env}, {DTCC, EATCC, ATF});
    return s_Class;
}

CControlEffectClass& DiffuseProjectionClass()
{
    static CControlEffectClass s_Class("DiffuseProjectionEffect", ControlEffectTexts::DiffuseProjection,
                                       {Diff, Projection}, {ATF, DTCC});
    return s_Class;
}

CControlEffectClass& AlphaProjectionClass()
{
    static CControlEffectClass s_Class("AlphaProjectionEffect", ControlEffectTexts::AlphaProjection,
                                       {Alpha, Projection}, {DTCC, ATF});
    return s_Class;
}

CControlEffectClass& ProjectionClass()
{
    static CControlEffectClass s_Class("ProjectionEffect", ControlEffectTexts::Projection, {Projection}, {});
    return s_Class;
}

// Its messages name the environment-alpha effect, as they always have.
CControlEffectClass& DiffuseProjectionEnvironmentAlphaClass()
{
    static CControlEffectClass s_Class("DiffuseEnvironmentAlphaEffect",
                                       ControlEffectTexts::DiffuseProjectionEnvironmentAlpha,
                                       {Diff, Projection, EnvAlpha, Env}, {DTCC, EATCC, ATF});
    return s_Class;
}

CControlEffectClass& DiffuseLightEnvironmentClass()
{
    static CControlEffectClass s_Class("CDiffuseLightEnvironmentEffect", ControlEffectTexts::DiffuseLightEnvironment,
                                       {Diff, Light, Env}, {DTCC, LightTCI, ATF});
    return s_Class;
}

CControlEffectClass& DiffuseLightProjectionClass()
{
    static CControlEffectClass s_Class("DiffuseLightProjectionEffect", ControlEffectTexts::DiffuseLightProjection,
                                       {Diff, Projection, Light}, {ATF, DTCC, LTCC});
    return s_Class;
}

// The diffuse map's three placeholders: opacity, frame and channel.
void FillDiffuse(CControlEffectClass& c, CControlMap* pDiffuse)
{
    c.SetValue(ATF, ControlMapOpacity(pDiffuse));
    c.SetTexture(Diff, ControlMapTexture(pDiffuse));
    c.SetValue(DTCC, ControlMapChannel(pDiffuse));
}

// A map's frame and channel into a texture and a channel placeholder.
void FillMap(CControlEffectClass& c, Value texture, Value channel, CControlMap* pMap)
{
    c.SetTexture(texture, ControlMapTexture(pMap));
    c.SetValue(channel, ControlMapChannel(pMap));
}
} // namespace

CDiffuseEffect::CDiffuseEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse) : m_pDiffuse(pDiffuse)
{
    DiffuseClass().Prepare(pDevice);
}

bool CDiffuseEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseClass();
    if (!c.CanApply(nPass))
        return false;
    FillDiffuse(c, m_pDiffuse);
    UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseEffect::GetPassCount()
{
    return DiffuseClass().GetPassCount();
}

CDiffuseAlphaEffect::CDiffuseAlphaEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pAlpha)
    : m_pDiffuse(pDiffuse), m_pAlpha(pAlpha)
{
    DiffuseAlphaClass().Prepare(pDevice);
}

bool CDiffuseAlphaEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseAlphaClass();
    if (!c.CanApply(nPass))
        return false;
    FillDiffuse(c, m_pDiffuse);
    FillMap(c, Alpha, ATCC, m_pAlpha);
    UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    UpdateControlMap(m_pAlpha, pDevice, c.GetStage(Alpha));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseAlphaEffect::GetPassCount()
{
    return DiffuseAlphaClass().GetPassCount();
}

CDiffuseLightEffect::CDiffuseLightEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pLight)
    : m_pDiffuse(pDiffuse), m_pLight(pLight)
{
    DiffuseLightClass().Prepare(pDevice);
}

bool CDiffuseLightEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseLightClass();
    if (!c.CanApply(nPass))
        return false;
    FillMap(c, Light, LTCC, m_pLight);
    FillDiffuse(c, m_pDiffuse);
    UpdateControlMap(m_pLight, pDevice, c.GetStage(Light));
    UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseLightEffect::GetPassCount()
{
    return DiffuseLightClass().GetPassCount();
}

CDiffuseEnvironmentEffect::CDiffuseEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                                     CControlMap* pEnvironment)
    : m_pDiffuse(pDiffuse), m_pEnvironment(pEnvironment)
{
    DiffuseEnvironmentClass().Prepare(pDevice);
}

bool CDiffuseEnvironmentEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseEnvironmentClass();
    if (!c.CanApply(nPass))
        return false;
    FillDiffuse(c, m_pDiffuse);
    c.SetTexture(Env, ControlEnvironmentTexture(m_pEnvironment, pDevice, c.GetStage(Env)));
    UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseEnvironmentEffect::GetPassCount()
{
    return DiffuseEnvironmentClass().GetPassCount();
}

CEnvironmentEffect::CEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pEnvironment)
    : m_pEnvironment(pEnvironment)
{
    EnvironmentClass().Prepare(pDevice);
}

bool CEnvironmentEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = EnvironmentClass();
    if (!c.CanApply(nPass))
        return false;
    c.SetTexture(Env, ControlMapCube(m_pEnvironment));
    UpdateControlMap(m_pEnvironment, pDevice, c.GetStage(Env));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CEnvironmentEffect::GetPassCount()
{
    return EnvironmentClass().GetPassCount();
}

CDiffuseEnvironmentAlphaEffect::CDiffuseEnvironmentAlphaEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                                               CControlMap* pEnvironment,
                                                               CControlMap* pEnvironmentAlpha)
    : m_pDiffuse(pDiffuse), m_pEnvironment(pEnvironment), m_pEnvironmentAlpha(pEnvironmentAlpha)
{
    DiffuseEnvironmentAlphaClass().Prepare(pDevice);
}

bool CDiffuseEnvironmentAlphaEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseEnvironmentAlphaClass();
    if (!c.CanApply(nPass))
        return false;
    // The two-pass fallback draws the diffuse map first and blends the
    // environment over it: each pass fills only the maps it draws.
    if (c.IsInPass(Diff, nPass))
    {
        FillMap(c, Diff, DTCC, m_pDiffuse);
        UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    }
    if (c.IsInPass(EnvAlpha, nPass))
    {
        c.SetValue(ATF, kHalfGreyFactor);
        FillMap(c, EnvAlpha, EATCC, m_pEnvironmentAlpha);
        UpdateControlMap(m_pEnvironmentAlpha, pDevice, c.GetStage(EnvAlpha));
    }
    if (c.IsInPass(Env, nPass))
        c.SetTexture(Env, ControlEnvironmentTexture(m_pEnvironment, pDevice, c.GetStage(Env)));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseEnvironmentAlphaEffect::GetPassCount()
{
    return DiffuseEnvironmentAlphaClass().GetPassCount();
}

CDiffuseProjectionEffect::CDiffuseProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                                   CControlMap* pProjection)
    : m_pDiffuse(pDiffuse), m_pProjection(pProjection)
{
    DiffuseProjectionClass().Prepare(pDevice);
}

bool CDiffuseProjectionEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseProjectionClass();
    if (!c.CanApply(nPass))
        return false;
    FillDiffuse(c, m_pDiffuse);
    c.SetTexture(Projection, ControlMapTexture(m_pProjection));
    UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    UpdateControlMap(m_pProjection, pDevice, c.GetStage(Projection));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseProjectionEffect::GetPassCount()
{
    return DiffuseProjectionClass().GetPassCount();
}

CAlphaProjectionEffect::CAlphaProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pAlpha,
                                               CControlMap* pProjection)
    : m_pAlpha(pAlpha), m_pProjection(pProjection)
{
    AlphaProjectionClass().Prepare(pDevice);
}

bool CAlphaProjectionEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = AlphaProjectionClass();
    if (!c.CanApply(nPass))
        return false;
    c.SetValue(ATF, kHalfGreyFactor);
    FillMap(c, Alpha, DTCC, m_pAlpha);
    c.SetTexture(Projection, ControlMapTexture(m_pProjection));
    UpdateControlMap(m_pAlpha, pDevice, c.GetStage(Alpha));
    UpdateControlMap(m_pProjection, pDevice, c.GetStage(Projection));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CAlphaProjectionEffect::GetPassCount()
{
    return AlphaProjectionClass().GetPassCount();
}

CProjectionEffect::CProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pProjection)
    : m_pProjection(pProjection)
{
    ProjectionClass().Prepare(pDevice);
}

bool CProjectionEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = ProjectionClass();
    if (!c.CanApply(nPass))
        return false;
    c.SetTexture(Projection, ControlMapTexture(m_pProjection));
    UpdateControlMap(m_pProjection, pDevice, c.GetStage(Projection));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CProjectionEffect::GetPassCount()
{
    return ProjectionClass().GetPassCount();
}

CDiffuseProjectionEnvironmentAlphaEffect::CDiffuseProjectionEnvironmentAlphaEffect(
    IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pProjection, CControlMap* pEnvironment,
    CControlMap* pEnvironmentAlpha)
    : m_pDiffuse(pDiffuse), m_pProjection(pProjection), m_pEnvironment(pEnvironment),
      m_pEnvironmentAlpha(pEnvironmentAlpha)
{
    DiffuseProjectionEnvironmentAlphaClass().Prepare(pDevice);
}

bool CDiffuseProjectionEnvironmentAlphaEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseProjectionEnvironmentAlphaClass();
    if (!c.CanApply(nPass))
        return false;
    if (nPass == 0)
    {
        // The diffuse stage takes its coordinates untransformed.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        CDeviceStateManager::GetInstance()->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + c.GetStage(Diff)), &identity);
        FillMap(c, Diff, DTCC, m_pDiffuse);
        c.SetTexture(Projection, ControlMapTexture(m_pProjection));
        UpdateControlMap(m_pProjection, pDevice, c.GetStage(Projection));
        UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    }
    else if (nPass == 1)
    {
        FillMap(c, EnvAlpha, EATCC, m_pEnvironmentAlpha);
        c.SetTexture(Env, ControlEnvironmentTexture(m_pEnvironment, pDevice, c.GetStage(Env)));
        UpdateControlMap(m_pEnvironmentAlpha, pDevice, c.GetStage(EnvAlpha));
    }
    c.SetValue(ATF, kOpaqueGreyFactor);
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseProjectionEnvironmentAlphaEffect::GetPassCount()
{
    return DiffuseProjectionEnvironmentAlphaClass().GetPassCount();
}

CDiffuseLightEnvironmentEffect::CDiffuseLightEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                                               CControlMap* pLight, CControlMap* pEnvironment)
    : m_pDiffuse(pDiffuse), m_pLight(pLight), m_pEnvironment(pEnvironment)
{
    DiffuseLightEnvironmentClass().Prepare(pDevice);
}

bool CDiffuseLightEnvironmentEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseLightEnvironmentClass();
    if (!c.CanApply(nPass))
        return false;
    c.SetValue(ATF, ControlMapOpacity(m_pDiffuse));
    c.SetTexture(Env, ControlMapCube(m_pEnvironment));
    FillMap(c, Diff, DTCC, m_pDiffuse);
    FillMap(c, Light, LightTCI, m_pLight);
    if (c.IsInPass(Env, nPass))
        UpdateControlMap(m_pEnvironment, pDevice, c.GetStage(Env));
    if (c.IsInPass(Light, nPass))
        UpdateControlMap(m_pLight, pDevice, c.GetStage(Light));
    if (c.IsInPass(Diff, nPass))
        UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseLightEnvironmentEffect::GetPassCount()
{
    return DiffuseLightEnvironmentClass().GetPassCount();
}

CDiffuseLightProjectionEffect::CDiffuseLightProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                                             CControlMap* pLight, CControlMap* pProjection)
    : m_pDiffuse(pDiffuse), m_pLight(pLight), m_pProjection(pProjection)
{
    DiffuseLightProjectionClass().Prepare(pDevice);
}

bool CDiffuseLightProjectionEffect::Apply(IDirect3DDevice9* pDevice, int nPass)
{
    CControlEffectClass& c = DiffuseLightProjectionClass();
    if (!c.CanApply(nPass))
        return false;
    FillDiffuse(c, m_pDiffuse);
    FillMap(c, Light, LTCC, m_pLight);
    c.SetTexture(Projection, ControlMapTexture(m_pProjection));
    if (c.IsInPass(Diff, nPass))
        UpdateControlMap(m_pDiffuse, pDevice, c.GetStage(Diff));
    if (c.IsInPass(Light, nPass))
        UpdateControlMap(m_pLight, pDevice, c.GetStage(Light));
    if (c.IsInPass(Projection, nPass))
        UpdateControlMap(m_pProjection, pDevice, c.GetStage(Projection));
    c.ApplyPass(pDevice, nPass);
    return true;
}

int CDiffuseLightProjectionEffect::GetPassCount()
{
    return DiffuseLightProjectionClass().GetPassCount();
}
