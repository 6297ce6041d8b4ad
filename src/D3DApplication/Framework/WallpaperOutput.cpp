// The framework's side of the wallpaper: finding the desktop's window behind
// the icons (attach placement), and, in the overlay placement, drawing each
// frame into a texture, turning it into YUV on the GPU when the overlay
// shader is there, and handing it to the presenter.
#include "Engine/D3DApplication.h"

#include "Engine/DXUtil.h"
#include "Engine/DesktopShell.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/RenderToDesktop.h"
#include "Engine/RenderToTexture.h"

#include <d3dx9.h>
#include <dxerr9.h>

namespace
{
// Takes the pointer by reference, so the caller's own variable becomes null and a second call does
// nothing.
template <class T> void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The overlay shader: a loose file beside the program wins over the built-in
// one, so that it can be tried out without a build.
IDirect3DPixelShader9* CreateOverlayShader(IDirect3DDevice9* pDevice)
{
    char szFolder[MAX_PATH] = {};
    GetModuleFolder(szFolder, MAX_PATH);
    const std::string path = std::string(szFolder) + "Overlay.psh";
    ID3DXBuffer* pCode = nullptr;
    ID3DXBuffer* pErrors = nullptr;
    // A failed assembly can still hand back a buffer with the error text.
    HRESULT hr = D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, &pCode, &pErrors);
    if (FAILED(hr))
    {
        // The second attempt writes to the same pointer, so the first error buffer is released
        // before it is overwritten. The log therefore shows only the errors of the built-in
        // shader.
        ReleaseAndClear(pErrors);
        hr = D3DXAssembleShaderFromResourceA(nullptr, "Overlay.psh", nullptr, nullptr, 0, &pCode, &pErrors);
    }
    if (FAILED(hr) && pErrors)
        LogPrintf(&g_Log, "%s\n", static_cast<const char*>(pErrors->GetBufferPointer()));
    IDirect3DPixelShader9* pShader = nullptr;
    // No code means that both sources failed. The function then returns null, and the caller
    // leaves the conversion to the presenter.
    if (pCode)
    {
        if (FAILED(pDevice->CreatePixelShader(static_cast<const DWORD*>(pCode->GetBufferPointer()), &pShader)))
        {
            LogPrintf(&g_Log, "Failed to create pixel shader.\n");
            pShader = nullptr;
        }
    }
    else
    {
        LogPrintf(&g_Log, "Failed to assemble overlay shader.\n");
    }
    // The device keeps its own copy of the shader code, so both buffers can go.
    ReleaseAndClear(pCode);
    ReleaseAndClear(pErrors);
    return pShader;
}

// A surface as render target, with the depth surface.
HRESULT SetSurfaces(IDirect3DDevice9* pDevice, IDirect3DSurface9* pSurface, IDirect3DSurface9* pDepth)
{
    // A null depth surface leaves the device's current one bound.
    HRESULT hr = pDevice->SetRenderTarget(0, pSurface);
    if (SUCCEEDED(hr) && pDepth)
        hr = pDevice->SetDepthStencilSurface(pDepth);
    return hr;
}

// A missing texture becomes an ordinary failure, so callers need no null test. On success the
// caller owns a reference to the surface and must release it.
HRESULT GetTargetSurface(IDirect3DTexture9* pTexture, IDirect3DSurface9** ppSurface)
{
    return pTexture ? pTexture->GetSurfaceLevel(0, ppSurface) : E_FAIL;
}

// Surface 0 of a texture as render target, with the depth surface.
HRESULT SetTarget(IDirect3DDevice9* pDevice, IDirect3DTexture9* pTexture, IDirect3DSurface9* pDepth)
{
    IDirect3DSurface9* pSurface = nullptr;
    HRESULT hr = GetTargetSurface(pTexture, &pSurface);
    if (FAILED(hr))
        return hr;
    hr = SetSurfaces(pDevice, pSurface, pDepth);
    // The device holds its own reference to a bound target, so this one can be dropped at once.
    pSurface->Release();
    return hr;
}
} // namespace

// Stores the window and the layout flag in the application as well as returning whether a window
// was found. With none found, m_hWorkerWnd becomes null.
bool FindDesktopWorkerWindow(CD3DApplication* pApp)
{
    const DesktopParent parent = FindDesktopParent(*pApp->m_pDesktopShell);
    pApp->m_hWorkerWnd = parent.m_hParent;
    pApp->m_bNewDesktopLayout = parent.m_bNewLayout;
    if (parent.m_hParent)
        LogPrintf(&g_Log, "Desktop window behind the icons: %p%s\n", static_cast<void*>(parent.m_hParent),
                  parent.m_bNewLayout ? " (new desktop layout)" : "");
    else
        LogPrintf(&g_Log, "Desktop window behind the icons: none\n");
    return parent.m_hParent != nullptr;
}

// Creates the frame target, the readable copy, the optional shader target and the presenter.
// ReleaseDesktopOutput has to run before a second call, because the texture pointers are
// overwritten here without being released.
HRESULT CD3DApplication::InitRenderToDesktop()
{
    // Set at the start and taken back on each failing path, so a new early return has to clear it
    // too.
    m_bDesktopOutputReady = true;
    m_nWallpaperWidth = m_BackBufferDesc.Width;
    m_nWallpaperHeight = m_BackBufferDesc.Height;
    m_pWallpaperTarget = new CManagedTexture(m_nWallpaperWidth, m_nWallpaperHeight);
    if (!m_pWallpaperTarget->GetTexture())
    {
        m_bDesktopOutputReady = false;
        LogPrintf(&g_Log, "Failed to create render target texture: %s\n", DXGetErrorString9A(0));
        return E_FAIL;
    }
    // GetRenderTargetData copies only into a system memory surface with the target's size and
    // format. X8R8G8B8 is also the byte order that PackYuvFrame reads.
    HRESULT hr = m_pd3dDevice->CreateTexture(m_nWallpaperWidth, m_nWallpaperHeight, 1, 0, D3DFMT_X8R8G8B8,
                                             D3DPOOL_SYSTEMMEM, &m_pWallpaperCopy, nullptr);
    if (FAILED(hr))
    {
        m_bDesktopOutputReady = false;
        LogPrintf(&g_Log, "Failed to create wallpaper lockable texture: %s\n", DXGetErrorString9A(hr));
        return hr;
    }
    // Optional: its texture is tested further down, and without it the presenter converts the
    // colours on the CPU.
    m_pWallpaperShaderTarget = new CManagedTexture(m_nWallpaperWidth, m_nWallpaperHeight);

    // The desktop is read before anything of it changes, composition
    // included, so that every way out can put back what the user had. A
    // second set-up keeps what the first one saved.
    if (!m_pRenderToDesktop)
    {
        m_pRenderToDesktop = new RenderToDesktop(std::string(), *m_pDesktopShell);
        m_pRenderToDesktop->SaveDesktopState();
    }
    m_pRenderToDesktop->SuspendComposition();

    std::unique_ptr<DesktopRenderer> pPresenter;
    // A factory, when set, takes the place of the overlay presenter. It may return null, which
    // counts as failure.
    if (m_CreatePresenter)
    {
        pPresenter = m_CreatePresenter(m_nWallpaperWidth, m_nWallpaperHeight);
        hr = pPresenter && pPresenter->IsInitialized() ? S_OK : E_FAIL;
    }
    else
    {
        auto pOverlay = std::make_unique<OverlayRenderer>();
        hr = pOverlay->Init(static_cast<int>(m_nWallpaperWidth), static_cast<int>(m_nWallpaperHeight));
        pPresenter = std::move(pOverlay);
    }
    if (FAILED(hr))
    {
        m_bDesktopOutputReady = false;
        LogPrintf(&g_Log, "Failed to initialize RenderToDesktop object: %s\n", DXGetErrorString9A(hr));
        // Composition was already suspended above, so it has to be put back before leaving. The
        // saved desktop state is kept for another attempt.
        m_pRenderToDesktop->RestoreComposition();
        return hr;
    }
    // Ownership moves here and pPresenter is empty afterwards, which is why the code below goes
    // through GetPresenter().
    m_pRenderToDesktop->SetPresenter(std::move(pPresenter));
    m_pRenderToDesktop->SetManageBackgroundColour(true);

    if (m_pWallpaperShaderTarget->GetTexture())
    {
        // The presenter is told of the conversion only when the shader exists. The two must agree:
        // otherwise YUV would be converted a second time, or plain RGB would be taken for YUV.
        m_pOverlayShader = CreateOverlayShader(m_pd3dDevice);
        if (m_pOverlayShader)
            m_pRenderToDesktop->GetPresenter()->SetShaderConversion(true);
    }
    return S_OK;
}

// Directs the drawing of the frame into the wallpaper texture and keeps the depth surface that is
// bound.
bool CD3DApplication::SetWallpaperTarget()
{
    IDirect3DSurface9* pDepth = nullptr;
    // Getting the surface adds a reference, which is released below on success and failure alike.
    m_pd3dDevice->GetDepthStencilSurface(&pDepth);
    const HRESULT hr = SetTarget(m_pd3dDevice, m_pWallpaperTarget->GetTexture(), pDepth);
    ReleaseAndClear(pDepth);
    if (FAILED(hr))
    {
        m_bDesktopOutputReady = false;
        LogPrintf(&g_Log, "Failed to set render target: %s\n", DXGetErrorString9A(hr));
        return false;
    }
    return true;
}

// Takes the finished frame from the GPU to the presenter: shader pass if there is one, copy to
// system memory, lock, present, and the frame's target bound again for the next drawing.
HRESULT CD3DApplication::PresentToDesktop()
{
    // Runs every frame, so only the first error is logged; the result is passed through so that
    // callers can return it directly.
    auto fail = [this](HRESULT hr, const char* pszText) {
        if (!m_bWallpaperErrorLogged)
            LogPrintf(&g_Log, "Wallpaper render error: %s\n", pszText);
        m_bWallpaperErrorLogged = true;
        return hr;
    };
    // A lost device fails here, before any surface is touched.
    HRESULT hr = m_pd3dDevice->TestCooperativeLevel();
    if (FAILED(hr))
        return fail(hr, "failed to test cooperative level.");
    if (!m_pRenderToDesktop || !m_pRenderToDesktop->IsInitialized())
        return fail(E_FAIL, "render to desktop is not initialized.");
    IDirect3DSurface9* pCopy = nullptr;
    if (FAILED(hr = m_pWallpaperCopy->GetSurfaceLevel(0, &pCopy)))
        return fail(hr, "failed to lock wallpaper lockable texture.");

    IDirect3DSurface9* pDepth = nullptr;
    const bool bShaderPass = m_pOverlayShader && m_pWallpaperShaderTarget->GetTexture();
    if (bShaderPass)
    {
        IDirect3DSurface9* pShaderSurface = nullptr;
        if (FAILED(hr = GetTargetSurface(m_pWallpaperShaderTarget->GetTexture(), &pShaderSurface)))
        {
            ReleaseAndClear(pCopy);
            return fail(hr, "filed to get overlay render target surface.");
        }
        // This reference is held until the end of the function, where the depth surface is bound
        // again together with the frame's target.
        if (FAILED(hr = m_pd3dDevice->GetDepthStencilSurface(&pDepth)))
        {
            ReleaseAndClear(pCopy);
            ReleaseAndClear(pShaderSurface);
            return fail(hr, "failed to get depth stencil surface.");
        }
        hr = SetSurfaces(m_pd3dDevice, pShaderSurface, pDepth);
        ReleaseAndClear(pShaderSurface);
        if (FAILED(hr))
        {
            ReleaseAndClear(pCopy);
            ReleaseAndClear(pDepth);
            return fail(hr, "failed to set render target or set depth stencil surface");
        }
        CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
        // The pass changes device states, and PopStates must follow even when BeginScene fails.
        pStates->PushStates();
        if (SUCCEEDED(m_pd3dDevice->BeginScene()))
        {
            pStates->SetPixelShader(m_pOverlayShader);
            // Draws the frame as a texture over the whole shader target. Two textures are needed
            // because one cannot be read and drawn to in the same pass.
            DXUtil::DrwaRect(m_pd3dDevice, static_cast<int>(m_nWallpaperWidth), static_cast<int>(m_nWallpaperHeight),
                             m_pWallpaperTarget->GetTexture());
            pStates->SetPixelShader(nullptr);
            m_pd3dDevice->EndScene();
        }
        pStates->PopStates();
    }

    // Reads whichever target is bound: the shader's output after the pass, else the frame itself.
    // It therefore has to run before the target is restored.
    IDirect3DSurface9* pTarget = nullptr;
    // From here on errors are logged without returning, so that the surfaces are still released
    // and the target still restored.
    if (FAILED(hr = m_pd3dDevice->GetRenderTarget(0, &pTarget)))
        fail(hr, "failed to get render target.");
    else if (FAILED(hr = m_pd3dDevice->GetRenderTargetData(pTarget, pCopy)))
        fail(hr, "failed to get render target data.");
    ReleaseAndClear(pTarget);

    D3DLOCKED_RECT locked = {};
    if (SUCCEEDED(hr) && FAILED(hr = pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        fail(hr, "failed to lock rect.");
    if (SUCCEEDED(hr))
    {
        if (m_pRenderToDesktop->GetPresenter() && m_pRenderToDesktop->IsInitialized())
            m_pRenderToDesktop->GetPresenter()->Present(static_cast<const BYTE*>(locked.pBits), locked.Pitch);
        // The pixels are valid only up to this point, so the presenter must be done with them when
        // Present returns.
        pCopy->UnlockRect();

        // The desktop turns to the key colour only once the overlay holds a
        // picture.
        if (m_bFirstDesktopFrame)
            m_bFirstDesktopFrame = false;
        else if (!m_bColorKeyApplied)
        {
            // The first frame to get this far only clears m_bFirstDesktopFrame, so the key is
            // applied with the second one, and only once.
            m_pRenderToDesktop->ApplyColorKey();
            m_bColorKeyApplied = true;
        }
    }
    ReleaseAndClear(pCopy);

    if (bShaderPass)
    {
        IDirect3DSurface9* pFrameSurface = nullptr;
        // A result of its own, so that a successful restore does not hide an earlier read-back
        // error in hr.
        HRESULT hrBack = GetTargetSurface(m_pWallpaperTarget->GetTexture(), &pFrameSurface);
        if (FAILED(hrBack))
        {
            ReleaseAndClear(pDepth);
            return fail(hrBack, "failed to get wallpaper render texture surface.");
        }
        // Without this the next frame would be drawn into the shader's target and not into the
        // texture the shader reads.
        hrBack = SetSurfaces(m_pd3dDevice, pFrameSurface, pDepth);
        ReleaseAndClear(pFrameSurface);
        ReleaseAndClear(pDepth);
        if (FAILED(hrBack))
            return fail(hrBack, "failed to restore render target or depth stencil surface");
    }
    return hr;
}

// Releases the device objects only. m_pRenderToDesktop stays, and with it the saved desktop state
// that a second set-up relies on. Every pointer ends up null, so calling it twice does no harm.
void CD3DApplication::ReleaseDesktopOutput()
{
    ReleaseAndClear(m_pOverlayShader);
    ReleaseAndClear(m_pWallpaperCopy);
    delete m_pWallpaperShaderTarget;
    m_pWallpaperShaderTarget = nullptr;
    delete m_pWallpaperTarget;
    m_pWallpaperTarget = nullptr;
}
