// The renderer's application: the burning hearth on the screensaver shell.
// Everything the hearth makes while it runs belongs to this one object, which
// the program's entry keeps on its stack for the whole run.
#pragma once

#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/RenderToTexture.h"

#include "FlameGroup.h"
#include "LavaGlow.h"
#include "LeastUsedRandomSelector.h"
#include "SoundTimeline.h"

#include <string>
#include <vector>

class AirRefraction;
class CSmokeColumns;
class GeomObject;
class Map;
class Object;
class ParticleSystem;
class Smoke;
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
    // Pushes an edited tuning value into the objects that use it: every
    // parameter of the object its name's prefix names is applied again.
    void OnTuningChanged(const std::string& name, const float& value) override;

    // The hearth is lit without bump maps: every mesh material of the
    // geometric objects among these leaves its bump map out of its effect.
    static void SwitchOffBumpMaps(const std::vector<Object*>& objects);

    // The shell's sound set-up, then the fire loop, the crackles and the
    // places of the crack bursts, and the playlist's tracks.
    int InitSounds() override;
    // Starts the fire loop, once.
    void StartSceneSounds() override;
    // The testing run, which also writes what it played when (the sound
    // timeline) into the working folder.
    int RunTestingMode() override;
    // The first seconds of the application clock: the picture and the music
    // come up along a sine, the sound effects linearly. The music starts on
    // the first call; the full volumes are set once, when the time is up.
    void UpdateFadeIn(double fTime);
    // Fires the crack bursts that are due and advances their sparks.
    void UpdateCracks();

    // Lava map animation and the draw list of the chosen style.
    void SetupStyleObjects();
    // The firelight's grey on the style objects from its noise value, clamped
    // to the byte range (alpha byte 0).
    static D3DCOLOR FirelightGrey(float fValue);
    // Advances the smoke columns.
    void UpdateParticles(float delta);
    // The hearth's objects and particle systems, back to front.
    void DrawParticleSystems();

    // One entry of the draw pass: an object (or a particle system's marker)
    // and its depth key.
    struct DrawEntry
    {
        Object* m_pObject;
        float m_fKey;
    };
    std::vector<DrawEntry> m_DrawList;
    // The markers that stand for the particle systems in the draw list.
    std::vector<GeomObject*> m_Markers;

    ParticleSystem* m_pEmitter1 = nullptr;
    ParticleSystem* m_pCracks01 = nullptr;
    ParticleSystem* m_pCracks02 = nullptr;
    ParticleSystem* m_pCracks03 = nullptr;
    Smoke* m_pSmoke1 = nullptr;
    Smoke* m_pSmoke2 = nullptr;
    FlameGroup m_FlamesSmall;
    FlameGroup m_FlamesBig;
    // Where smoke columns and crack bursts happen.
    LeastUsedRandomSelector<Object*> m_PositionPool;
    AirRefraction* m_pAirRefraction = nullptr;
    CSmokeColumns* m_pSmokeColumns = nullptr;

    // The scene of the chosen style's parts.
    Scene* m_pPartsScene = nullptr;
    SoundObject* m_pFireLoopSound = nullptr;
    // The glowing lava: two textures mixed into a small target that the lava
    // materials show.
    TextureMixer* m_pLavaTexMixer = nullptr;
    CRenderToTexture m_LavaTexture;
    std::vector<Map*> m_LavaMaps;
    CLavaGlow m_LavaGlow{m_pLavaTexMixer, m_LavaTexture, m_LavaMaps};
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
    // When each channel bursts next, by its clock; drawn on the first update.
    float m_CrackThresholds[3] = {0.0f, 0.0f, 0.0f};
    bool m_bCrackThresholdsDrawn = false;
    // The nine crackles, played in turn at the bursts.
    LeastUsedRandomSelector<SoundObject*> m_CrackleSoundPool;
    bool m_bFireLoopStarted = false;
    // What a testing run played when; closed outside a testing run.
    CSoundTimeline m_SoundTimeline;
    bool m_bMusicStartPending = true;
    bool m_bFadeInDone = false;

private:
    // Per-frame lookups, made on the first frame.
    struct StyleObjects
    {
        bool m_bLooked = false;
        GeomObject* m_pGrid = nullptr;
        GeomObject* m_pArc = nullptr;
        GeomObject* m_pBack = nullptr;
        Camera* m_pRefractionCamera = nullptr;
    };
    StyleObjects m_Style;
    void SetupFlames(FlameGroup& group, const char* pszKind, const std::string& prefix);
    // The group's numbers from the tuning parameters under the prefix.
    void ApplyFlameTuning(FlameGroup& group, const std::string& prefix);
    // A crack burst's numbers from "Particles.Crack.".
    void ApplyCrackTuning(ParticleSystem& cracks);
    // The fire emitter's numbers from "Particles.Fire1."; the start position
    // only on a later edit that the control file gives one for (set-up
    // places the emitter at its dummy).
    void ApplyFireTuning(bool bStartPosition);
    // "Debug.DrawLabels": axis lines and name labels of every geometric
    // object of the main scene.
    void ApplyDebugLabels();
    void DrawMaterialTakenOff(GeomObject* pObject, bool bLava, DWORD factor);
};
