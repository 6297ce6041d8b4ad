// The hearth application as the tests that run it whole in their own process
// start it: in a window of the test's size, without sound, in the style the
// test names, in the testing mode without screenshots.
#pragma once

#include "TorvellaApp.h"

#include "Harness/WineTestEnv.h"

#include <d3dx9.h>

#include <string>
#include <vector>

class CWindowedHearth : public CTorvellaApp
{
public:
    CWindowedHearth(int nStyle, int nWidth, int nHeight) : CTorvellaApp("/TESTINGMODE=0,0,0"), m_nStyle(nStyle)
    {
        m_nWindowWidth = nWidth;
        m_nWindowHeight = nHeight;
    }

    HRESULT InitApplication() override
    {
        CTorvellaApp::InitApplication();
        m_bWindowedMode = true;
        return S_OK;
    }

    int ReadSettings() override
    {
        const int nResult = CTorvellaApp::ReadSettings();
        m_Settings.GetValue("DisableSound") = NodeValue(1);
        m_Settings.GetValue("TorvellaStyle") = NodeValue(m_nStyle);
        return nResult;
    }

    // The frame drawn last, read back from its target before any present (a
    // presented back buffer reads black under Wine), row by row; empty when
    // it cannot be read or is not of the window's size. A name saves it as a
    // PNG in the screens folder, for people to look at.
    std::vector<D3DCOLOR> ReadDrawnFrame(const std::string& pngName = std::string())
    {
        std::vector<D3DCOLOR> pixels;
        IDirect3DSurface9* pTarget = nullptr;
        IDirect3DSurface9* pCopy = nullptr;
        D3DSURFACE_DESC desc = {};
        if (SUCCEEDED(m_pd3dDevice->GetRenderTarget(0, &pTarget)) && SUCCEEDED(pTarget->GetDesc(&desc)) &&
            SUCCEEDED(m_pd3dDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format,
                                                                D3DPOOL_SYSTEMMEM, &pCopy, nullptr)) &&
            SUCCEEDED(m_pd3dDevice->GetRenderTargetData(pTarget, pCopy)))
        {
            D3DLOCKED_RECT locked;
            if (desc.Width == static_cast<UINT>(m_nWindowWidth) && desc.Height == static_cast<UINT>(m_nWindowHeight) &&
                SUCCEEDED(pCopy->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
            {
                for (UINT y = 0; y < desc.Height; ++y)
                {
                    const auto* pRow = reinterpret_cast<const D3DCOLOR*>(static_cast<const BYTE*>(locked.pBits) +
                                                                          static_cast<size_t>(y) * locked.Pitch);
                    pixels.insert(pixels.end(), pRow, pRow + desc.Width);
                }
                pCopy->UnlockRect();
            }
            if (!pngName.empty())
                D3DXSaveSurfaceToFileA((TestEnv::ScreensFolder() + "\\" + pngName).c_str(), D3DXIFF_PNG, pCopy,
                                       nullptr, nullptr);
        }
        if (pCopy)
            pCopy->Release();
        if (pTarget)
            pTarget->Release();
        return pixels;
    }

private:
    int m_nStyle;
};
