// Fixed-function effects for surfaces of one to four texture maps, without
// effect files or shaders. Each class carries a built-in technique text; the
// first technique of it that the device validates becomes the class's
// technique, shared by every object of the class. An object fills the
// technique's placeholders from its own maps (the current frame's texture,
// the coordinate channel, the opacity as the texture factor's alpha) just
// before it applies a pass.
//
// Drawing with one:
//   for (int i = 0; i < pEffect->GetPassCount(); ++i)
//       if (pEffect->Apply(pDevice, i))
//           ... draw the geometry ...
// Apply returns false when there is nothing to draw with (the class found no
// technique this device can draw); the geometry must then not be drawn.
//
// The maps are the caller's and must outlive the effect.
#pragma once

#include "Engine/ControlMap.h"

#include <d3d9.h>

class CControlEffect
{
public:
    virtual ~CControlEffect() = default;

    // Fills the placeholders from the maps and sets the pass on the device:
    // states through the state cache, textures on the device. False, with
    // nothing set, when the class has no technique or no such pass.
    virtual bool Apply(IDirect3DDevice9* pDevice, int nPass) = 0;
    // The passes of the class's technique; 0 while it has none.
    virtual int GetPassCount() = 0;

protected:
    CControlEffect() = default;
    CControlEffect(const CControlEffect&) = default;
    CControlEffect& operator=(const CControlEffect&) = default;
};

// Unbinds the textures of stages 0 to 3 on the device.
void UnbindControlTextures(IDirect3DDevice9* pDevice, int nUnused = 0);

// Forgets every class's technique, so that the next object of each class
// chooses again (for a device of other capabilities).
void ResetControlEffectTechniques();

// The particle systems' effect: one diffuse map, its opacity as alpha.
class CDiffuseEffect : public CControlEffect
{
public:
    CDiffuseEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
};

class CDiffuseAlphaEffect : public CControlEffect
{
public:
    CDiffuseAlphaEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pAlpha);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pAlpha;
};

class CDiffuseLightEffect : public CControlEffect
{
public:
    CDiffuseLightEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pLight);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pLight;
};

// Without a cube the environment map is drawn as a sphere map.
class CDiffuseEnvironmentEffect : public CControlEffect
{
public:
    CDiffuseEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pEnvironment);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pEnvironment;
};

class CEnvironmentEffect : public CControlEffect
{
public:
    CEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pEnvironment);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pEnvironment;
};

class CDiffuseEnvironmentAlphaEffect : public CControlEffect
{
public:
    CDiffuseEnvironmentAlphaEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pEnvironment,
                                   CControlMap* pEnvironmentAlpha);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pEnvironment;
    CControlMap* m_pEnvironmentAlpha;
};

class CDiffuseProjectionEffect : public CControlEffect
{
public:
    CDiffuseProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pProjection);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pProjection;
};

class CAlphaProjectionEffect : public CControlEffect
{
public:
    CAlphaProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pAlpha, CControlMap* pProjection);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pAlpha;
    CControlMap* m_pProjection;
};

class CProjectionEffect : public CControlEffect
{
public:
    CProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pProjection);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pProjection;
};

class CDiffuseProjectionEnvironmentAlphaEffect : public CControlEffect
{
public:
    CDiffuseProjectionEnvironmentAlphaEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse,
                                             CControlMap* pProjection, CControlMap* pEnvironment,
                                             CControlMap* pEnvironmentAlpha);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pProjection;
    CControlMap* m_pEnvironment;
    CControlMap* m_pEnvironmentAlpha;
};

class CDiffuseLightEnvironmentEffect : public CControlEffect
{
public:
    CDiffuseLightEnvironmentEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pLight,
                                   CControlMap* pEnvironment);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pLight;
    CControlMap* m_pEnvironment;
};

class CDiffuseLightProjectionEffect : public CControlEffect
{
public:
    CDiffuseLightProjectionEffect(IDirect3DDevice9* pDevice, CControlMap* pDiffuse, CControlMap* pLight,
                                  CControlMap* pProjection);
    bool Apply(IDirect3DDevice9* pDevice, int nPass) override;
    int GetPassCount() override;

private:
    CControlMap* m_pDiffuse;
    CControlMap* m_pLight;
    CControlMap* m_pProjection;
};
