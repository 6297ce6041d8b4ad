// Textures the system can draw into. CRenderToTexture redirects drawing into a
// render-target texture, with a depth buffer of its own (shared between
// targets of equal size and format) or the screen's, and puts the screen's
// target back afterwards. CManagedTexture is a reference-counted render-target
// texture made on first use. Both live in the default pool: a device loss
// takes their resources, and they come back on the next use.
#pragma once

#include "Engine/DeviceObject.h"
#include "Engine/RefCounter.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <vector>

class CRenderToTexture : public CDeviceObject
{
public:
    CRenderToTexture();
    ~CRenderToTexture() override;

    // Width or height 0: the screen's. Meant for a target that holds nothing
    // yet (new, or after a failed Create).
    HRESULT Create(IDirect3DDevice9* pDevice, bool bUseDepth, UINT width, UINT height, bool bSharePrimaryDepth,
                   bool bAllowNonPow2);
    // Drawing between Begin and End goes into the texture; Begin clears it.
    // A depth surface that a device loss took and that cannot be made again
    // leaves the target drawing without depth until it can.
    HRESULT Begin();
    HRESULT End();

    // The texture, made again first when a device loss took it; no reference
    // is added. Null when it cannot be made.
    IDirect3DTexture9* GetTexture();
    // (Re)creates the texture at the current size.
    HRESULT CreateTexture();
    HRESULT CreateDepthSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** ppOut);
    void OnLostDevice() override;
    bool IsCreated() const { return m_bCreated; }

    void SetViewport(const D3DVIEWPORT9& viewport) { m_Viewport = viewport; }
    D3DVIEWPORT9* GetViewport() { return &m_Viewport; }
    void SetClearColor(const D3DXCOLOR& color);
    // Clears the currently bound target (colour 0, depth 1) when created.
    HRESULT Clear();
    IDirect3DSurface9* GetDepthSurface();
    void ReleaseResources();
    bool IsUsingPrimaryDepth() const { return m_bPrimaryDepth; }
    bool IsNonPow2Texture() const { return m_bNonPow2Texture; }
    // Clamped addressing and no mipmaps, which textures of other sizes need.
    void ApplyNonPow2SamplerStates();

    UINT GetWidth() const { return m_nWidth; }
    UINT GetHeight() const { return m_nHeight; }

private:
    // Puts the saved screen target back on the device (when bRestore) and
    // drops the saved references.
    void RestoreSaved(bool bRestore);
    HRESULT FailBegin(HRESULT hr, unsigned line, bool bRestore);
    // A depth surface is in use: asked for, and there (it may be missing
    // after a device loss).
    bool HasDepth() const { return m_bUseDepth && m_pDepthSurface; }

    bool m_bCreated = false;
    bool m_bUseDepth = false;
    bool m_bDepthHasStencil = false;
    bool m_bCapsKnown = false;
    bool m_bPow2Required = false;
    bool m_bNonPow2Texture = false;
    bool m_bAllowNonPow2 = false;
    UINT m_nWidth = 0;
    UINT m_nHeight = 0;
    D3DFORMAT m_ColorFormat = D3DFMT_UNKNOWN;
    D3DSURFACE_DESC m_ScreenDesc = {};
    IDirect3DTexture9* m_pTexture = nullptr;
    IDirect3DSurface9* m_pSavedRenderTarget = nullptr;
    IDirect3DSurface9* m_pSavedDepthSurface = nullptr;
    IDirect3DSurface9* m_pDepthSurface = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
    UINT m_nDepthWidth = 0;
    UINT m_nDepthHeight = 0;
    D3DFORMAT m_DepthFormat = D3DFMT_UNKNOWN;
    D3DVIEWPORT9 m_SavedViewport = {};
    D3DVIEWPORT9 m_Viewport = {};
    bool m_bPrimaryDepth = false;
    float m_ClearColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
};

// Depth surfaces made by CRenderToTexture::CreateDepthSurface, found again by
// size and format. The list holds no references of its own: a surface leaves
// it when the last target holding it lets go, and a device loss empties it.
extern std::vector<IDirect3DSurface9*> g_DepthSurfaceCache;

class CManagedTexture : public CDeviceObject, public RefCounter
{
public:
    CManagedTexture(UINT width, UINT height);
    ~CManagedTexture() override;

    // The texture, made when there is none; null when that fails.
    IDirect3DTexture9* GetTexture();
    HRESULT GetLastResult() const { return m_LastResult; }
    void OnLostDevice() override;

private:
    IDirect3DTexture9* m_pTexture = nullptr;
    UINT m_nWidth;
    UINT m_nHeight;
    UINT m_nLevels = 1;
    D3DFORMAT m_Format = D3DFMT_X8R8G8B8;
    DWORD m_Usage = D3DUSAGE_RENDERTARGET;
    D3DPOOL m_Pool = D3DPOOL_DEFAULT;
    HRESULT m_LastResult = S_OK;
};

// Power-of-two helpers that round in the logarithmic sense: 700 gives 512,
// 800 gives 1024.
UINT NearestPowerOfTwo(UINT n);
UINT FloorPowerOfTwo(UINT n);
bool IsPowerOfTwo(UINT n);

bool IsRenderTargetFormatSupported(IDirect3D9* pD3D, D3DFORMAT adapterFormat, D3DFORMAT format);
// The first of X8R8G8B8, A8R8G8B8, X1R5G5B5, R5G6B5 usable as a render-target
// texture on the current display mode; D3DFMT_UNKNOWN when none is.
D3DFORMAT FindRenderTargetFormat(IDirect3DDevice9* pDevice);
