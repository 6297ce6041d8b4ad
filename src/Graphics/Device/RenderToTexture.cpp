/*
 * Lets a scene be drawn into a texture instead of the current render target. Create picks a size
 * and format the device accepts and makes the texture and an optional depth surface; Begin saves
 * the device's target, depth surface and viewport, binds its own and clears them, and End puts the
 * saved ones back. After a device loss the resources are dropped, while their sizes and formats
 * are kept, so Begin or the getters can rebuild them. Depth surfaces of equal size and format are
 * shared between targets through one cache. CManagedTexture follows the same create-on-demand
 * scheme for a plain texture.
 */
#include "Engine/RenderToTexture.h"

#include "Engine/DisplayAdapters.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/ResourceManager.h"

#include <dxerr9.h>

#include <algorithm>
#include <cstdio>

// Holds plain pointers without a reference of its own. An entry stays valid because some target
// still holds the surface, and ReleaseDepthSurface removes it together with the last reference.
std::vector<IDirect3DSurface9*> g_DepthSurfaceCache;

namespace
{
// Render-target problems are only logged: the callers fall back themselves.
void LogCheck(unsigned line)
{
    LogFailedCheck("Graphics/RenderToTexture", line);
}

template <class T> void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Releases a depth surface; the last reference also takes it off the cache so
// that the cache never hands out a destroyed surface.
void ReleaseDepthSurface(IDirect3DSurface9*& pSurface)
{
    if (!pSurface)
        return;
    // COM offers no way to read a reference count, so one is added and dropped again: Release
    // returns what remains, and 1 means that ours is the last. The primary depth buffer is not in
    // the cache, so for it the erase finds nothing.
    pSurface->AddRef();
    if (pSurface->Release() == 1)
        g_DepthSurfaceCache.erase(std::remove(g_DepthSurfaceCache.begin(), g_DepthSurfaceCache.end(), pSurface),
                                  g_DepthSurfaceCache.end());
    SafeRelease(pSurface);
}

bool HasStencil(D3DFORMAT format)
{
    return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D24FS8;
}

BYTE ColorChannel(float c)
{
    if (c >= 1.0f)
        return 255;
    if (c <= 0.0f)
        return 0;
    return static_cast<BYTE>(c * 255.0f + 0.5f);
}
} // namespace

// The logarithm in single precision misses whole numbers (it puts 8192 just
// below 2^13), so the same rules are computed exactly on the integers: the
// logarithmic midpoint between 2^k and 2^(k+1) lies at 2^k * sqrt(2).
UINT FloorPowerOfTwo(UINT n)
{
    if (n <= 1)
        return 1;
    UINT p = 1;
    // Comparing with n / 2 instead of doubling p first avoids overflow for n of 2^31 and above.
    // For 100 the loop goes on while p <= 50 and stops at 64.
    while (p <= n / 2)
        p *= 2;
    return p;
}

// Compares squares to avoid the root: n rounds up when n * n >= 2 * p * p. For 90 that is 8100
// against 8192, giving 64; for 91 it is 8281, giving 128. The products need 64 bits, and 2^31 is
// not doubled because the result would not fit a UINT.
UINT NearestPowerOfTwo(UINT n)
{
    const UINT p = FloorPowerOfTwo(n);
    const unsigned long long n2 = static_cast<unsigned long long>(n) * n;
    const unsigned long long mid2 = 2ull * p * p;
    return (n2 >= mid2 && p < 0x80000000u) ? p * 2 : p;
}

bool IsPowerOfTwo(UINT n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

bool IsRenderTargetFormatSupported(IDirect3D9* pD3D, D3DFORMAT adapterFormat, D3DFORMAT format)
{
    return SUCCEEDED(pD3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, adapterFormat, D3DUSAGE_RENDERTARGET,
                                             D3DRTYPE_TEXTURE, format));
}

// Returns the first format in order of preference that the current display mode supports as a
// render-target texture, or D3DFMT_UNKNOWN if a query fails or none fits. GetDirect3D adds a
// reference, which is released on both paths.
D3DFORMAT FindRenderTargetFormat(IDirect3DDevice9* pDevice)
{
    IDirect3D9* pD3D = nullptr;
    D3DDISPLAYMODE mode;
    D3DFORMAT found = D3DFMT_UNKNOWN;
    if (SUCCEEDED(pDevice->GetDirect3D(&pD3D)) && SUCCEEDED(pDevice->GetDisplayMode(0, &mode)))
    {
        for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5})
        {
            if (IsRenderTargetFormatSupported(pD3D, mode.Format, format))
            {
                found = format;
                break;
            }
        }
    }
    SafeRelease(pD3D);
    return found;
}

CRenderToTexture::CRenderToTexture() = default;

// The resources go before the device reference. The saved surfaces are only released, not bound
// again, since destruction must not change the device's state.
CRenderToTexture::~CRenderToTexture()
{
    RestoreSaved(false);
    ReleaseDepthSurface(m_pDepthSurface);
    SafeRelease(m_pTexture);
    SafeRelease(m_pDevice);
}

// Takes size and format from the render target bound at the time, so call it while the screen is
// the target. A depth surface must be bound as well, even if bUseDepth is false, or the query for
// it fails. m_bCreated turns true only at the end, so after a failure Begin, End and Clear refuse
// to work.
HRESULT CRenderToTexture::Create(IDirect3DDevice9* pDevice, bool bUseDepth, UINT width, UINT height,
                                 bool bSharePrimaryDepth, bool bAllowNonPow2)
{
    m_bCreated = false;
    m_bCapsKnown = false;
    m_bPow2Required = false;
    m_bNonPow2Texture = false;
    m_bAllowNonPow2 = bAllowNonPow2;

    D3DCAPS9 caps;
    if (SUCCEEDED(pDevice->GetDeviceCaps(&caps)))
    {
        m_bCapsKnown = true;
        m_bPow2Required = (caps.TextureCaps & D3DPTEXTURECAPS_POW2) != 0;
    }

    m_bUseDepth = bUseDepth;
    // A repeated Create must not leak what an earlier one left.
    SafeRelease(m_pTexture);
    ReleaseDepthSurface(m_pDepthSurface);
    // The old reference is dropped before the new one is taken, so when the same device is passed
    // again the caller must hold a reference of its own.
    SafeRelease(m_pDevice);
    m_pDevice = pDevice;
    m_pDevice->AddRef();
    m_bPrimaryDepth = false;

    HRESULT hr = m_pDevice->GetViewport(&m_SavedViewport);
    if (FAILED(hr))
        return hr;
    IDirect3DSurface9* pScreen = nullptr;
    hr = m_pDevice->GetRenderTarget(0, &pScreen);
    if (FAILED(hr))
        return hr;
    hr = pScreen->GetDesc(&m_ScreenDesc);
    SafeRelease(pScreen);
    if (FAILED(hr))
        return hr;
    m_ColorFormat = m_ScreenDesc.Format;

    IDirect3DSurface9* pScreenDepth = nullptr;
    hr = m_pDevice->GetDepthStencilSurface(&pScreenDepth);
    if (FAILED(hr))
        return hr;

    // A width or height of 0 means that of the current target. These are requests: CreateTexture
    // may change both, which is why it runs before the depth surface is sized.
    m_nWidth = width ? width : m_ScreenDesc.Width;
    m_nHeight = height ? height : m_ScreenDesc.Height;

    hr = CreateTexture();
    if (FAILED(hr))
    {
        SafeRelease(pScreenDepth);
        return hr;
    }

    if (m_bUseDepth)
    {
        D3DSURFACE_DESC depthDesc;
        pScreenDepth->GetDesc(&depthDesc);
        // The depth buffer can be shared only with a target of the same multisampling. The texture
        // has none, so a multisampled screen needs a separate surface, and so does a different
        // size.
        if (bSharePrimaryDepth && m_nWidth == m_ScreenDesc.Width && m_nHeight == m_ScreenDesc.Height &&
            m_ScreenDesc.MultiSampleType == D3DMULTISAMPLE_NONE)
        {
            m_pDepthSurface = pScreenDepth;
            m_pDepthSurface->AddRef();
            m_bPrimaryDepth = true;
            LogPrintf(&g_Log, " RenderToTexture:  using primary depth buffer %u x %u x %s\n", m_nWidth, m_nHeight,
                      GetD3DFormatName(depthDesc.Format));
        }
        else
        {
            hr = CreateDepthSurface(m_nWidth, m_nHeight, depthDesc.Format, &m_pDepthSurface);
            // D16 is the fallback when the screen's own depth format cannot be created.
            // CreateDepthSurface remembers the format it was last asked for, so a rebuild after a
            // device loss goes straight to the one that worked.
            if (FAILED(hr))
                hr = CreateDepthSurface(m_nWidth, m_nHeight, D3DFMT_D16, &m_pDepthSurface);
            if (FAILED(hr))
            {
                LogCheck(__LINE__);
                SafeRelease(pScreenDepth);
                SafeRelease(m_pTexture);
                return hr;
            }
        }
        D3DSURFACE_DESC desc;
        m_bDepthHasStencil = SUCCEEDED(m_pDepthSurface->GetDesc(&desc)) && HasStencil(desc.Format);
    }
    SafeRelease(pScreenDepth);

    m_Viewport = D3DVIEWPORT9{0, 0, m_nWidth, m_nHeight, 0.0f, 1.0f};
    m_bCreated = true;
    return S_OK;
}

// Tries the exact size first if the caller and the caps allow one that is not a power of two.
// Otherwise, on a device that requires powers of two, 800 x 600 becomes 1024 x 512, each side
// rounded by NearestPowerOfTwo. The size fields are overwritten with the real size, so a rebuild
// starts from the adjusted numbers.
HRESULT CRenderToTexture::CreateTexture()
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    SafeRelease(m_pTexture);
    const UINT w2 = NearestPowerOfTwo(m_nWidth);
    const UINT h2 = NearestPowerOfTwo(m_nHeight);
    const bool bPow2Size = IsPowerOfTwo(m_nWidth) && IsPowerOfTwo(m_nHeight);
    const char* pszFormat = GetD3DFormatName(m_ColorFormat);

    bool bExact = false;
    if (m_bAllowNonPow2 && m_bCapsKnown && !m_bPow2Required && !bPow2Size &&
        SUCCEEDED(pCache->CreateDeviceTexture(m_nWidth, m_nHeight, 1, D3DUSAGE_RENDERTARGET, m_ColorFormat,
                                              D3DPOOL_DEFAULT, &m_pTexture, nullptr)))
    {
        m_bNonPow2Texture = true;
        bExact = true;
        LogPrintf(&g_Log, " RenderToTexture: Creating render target (NONPOW2CONDITIONAL) %u x %u x %s... ",
                  m_nWidth, m_nHeight, pszFormat);
    }
    if (!bExact)
    {
        if (m_bCapsKnown && m_bPow2Required && !bPow2Size)
        {
            m_nWidth = w2;
            m_nHeight = h2;
        }
        LogPrintf(&g_Log, " RenderToTexture: Creating render target %u x %u x %s... ", m_nWidth, m_nHeight,
                  pszFormat);
        HRESULT hr = pCache->CreateTexture(m_nWidth, m_nHeight, 1, D3DUSAGE_RENDERTARGET, m_ColorFormat,
                                           D3DPOOL_DEFAULT, &m_pTexture);
        if (FAILED(hr))
        {
            m_bCreated = false;
            m_pTexture = nullptr;
            LogPrintf(&g_Log, "error %x - %s\n", static_cast<unsigned>(hr), DXGetErrorString9A(hr));
            LogCheck(__LINE__);
            return hr;
        }
    }

    D3DSURFACE_DESC desc;
    m_pTexture->GetLevelDesc(0, &desc);
    LogPrintf(&g_Log, "real params %u x %u\n", desc.Width, desc.Height);
    // Creation may yield a size other than the one asked for. Each side may match either the
    // request or its nearest power of two; anything else is released and made once more at the
    // power-of-two size. After that the size is accepted as it is.
    if ((desc.Width != m_nWidth && desc.Width != w2) || (desc.Height != m_nHeight && desc.Height != h2))
    {
        m_nWidth = w2;
        m_nHeight = h2;
        SafeRelease(m_pTexture);
        LogPrintf(&g_Log, " RenderToTexture:  adjusting params to %u x %u x %s... ", m_nWidth, m_nHeight, pszFormat);
        HRESULT hr = pCache->CreateTexture(m_nWidth, m_nHeight, 1, D3DUSAGE_RENDERTARGET, m_ColorFormat,
                                           D3DPOOL_DEFAULT, &m_pTexture);
        if (FAILED(hr))
        {
            m_bCreated = false;
            m_pTexture = nullptr;
            LogPrintf(&g_Log, "error %x\n", static_cast<unsigned>(hr));
            LogCheck(__LINE__);
            return hr;
        }
        m_pTexture->GetLevelDesc(0, &desc);
        LogPrintf(&g_Log, "real params %u x %u\n", desc.Width, desc.Height);
    }
    m_nWidth = desc.Width;
    m_nHeight = desc.Height;

    char szName[64];
    std::snprintf(szName, sizeof(szName), "Render texture %ux%u", m_nWidth, m_nHeight);
    CResourceManager::GetInstance()->AddTexture(szName, m_pTexture);
    return S_OK;
}

// On success the caller owns one reference in *ppOut, whether the surface was found or made; on
// failure *ppOut is null.
HRESULT CRenderToTexture::CreateDepthSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface9** ppOut)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    LogPrintf(&g_Log, " RenderToTexture:  creating depth buffer %u x %u x %s... ", width, height,
              GetD3DFormatName(format));
    // Stored before the attempt, because Begin and GetDepthSurface pass these values back in to
    // rebuild a lost surface.
    m_nDepthWidth = width;
    m_nDepthHeight = height;
    m_DepthFormat = format;

    for (IDirect3DSurface9* pSurface : g_DepthSurfaceCache)
    {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(pSurface->GetDesc(&desc)) && desc.Width == width && desc.Height == height &&
            desc.Format == format)
        {
            LogPrintf(&g_Log, "found in cache\n");
            pSurface->AddRef();
            *ppOut = pSurface;
            return S_OK;
        }
    }

    // Sharing a surface, and the TRUE that lets the driver discard its contents, are acceptable
    // because depth is not expected to survive from one use to the next: Begin clears it.
    HRESULT hr = pCache->CreateDepthStencilSurface(width, height, format, D3DMULTISAMPLE_NONE, 0, TRUE, ppOut, nullptr);
    if (FAILED(hr))
    {
        *ppOut = nullptr;
        LogPrintf(&g_Log, "error %x\n", static_cast<unsigned>(hr));
        return hr;
    }
    D3DSURFACE_DESC desc;
    (*ppOut)->GetDesc(&desc);
    LogPrintf(&g_Log, "real params %u x %u\n", desc.Width, desc.Height);
    // Added without AddRef. An extra reference here would keep the count above 1, and
    // ReleaseDepthSurface would never take the surface off the list.
    g_DepthSurfaceCache.push_back(*ppOut);
    return S_OK;
}

// Binds the saved surfaces again if asked to, and in either case gives up the references. Target 0
// may not be null, hence its test, while a null depth surface is valid and switches depth off. The
// viewport comes last because SetRenderTarget resets it to the whole target.
void CRenderToTexture::RestoreSaved(bool bRestore)
{
    if (bRestore && m_pDevice)
    {
        if (m_pSavedRenderTarget)
            m_pDevice->SetRenderTarget(0, m_pSavedRenderTarget);
        m_pDevice->SetDepthStencilSurface(m_pSavedDepthSurface);
        m_pDevice->SetViewport(&m_SavedViewport);
    }
    SafeRelease(m_pSavedRenderTarget);
    SafeRelease(m_pSavedDepthSurface);
}

// Pass bRestore as true only once Begin may have changed the device's bindings. Afterwards the
// object counts as not created, so it stays unusable until Create is called again.
HRESULT CRenderToTexture::FailBegin(HRESULT hr, unsigned line, bool bRestore)
{
    LogCheck(line);
    RestoreSaved(bRestore);
    m_bCreated = false;
    return hr;
}

// On success the texture is bound and cleared, and the caller must finish with End. On failure the
// caller should skip the drawing and the End. Rebuilding lost resources happens here, before the
// bindings change.
HRESULT CRenderToTexture::Begin()
{
    if (!m_bCreated)
    {
        LogCheck(__LINE__);
        return E_FAIL;
    }
    if (!m_pTexture)
    {
        // Lost with the device: make it again, and stop here if that fails
        // rather than draw into nothing.
        HRESULT hr = CreateTexture();
        if (FAILED(hr))
            return FailBegin(hr, __LINE__, false);
    }

    RestoreSaved(false); // an unmatched Begin must not leak the last saved pair
    HRESULT hr = m_pDevice->GetViewport(&m_SavedViewport);
    if (SUCCEEDED(hr))
        hr = m_pDevice->GetRenderTarget(0, &m_pSavedRenderTarget);
    if (SUCCEEDED(hr))
        hr = m_pDevice->GetDepthStencilSurface(&m_pSavedDepthSurface);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__, false);

    IDirect3DSurface9* pLevel = nullptr;
    hr = m_pTexture->GetSurfaceLevel(0, &pLevel);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__, false);

    if (m_bUseDepth && !m_pDepthSurface)
    {
        // Lost with the device. When it cannot be made again this frame is
        // drawn without depth, and the next Begin tries again.
        if (m_bPrimaryDepth)
        {
            // The device has a new primary depth buffer after a reset, so the one bound at the
            // moment is taken. It needs a reference of its own, because the saved pointer is
            // released separately.
            m_pDepthSurface = m_pSavedDepthSurface;
            if (m_pDepthSurface)
                m_pDepthSurface->AddRef();
        }
        else
        {
            CreateDepthSurface(m_nDepthWidth, m_nDepthHeight, m_DepthFormat, &m_pDepthSurface);
        }
    }
    const bool bDepth = HasDepth();

    hr = m_pDevice->SetRenderTarget(0, pLevel);
    // The device holds its own reference to a bound target, so this one can go whether or not the
    // call succeeded.
    SafeRelease(pLevel);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetDepthStencilSurface(bDepth ? m_pDepthSurface : nullptr);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__, true);

    hr = m_pDevice->SetViewport(&m_Viewport);
    if (FAILED(hr))
        return FailBegin(hr, __LINE__, true);

    DWORD flags = D3DCLEAR_TARGET;
    // Direct3D rejects the whole clear if it asks for depth or stencil that the bound surface does
    // not have, so each flag depends on what is really there.
    if (bDepth)
        flags |= D3DCLEAR_ZBUFFER;
    if (bDepth && m_bDepthHasStencil)
        flags |= D3DCLEAR_STENCIL;
    const D3DCOLOR color = D3DCOLOR_ARGB(ColorChannel(m_ClearColor[3]), ColorChannel(m_ClearColor[0]),
                                         ColorChannel(m_ClearColor[1]), ColorChannel(m_ClearColor[2]));
    // A write mask or scissor test the cache still holds back would change
    // what the clear touches.
    CDeviceStateManager::GetInstance()->CommitClearStates();
    m_pDevice->Clear(0, nullptr, flags, color, 1.0f, 0);
    return hr;
}

// Needs a successful Begin before it, as it binds the surfaces saved there. The depth surface is
// put back even if the target fails, and the first error is the one returned. The saved references
// are released in both cases.
HRESULT CRenderToTexture::End()
{
    if (!m_bCreated)
        return E_FAIL;
    HRESULT hr = m_pDevice->SetRenderTarget(0, m_pSavedRenderTarget);
    HRESULT hrDepth = m_pDevice->SetDepthStencilSurface(m_pSavedDepthSurface);
    if (SUCCEEDED(hr))
        hr = hrDepth;
    SafeRelease(m_pSavedRenderTarget);
    SafeRelease(m_pSavedDepthSurface);
    if (SUCCEEDED(hr))
        hr = m_pDevice->SetViewport(&m_SavedViewport);
    if (FAILED(hr))
    {
        LogCheck(__LINE__);
        m_bCreated = false;
        return hr;
    }
    return S_OK;
}

// Rebuilds a lost texture on demand; its contents are then undefined until something is drawn.
// Returns null if that fails. No reference is added, so the pointer is valid only until the
// texture is released or lost.
IDirect3DTexture9* CRenderToTexture::GetTexture()
{
    if (!m_pTexture)
        CreateTexture();
    return m_pTexture;
}

// Default-pool resources have to be gone before the device can be reset. Sizes and formats stay,
// which is what the rebuild in Begin and the getters relies on.
void CRenderToTexture::OnLostDevice()
{
    SafeRelease(m_pTexture);
    ReleaseDepthSurface(m_pDepthSurface);
    // Whatever other targets still hold goes with their own loss handling.
    g_DepthSurfaceCache.clear();
}

void CRenderToTexture::SetClearColor(const D3DXCOLOR& color)
{
    m_ClearColor[0] = color.r;
    m_ClearColor[1] = color.g;
    m_ClearColor[2] = color.b;
    m_ClearColor[3] = color.a;
}

// Clears whatever target is bound, so it belongs between Begin and End. The color is 0,
// transparent black, and not the one given to SetClearColor; stencil is left alone.
HRESULT CRenderToTexture::Clear()
{
    if (!m_bCreated)
        return E_FAIL;
    CDeviceStateManager::GetInstance()->CommitClearStates();
    return m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET | (HasDepth() ? D3DCLEAR_ZBUFFER : 0), 0, 1.0f, 0);
}

IDirect3DSurface9* CRenderToTexture::GetDepthSurface()
{
    if (!m_pDepthSurface && m_bUseDepth)
    {
        if (m_bPrimaryDepth)
        {
            if (m_pDevice)
                m_pDevice->GetDepthStencilSurface(&m_pDepthSurface);
        }
        else
        {
            CreateDepthSurface(m_nDepthWidth, m_nDepthHeight, m_DepthFormat, &m_pDepthSurface);
        }
    }
    return m_pDepthSurface;
}

// Frees the same resources as a device loss, but leaves the shared depth cache intact for the
// other targets that still use it.
void CRenderToTexture::ReleaseResources()
{
    SafeRelease(m_pTexture);
    ReleaseDepthSurface(m_pDepthSurface);
}

// Hardware with conditional support for sizes that are not powers of two requires clamped
// addressing, no mipmaps and no texture wrapping. The states go through the cache for sampler 0,
// so they wait for a commit and last until changed or popped.
void CRenderToTexture::ApplyNonPow2SamplerStates()
{
    if (!m_bNonPow2Texture)
        return;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pCache->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    pCache->SetSamplerState(0, D3DSAMP_ADDRESSW, D3DTADDRESS_CLAMP);
    pCache->SetSamplerState(0, D3DSAMP_MINFILTER, 0);
    pCache->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    pCache->SetRenderState(D3DRS_WRAP0, 0);
}

CManagedTexture::CManagedTexture(UINT width, UINT height) : m_nWidth(width), m_nHeight(height) {}

CManagedTexture::~CManagedTexture()
{
    SafeRelease(m_pTexture);
}

// Creates the texture on first use and again after a loss. A failure is kept in m_LastResult and
// returns null, and the next call tries again. The object keeps the only reference it was given,
// so callers must not release the pointer.
IDirect3DTexture9* CManagedTexture::GetTexture()
{
    if (!m_pTexture)
    {
        IDirect3DDevice9* pDevice = CDeviceStateManager::GetInstance()->GetDevice();
        m_LastResult = pDevice ? pDevice->CreateTexture(m_nWidth, m_nHeight, m_nLevels, m_Usage, m_Format, m_Pool,
                                                        &m_pTexture, nullptr)
                               : D3DERR_INVALIDCALL;
        if (FAILED(m_LastResult))
            m_pTexture = nullptr;
    }
    return m_pTexture;
}

void CManagedTexture::OnLostDevice()
{
    SafeRelease(m_pTexture);
}
