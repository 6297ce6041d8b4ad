// The glowing cracks of the logs and embers: five lava materials whose look
// is made in two layers. Every frame a texture mixer renders the lava image
// times itself (the second copy tiled twice as densely, running the other
// way, each scrolling at its own rate) into a small target, which becomes the
// only texture of each lava material: a slowly crawling glow. On top of it
// each lava map scrolls and wobbles its own coordinates at rates that differ
// per log.
//
// The mixer, its target and the lava maps are the application's; this object
// sets them up and drives them.
#pragma once

#include <d3d9.h>

#include <string>
#include <vector>

class CObjectScene;
class CRenderToTexture;
class Map;
class TextureMixer;
class TuningControl;

class CLavaGlow
{
public:
    static const int MaterialCount = 5;
    // The lava materials, and the tuning prefix of each, in order.
    static const char* const MaterialNames[MaterialCount];
    static const char* const TuningPrefixes[MaterialCount];
    static const UINT TargetSize = 128;

    CLavaGlow(TextureMixer*& pMixer, CRenderToTexture& target, std::vector<Map*>& maps);
    CLavaGlow(const CLavaGlow&) = delete;
    CLavaGlow& operator=(const CLavaGlow&) = delete;

    // Scroll rates and noise of each lava material's first map; a material
    // missing from the scene is left out.
    void SetupMapAnimation(CObjectScene& scene, TuningControl& tuning);
    // Makes the target and the mixer and binds the target to the lava maps.
    // False, with no mixer, when the target cannot be made: the lava
    // materials then keep their own textures.
    bool SetupMixer(IDirect3DDevice9* pDevice, CObjectScene& scene, TuningControl& tuning);
    // The target's texture as the only frame of every lava map.
    void Bind();
    // One frame: mixes into the target (made again after a device reset) and
    // binds it again when its texture changed. While the target cannot be
    // made again the maps show their own textures. Nothing without a mixer.
    void Render(IDirect3DDevice9* pDevice);
    // The mixed texture on screen while "Lava.MixerShowMixedTexture" > 0.
    void DrawDebug(IDirect3DDevice9* pDevice, TuningControl& tuning);

private:
    // Gives every lava map back the textures it had from the pack.
    void BindOwnTextures();

    TextureMixer*& m_pMixer;
    CRenderToTexture& m_Target;
    std::vector<Map*>& m_Maps;
    // The pack's textures of each map of m_Maps, in the same order.
    std::vector<std::vector<IDirect3DTexture9*>> m_OwnFrames;
    IDirect3DTexture9* m_pBound = nullptr;
    bool m_bBoundKnown = false;
};
