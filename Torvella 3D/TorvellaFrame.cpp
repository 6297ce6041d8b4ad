// The hearth's frame: the firelight on the style objects, the flames, the lava
// and the hot-air refraction, and the one back-to-front pass that draws the
// logs, flames and particle systems.
#include "TorvellaApp.h"

#include "AirRefraction.h"
#include "ParticleSystem.h"
#include "Smoke.h"

#include "Engine/Camera.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/GeomObject.h"
#include "Engine/MusicPlayer.h"
#include "Engine/Material.h"
#include "Engine/Mesh.h"
#include "Engine/Noise.h"
#include "Engine/Scene.h"
#include "Engine/StringUtils.h"
#include "Engine/TexMap.h"

#include <algorithm>
#include <cstring>

D3DCOLOR CTorvellaApp::FirelightGrey(float fValue)
{
    BYTE c = 0;
    if (fValue >= 1.0f)
        c = 255;
    else if (fValue > 0.0f)
        c = static_cast<BYTE>(fValue * 255.0f + 0.5f);
    return (static_cast<DWORD>(c) << 16) | (static_cast<DWORD>(c) << 8) | c;
}

HRESULT CTorvellaApp::UpdateFrame()
{
    UpdateFadeIn(m_AppTimer.GetTime());
    StartSceneSounds();
    m_SoundTimeline.WriteFrame(m_AppTimer.GetTime(), m_pFireLoopSound);
    UpdateCracks();
    UpdateParticles(static_cast<float>(m_AppTimer.GetDelta()));
    if (m_pMusicPlayer)
        m_pMusicPlayer->Update();
    return S_OK;
}

void CTorvellaApp::RenderScene()
{
    if (!m_pMainScene)
        return;
    IDirect3DDevice9* pDevice = m_pd3dDevice;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    TuningControl& tuning = m_TuningControl;
    CDebugInfo::GetInstance()->Clear();
    Camera* pCamera = m_pMainScene->GetCurrentCamera();
    if (pCamera)
        pCamera->Apply(pDevice);

    if (!m_Style.m_bLooked)
    {
        const int nStyle = GetIntSetting("TorvellaStyle");
        auto find = [this, nStyle](const char* pszFormat) {
            return m_pPartsScene ? dynamic_cast<GeomObject*>(m_pPartsScene->GetObject(FormatString(pszFormat, nStyle + 1), 3))
                                 : nullptr;
        };
        m_Style.m_pGrid = find("Grid%.2i");
        m_Style.m_pArc = find("Arc%.2i");
        m_Style.m_pBack = find("Back%.2i");
        m_Style.m_bLooked = true;
    }
    const float t = static_cast<float>(GetGlobalTimer()->GetTime());
    const D3DCOLOR firelight = FirelightGrey(PerlinNoise(0.0f, 0.0f, t * tuning.GetValue("Ambient.NoiseFreq")) *
                                                 tuning.GetValue("Ambient.NoiseAmp") +
                                             tuning.GetValue("Ambient.NoiseStart"));
    for (GeomObject* pObject : {m_Style.m_pGrid, m_Style.m_pArc, m_Style.m_pBack})
        if (pObject)
            pObject->SetAmbientOverride(firelight);

    m_pMainScene->GetRootObject()->UpdateHierarchy();
    m_FlamesBig.Update(static_cast<float>(m_AppTimer.GetDelta()));
    m_FlamesSmall.Update(static_cast<float>(m_AppTimer.GetDelta()));

    const bool bRefraction = GetIntSetting("EnableAirRefraction") != 0 && m_pAirRefraction;
    if (bRefraction)
    {
        const float fMoveSpeed = tuning.GetValue("AirRefraction.NoiseMoveSpeed");
        tuning.GetValue("AirRefraction.NoiseSeed");
        m_pAirRefraction->Update(static_cast<float>(m_AppTimer.GetDelta()), tuning.GetValue("AirRefraction.NoiseScale"),
                                 tuning.GetValue("AirRefraction.NoiseFreq"), tuning.GetValue("AirRefraction.NoiseAmp"),
                                 0.0f, fMoveSpeed);
    }
    m_LavaGlow.Render(pDevice);

    bool bCapture = false;
    if (bRefraction && !m_bAirRefractionFailed && m_pAirTexture)
    {
        if (!m_Style.m_pRefractionCamera)
            m_Style.m_pRefractionCamera = m_pMainScene->GetCamera("Camera01_rt");
        if (m_Style.m_pRefractionCamera)
            m_Style.m_pRefractionCamera->Apply(pDevice);
        bCapture = SUCCEEDED(m_pAirTexture->Begin());
        if (!bCapture && pCamera)
            pCamera->Apply(pDevice);
    }

    DrawParticleSystems();
    for (ParticleSystem* pSystem : {m_pEmitter1, static_cast<ParticleSystem*>(m_pSmoke1),
                                    static_cast<ParticleSystem*>(m_pSmoke2)})
        if (pSystem)
            pSystem->Update(static_cast<float>(m_AppTimer.GetDelta()));

    if (bCapture)
    {
        m_pAirTexture->End();
        if (pCamera)
            pCamera->Apply(pDevice);
        pCache->PushStates();
        if (m_pAirTexture->IsNonPow2Texture())
        {
            for (D3DSAMPLERSTATETYPE type : {D3DSAMP_ADDRESSU, D3DSAMP_ADDRESSV, D3DSAMP_ADDRESSW})
                pCache->SetSamplerState(0, type, D3DTADDRESS_CLAMP);
            pCache->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_NONE);
            pCache->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
            pCache->SetRenderState(D3DRS_WRAP0, 0);
        }
        if (IDirect3DTexture9* pAir = m_pAirTexture->GetTexture())
            m_pAirRefraction->Draw(pAir);
        pCache->PopStates();
    }

    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    for (GeomObject* pFront : {m_Style.m_pArc, m_Style.m_pGrid})
        if (pFront)
            pFront->RenderPart(pDevice, 0);
    m_LavaGlow.DrawDebug(pDevice, tuning);
}

// Draws every part of an object with its first mesh's material applied once
// here, so that the states set after it (the texture factor) are the ones the
// parts are drawn with.
void CTorvellaApp::DrawMaterialTakenOff(GeomObject* pObject, bool bLava, DWORD factor)
{
    IDirect3DDevice9* pDevice = m_pd3dDevice;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    Mesh* pMesh = pObject->GetMeshCount() > 0 ? pObject->GetMesh(0) : nullptr;
    Material* pMaterial = pMesh ? pMesh->GetMaterial() : nullptr;
    if (!pMaterial)
        return;
    pMesh->SetMaterial(nullptr);
    if (pMaterial->IsDirty())
        pMaterial->UpdateEffect();
    pMaterial->Apply(pDevice, 0);
    const int nParts = pObject->GetPartCount();
    if (!bLava)
    {
        pCache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        pCache->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
        for (int i = 0; i < nParts; ++i)
            pObject->RenderPart(pDevice, static_cast<unsigned>(i));
        pMesh->SetMaterial(pMaterial);
        return;
    }
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    pCache->SetRenderState(D3DRS_TEXTUREFACTOR, 0);
    for (DWORD sampler : {0u, 1u})
    {
        pCache->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
        pCache->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    }
    pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pCache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(1, D3DTSS_CONSTANT, 0);
    pCache->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
    pCache->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
    pCache->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_CURRENT);
    pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
    pCache->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pObject->SetRenderStateOverride(D3DRS_ZWRITEENABLE, FALSE);
    for (int i = 0; i < nParts; ++i)
        pObject->RenderPart(pDevice, static_cast<unsigned>(i));
    pObject->SetRenderStateOverride(D3DRS_ZWRITEENABLE, TRUE);
    pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pMesh->SetMaterial(pMaterial);
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pCache->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void CTorvellaApp::DrawParticleSystems()
{
    IDirect3DDevice9* pDevice = m_pd3dDevice;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();
    pCache->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pCache->SetRenderState(D3DRS_ALPHAREF, 254);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);

    struct MarkerSystem
    {
        const char* m_pszName;
        ParticleSystem* m_pSystem;
        bool m_bSmoke;
    };
    const MarkerSystem systems[] = {{"ps_Smoke1", m_pSmoke1, true},     {"ps_Smoke2", m_pSmoke2, true},
                                    {"ps_Emitter1", m_pEmitter1, false}, {"ps_Cracks01", m_pCracks01, false},
                                    {"ps_Cracks02", m_pCracks02, false}, {"ps_Cracks03", m_pCracks03, false}};
    auto systemOf = [&systems](const std::string& name) -> const MarkerSystem* {
        for (const MarkerSystem& system : systems)
            if (name == system.m_pszName)
                return &system;
        return nullptr;
    };
    for (DrawEntry& entry : m_DrawList)
        if (const MarkerSystem* pSystem = systemOf(entry.m_pObject->GetName()))
            if (pSystem->m_pSystem)
                entry.m_fKey = pSystem->m_pSystem->GetEmitterMatrix()._42;
    std::sort(m_DrawList.begin(), m_DrawList.end(),
              [](const DrawEntry& a, const DrawEntry& b) { return a.m_fKey > b.m_fKey; });

    const DWORD r = static_cast<DWORD>(static_cast<int>(m_TuningControl.GetValue("TFactorR"))) & 0xFF;
    const DWORD g = static_cast<DWORD>(static_cast<int>(m_TuningControl.GetValue("TFactorG"))) & 0xFF;
    const DWORD b = static_cast<DWORD>(static_cast<int>(m_TuningControl.GetValue("TFactorB"))) & 0xFF;

    for (const DrawEntry& entry : m_DrawList)
    {
        pCache->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        const std::string& name = entry.m_pObject->GetName();
        auto* pObject = dynamic_cast<GeomObject*>(entry.m_pObject);
        const bool bLava = name.find("_lava0") != std::string::npos;
        if (pObject && !bLava)
        {
            if (name.find("Flame") != std::string::npos)
            {
                Mesh* pMesh = pObject->GetMeshCount() > 0 ? pObject->GetMesh(0) : nullptr;
                Material* pMaterial = pMesh ? pMesh->GetMaterial() : nullptr;
                DiffuseAlphaMap* pAlpha = pMaterial ? pMaterial->GetDiffuseAlphaMap() : nullptr;
                const DWORD alpha = pAlpha ? pAlpha->GetOpacity() : 0;
                DrawMaterialTakenOff(pObject, false, (alpha << 24) | (r << 16) | (g << 8) | b);
            }
            else
                for (int i = 0; i < pObject->GetPartCount(); ++i)
                    pObject->RenderPart(pDevice, static_cast<unsigned>(i));
        }
        if (const MarkerSystem* pSystem = systemOf(name))
        {
            if (pSystem->m_bSmoke && pSystem->m_pSystem)
                static_cast<Smoke*>(pSystem->m_pSystem)->RenderModulate();
            else if (pSystem->m_pSystem)
                pSystem->m_pSystem->Render();
        }
        if (pObject && bLava)
            DrawMaterialTakenOff(pObject, true, 0);
    }
    pCache->PopStates();
}
