// What a control effect reads of a texture map: its current texture, its
// texture-coordinate channel, a diffuse map's opacity and an environment
// map's cube. The texture maps are built a layer above the effects and
// implement this; the effects keep maps only through it.
#pragma once

#include <d3d9.h>

class CControlMap
{
public:
    // Brings the map's texture matrix up to date for the stage it feeds.
    virtual void Update(IDirect3DDevice9* pDevice, int nStage) = 0;
    virtual int GetTexCoordIndex() = 0;
    // The texture of the frame shown now (an environment map: its cube, else
    // its first frame); null without one.
    virtual IDirect3DBaseTexture9* GetTexture() = 0;
    // The alpha a diffuse map is drawn with, 255 opaque; other maps are.
    virtual unsigned char GetOpacity() { return 255; }
    // An environment map's cube texture; null for every other map.
    virtual IDirect3DCubeTexture9* GetCubeTexture() const { return nullptr; }

protected:
    CControlMap() = default;
    CControlMap(const CControlMap&) = default;
    CControlMap& operator=(const CControlMap&) = default;
    ~CControlMap() = default;
};
