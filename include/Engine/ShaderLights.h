// What materials read of the scene's lights to feed lighting shaders: the
// lights that hold device slots this frame, in slot order, each with its
// position, Direct3D light, direction and the two values kept for shaders and
// culling. Lights and their manager are scene nodes, built a layer above the
// materials, and implement these; the state cache keeps the source that gave
// out the slots last.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstddef>

class CShaderLight
{
public:
    // The world position of the light's node.
    virtual const D3DXVECTOR3* GetPosition() = 0;
    virtual const D3DLIGHT9& GetD3DLight() const = 0;
    virtual void GetDirection(D3DXVECTOR3* pOut) const = 0;
    // The range used for culling and by shaders (not the Direct3D range).
    virtual float GetCullingRange() const = 0;
    virtual float GetShaderAttenuationSmooth() const = 0;

protected:
    CShaderLight() = default;
    CShaderLight(const CShaderLight&) = default;
    CShaderLight& operator=(const CShaderLight&) = default;
    ~CShaderLight() = default;
};

class CShaderLightSource
{
public:
    // Whether the source has any light at all, enabled or not.
    virtual bool HasLights() = 0;
    // The lights given device slots by the last application, in slot order.
    virtual size_t GetSlottedLightCount() = 0;
    virtual CShaderLight* GetSlottedLight(size_t index) = 0;

protected:
    CShaderLightSource() = default;
    CShaderLightSource(const CShaderLightSource&) = default;
    CShaderLightSource& operator=(const CShaderLightSource&) = default;
    ~CShaderLightSource() = default;
};
