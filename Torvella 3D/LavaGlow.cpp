/*
 * Gives the lava maps their own scrolling and noise, then replaces their textures with one image
 * that is mixed anew each time Render runs. SetupMixer makes the target and the mixer, saves the
 * textures the maps had and binds the target in their place; without a mixer Render and DrawDebug
 * do nothing. Render compares the target's current texture with m_pBound, the last one bound, to
 * decide whether the maps must be given it again or go back to their saved textures.
 */
#include "LavaGlow.h"

#include "Engine/Log.h"
#include "Engine/Material.h"
#include "Engine/RenderToTexture.h"
#include "Engine/SceneLinks.h"
#include "Engine/TexMap.h"
#include "Engine/TextureMixer.h"
#include "Engine/TuningControl.h"

const char* const CLavaGlow::MaterialNames[MaterialCount] = {"Log_lava 01", "Log_lava 02", "Log_lava 03",
                                                             "Log_lava 04", "Carbons_lava 01"};
// Runs parallel to MaterialNames: one index picks both the material and its tuning values, so the
// two lists must keep the same order.
const char* const CLavaGlow::TuningPrefixes[MaterialCount] = {"Log_lava.01.", "Log_lava.02.", "Log_lava.03.",
                                                              "Log_lava.04.", "Carbons_lava.01."};

namespace
{
// The first map of the lava material of that index; null when the scene
// lacks the material.
Map* LavaMap(CObjectScene& scene, int index)
{
    Material* pMaterial = scene.GetMaterial(CLavaGlow::MaterialNames[index]);
    return pMaterial ? pMaterial->GetMap(MapId::Diffuse) : nullptr;
}
} // namespace

// The mixer is held as a reference to the caller's pointer, so the one SetupMixer creates shows up
// in the caller's variable too. All three referenced variables must outlive this object.
CLavaGlow::CLavaGlow(TextureMixer*& pMixer, CRenderToTexture& target, std::vector<Map*>& maps)
    : m_pMixer(pMixer), m_Target(target), m_Maps(maps)
{
}

void CLavaGlow::SetupMapAnimation(CObjectScene& scene, TuningControl& tuning)
{
    // One record serves every map. Both scroll rates are written anew for each map found, so no
    // rate carries over from the map before.
    MapAnimation animation;
    for (int i = 0; i < MaterialCount; ++i)
    {
        Map* pMap = LavaMap(scene, i);
        if (!pMap)
            continue;
        const std::string prefix = TuningPrefixes[i];
        animation.m_fScrollU = tuning.GetValue(prefix + "AnimX");
        animation.m_fScrollV = tuning.GetValue(prefix + "AnimY");
        pMap->SetTransformAnimation(animation, 0.0f);
    }
    // One noise record per material, each with its own random phases.
    for (int i = 0; i < MaterialCount; ++i)
    {
        MapNoiseAnimation noise;
        Map* pMap = LavaMap(scene, i);
        if (!pMap)
            continue;
        const std::string prefix = TuningPrefixes[i];
        noise.m_fAmplitudeX = tuning.GetValue(prefix + "AnimNoiseAmpX");
        noise.m_fAmplitudeY = tuning.GetValue(prefix + "AnimNoiseAmpY");
        noise.m_fFrequencyX = tuning.GetValue(prefix + "AnimNoiseFreqX");
        noise.m_fFrequencyY = tuning.GetValue(prefix + "AnimNoiseFreqY");
        pMap->SetTransformParams(noise);
    }
}

bool CLavaGlow::SetupMixer(IDirect3DDevice9* pDevice, CObjectScene& scene, TuningControl& tuning)
{
    if (FAILED(m_Target.Create(pDevice, false, TargetSize, TargetSize, false, false)))
    {
        LogPrintf(&g_Log, "ERROR: the lava target cannot be made; the lava keeps its own textures\n");
        return false;
    }
    // The source image is looked up before the old mixer is deleted, so a failure up to here
    // leaves the mixer pointer and the map list as they were.
    Map* pFirstMap = LavaMap(scene, 0);
    IDirect3DTexture9** ppFrames = pFirstMap ? pFirstMap->GetTextureArray() : nullptr;
    IDirect3DTexture9* pLava = ppFrames ? ppFrames[0] : nullptr;
    if (!pLava)
    {
        LogPrintf(&g_Log, "ERROR: the lava material %s has no texture; the lava keeps its own textures\n",
                  MaterialNames[0]);
        return false;
    }

    // The second layer runs from 0 to -2: the image twice per axis, the
    // other way round, so the two layers never line up.
    delete m_pMixer;
    m_pMixer = new TextureMixer(pLava, pLava, m_Target.GetTexture(), 1.0f, -2.0f);
    m_pMixer->SetScrollSpeeds(tuning.GetValue("Lava.MixerTex1AnimX"), tuning.GetValue("Lava.MixerTex1AnimY"),
                              tuning.GetValue("Lava.MixerTex2AnimX"), tuning.GetValue("Lava.MixerTex2AnimY"));
    m_pMixer->SetModulate2XMode();

    // Both lists grow together, one entry per map found, because BindOwnTextures pairs them by
    // index. A missing material leaves no gap: without the second one, entry 1 belongs to the
    // third. The frames must be copied before Bind clears them from the maps.
    m_Maps.clear();
    m_OwnFrames.clear();
    for (int i = 0; i < MaterialCount; ++i)
        if (Map* pMap = LavaMap(scene, i))
        {
            m_Maps.push_back(pMap);
            IDirect3DTexture9** ppOwn = pMap->GetTextureArray();
            // A map without a texture array gives an empty range, so it still gets its entry and
            // the indexes stay in step.
            m_OwnFrames.emplace_back(ppOwn, ppOwn ? ppOwn + pMap->GetFrameCount() : ppOwn);
        }
    Bind();
    return true;
}

void CLavaGlow::Bind()
{
    IDirect3DTexture9* pTexture = m_Target.GetTexture();
    for (Map* pMap : m_Maps)
    {
        pMap->ClearTextures();
        if (pTexture)
            pMap->AddTexture(pTexture);
    }
    // Recorded even when null, which then means that no target texture is on the maps.
    m_pBound = pTexture;
    m_bBoundKnown = true;
}

void CLavaGlow::BindOwnTextures()
{
    for (size_t i = 0; i < m_Maps.size(); ++i)
    {
        m_Maps[i]->ClearTextures();
        for (IDirect3DTexture9* pFrame : m_OwnFrames[i])
            m_Maps[i]->AddTexture(pFrame);
    }
    m_pBound = nullptr;
    m_bBoundKnown = true;
}

void CLavaGlow::Render(IDirect3DDevice9* pDevice)
{
    if (!m_pMixer)
        return;
    // A device reset takes the target's texture; asking for it makes it again.
    IDirect3DTexture9* pTexture = m_Target.GetTexture();
    if (!pTexture)
    {
        // Not this time: the maps must not keep the texture the reset
        // released, so they show their own until the target is back.
        if (m_pBound)
            BindOwnTextures();
        return;
    }
    // The texture may be a different one after a reset, so the mixer is told on each frame before
    // it draws.
    m_pMixer->SetTargetTexture(pTexture);
    m_pMixer->Render(pDevice);
    // The mixer can exist before this object has bound anything, since the pointer is shared. The
    // first texture seen is then taken as the one already on the maps, and only a later change
    // binds again.
    if (!m_bBoundKnown)
    {
        m_pBound = pTexture;
        m_bBoundKnown = true;
    }
    else if (pTexture != m_pBound)
        Bind();
}

void CLavaGlow::DrawDebug(IDirect3DDevice9* pDevice, TuningControl& tuning)
{
    if (m_pMixer && tuning.GetValue("Lava.MixerShowMixedTexture") > 0.0f)
        m_pMixer->DrawDebug(pDevice);
}
