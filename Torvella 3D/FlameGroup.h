// The visible fire: flame billboards of the main scene, each an ordinary
// geometric object with an animated, alpha-textured flame material. A group
// holds the flames of one size class and keeps a changing number of them
// burning: it lights flames at random with a random material clone and
// animation speed, and each flame fades in, burns and fades out over randomly
// drawn times while noise makes it breathe. No two flames share a phase, so
// the fire never shows a loop.
#pragma once

#include "LeastUsedRandomSelector.h"

#include <d3dx9.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CNoiseRotation;
class GeomObject;
class Material;
class Object;

class Flame
{
public:
    // Hides the object, makes it blend additively without writing depth,
    // keeps its local matrix and hangs a noise rotation on it. The rotation
    // is this flame's: the object's list does not own its modifiers.
    explicit Flame(GeomObject* pObject);
    Flame(const Flame&) = delete;
    Flame& operator=(const Flame&) = delete;
    // Deletes the rotation without touching the object, which may be gone.
    ~Flame();

    // Lights the flame with the material (a clone the group gave it) at that
    // animation speed; it starts invisible and fades in over showTime.
    void Start(unsigned frameRate, Material* pMaterial, float showTime, float hideTime, float lifeTime,
               float noiseAmplitude, float noiseFrequency, float startScale);
    // False exactly in the update in which a burning flame goes out.
    bool Update(float delta);

    GeomObject* GetObject() const { return m_pObject; }
    Material* GetMaterial() const { return m_pMaterial; }
    CNoiseRotation* GetRotation() const { return m_pRotation; }
    const D3DXMATRIX& GetBaseMatrix() const { return m_BaseMatrix; }
    bool IsActive() const { return m_bActive; }
    bool IsFirstStart() const { return m_bFirstStart; }
    float GetElapsed() const { return m_fElapsed; }
    float GetIntensity() const { return m_fIntensity; }
    float GetShowTime() const { return m_fShowTime; }
    float GetHideTime() const { return m_fHideTime; }
    float GetLifeTime() const { return m_fLifeTime; }
    unsigned GetSeed() const { return m_Seed; }

private:
    float m_fElapsed = 0.0f;
    GeomObject* m_pObject;
    D3DXMATRIX m_BaseMatrix;
    CNoiseRotation* m_pRotation;
    bool m_bFirstStart = true;
    bool m_bActive = false;
    float m_fShowTime = 0.0f;
    float m_fHideTime = 0.0f;
    float m_fLifeTime = 0.0f;
    float m_fScaleNoiseAmplitude = 0.0f;
    float m_fScaleNoiseFrequency = 0.0f;
    unsigned m_Seed = 0;
    float m_fIntensity = 0.0f;
    float m_fStartScale = 0.0f;
    // The clone this burn shows; it goes back to the group's pool when the
    // flame goes out.
    Material* m_pMaterial = nullptr;
};

class FlameGroup
{
public:
    FlameGroup();
    FlameGroup(const FlameGroup&) = delete;
    FlameGroup& operator=(const FlameGroup&) = delete;
    ~FlameGroup();

    // A flame for every geometric object whose whole name matches
    // objectPattern, then every material whose whole name matches
    // materialPattern as a source of clones. Both lists come in the scene's
    // name order.
    void CollectFlames(const std::vector<Object*>& objects, const std::string& objectPattern,
                       const std::vector<Material*>& materials, const std::string& materialPattern);
    // The animation speeds (frames per second) to choose from: every integer
    // from minimum to maximum, or minimum alone when maximum is below it. A
    // later call replaces the range instead of adding to it.
    void SetFrameRateRange(unsigned minimum, unsigned maximum);
    // How many flames light at once when none burns, and how many burn at
    // most; both are held to the flames there are (with a warning). Fills
    // the pool with maximum clones of each source material, named
    // "<source> new <i>"; a clone of a name is made once and kept.
    void SetFlameCount(int minimum, int maximum);
    void SetRotationNoise(float frequency, float scale, float seed, float amplitudeX, float amplitudeY,
                          float amplitudeZ);
    void Update(float delta);

    const std::vector<Flame*>& GetFlames() const { return m_Flames; }
    const std::vector<Material*>& GetSourceMaterials() const { return m_SourceMaterials; }
    const std::vector<Material*>& GetFreePool() const { return m_FreePool; }
    const LeastUsedRandomSelector<unsigned>& GetFrameRates() const { return m_FrameRates; }
    int GetActiveCount() const { return m_ActiveCount; }

    // Read at each start of a flame.
    float LifeTimeMin = 0.0f;
    float LifeTimeMax = 0.0f;
    float ShowTimeMin = 0.0f;
    float ShowTimeMax = 0.0f;
    float HideTimeMin = 0.0f;
    float HideTimeMax = 0.0f;
    int MinNum = 0;
    int MaxNum = 0;
    float StartScale = 0.0f;
    float ScalingNoiseAmplitude = 0.0f;
    float ScalingNoiseFrequency = 0.0f;

private:
    // Lights one flame that is out; nothing when every flame burns or no
    // clone is free.
    void StartOne();
    bool IsHeld(const Material* pMaterial) const;

    std::vector<Flame*> m_Flames;
    LeastUsedRandomSelector<unsigned> m_FrameRates;
    std::vector<Material*> m_SourceMaterials;
    std::vector<Material*> m_FreePool;
    // Every clone made, by name, free or held by a flame.
    std::map<std::string, std::unique_ptr<Material>> m_Clones;
    float m_FrameRateRange[2] = {0.0f, 0.0f};
    int m_ActiveCount = 0;
};
