// The renderer's application: the burning hearth on the screensaver shell.
// Everything the hearth makes while it runs belongs to this one object, which
// the program's entry keeps on its stack for the whole run.
#pragma once

#include "D3DApplication/ScreensaverApp.h"

#include "Engine/RenderToTexture.h"

#include <string>
#include <vector>

class Map;
class TextureMixer;

class CTorvellaApp : public CScreensaverApp
{
public:
    explicit CTorvellaApp(std::string commandLine);
    ~CTorvellaApp() override;

    HRESULT UpdateFrame() override;
    HRESULT SetupScene() override;
    // The shell's defaults and the hearth's own.
    void SetDefaultSettings() override;
    // The objects of the hearth that the shell does not know of.
    void DeleteSceneObjects() override;
    void RenderScene() override;

    // The scene of the chosen style's parts.
    Scene* m_pPartsScene = nullptr;
    SoundObject* m_pFireLoopSound = nullptr;
    // The glowing lava: two textures mixed into a small target that the lava
    // materials show.
    TextureMixer* m_pLavaTexMixer = nullptr;
    CRenderToTexture m_LavaTexture;
    std::vector<Map*> m_LavaMaps;
    // Tuning prefixes of the two smoke columns.
    std::string m_Smoke1Prefix;
    std::string m_Smoke2Prefix;
    // Making the air texture failed at set-up, so the refraction stays off.
    bool m_bAirRefractionFailed = false;
    // The copy of the scene that the hot-air refraction distorts.
    CRenderToTexture* m_pAirTexture = nullptr;
    // One clock per crack burst.
    CLocalTimer m_CrackTimer1;
    CLocalTimer m_CrackTimer2;
    CLocalTimer m_CrackTimer3;
};
