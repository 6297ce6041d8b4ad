// The helpers of DXUtil that draw or create on the device. They link with
// Direct3D and the device layer, so they build into the framework library.
#include "Engine/DXUtil.h"

#include "Engine/BufferManager.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Storage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace DXUtil
{
namespace
{
struct RectVertex
{
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
const DWORD kRectFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TargetVertex
{
    float x, y, z, rhw;
    float u, v;
};
const DWORD kTargetFvf = D3DFVF_XYZRHW | D3DFVF_TEX1;

DWORD FloatBits(float f)
{
    return __builtin_bit_cast(DWORD, f);
}
} // namespace

void DrawTexturedRect(IDirect3DDevice9* pDevice, const RECT& rect, IDirect3DBaseTexture9* pTexture, int alpha,
                      D3DBLEND sourceBlend, D3DBLEND destinationBlend, bool bAlphaBlending, D3DCOLOR vertexColour)
{
    if (!pDevice)
        return;
    const float l = rect.left - 0.5f, r = rect.right - 0.5f, t = rect.top - 0.5f, b = rect.bottom - 0.5f;
    const RectVertex vertices[6] = {
        {l, t, 0, 1, vertexColour, 0, 0}, {r, t, 0, 1, vertexColour, 1, 0}, {r, b, 0, 1, vertexColour, 1, 1},
        {l, t, 0, 1, vertexColour, 0, 0}, {r, b, 0, 1, vertexColour, 1, 1}, {l, b, 0, 1, vertexColour, 0, 1},
    };
    const DWORD alphaBits = static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24;

    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->PushStates();
    pCache->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    pCache->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ZENABLE, FALSE);
    pCache->SetRenderState(D3DRS_DEPTHBIAS, 0);
    pCache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, bAlphaBlending);
    pCache->SetRenderState(D3DRS_SRCBLEND, sourceBlend);
    pCache->SetRenderState(D3DRS_DESTBLEND, destinationBlend);
    pCache->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
    if (sourceBlend == D3DBLEND_DESTCOLOR && destinationBlend == D3DBLEND_SRCCOLOR)
    {
        // Multiply overlay: the texture fades towards mid-grey as its alpha
        // falls, and the blend doubles its product with the screen, so grey
        // leaves the screen almost as it was.
        pCache->SetRenderState(D3DRS_TEXTUREFACTOR, alphaBits | 0x7F7F7F);
        pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        pCache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        pCache->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_CURRENT);
        pCache->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDCURRENTALPHA);
        pCache->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pCache->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    else
    {
        pCache->SetRenderState(D3DRS_TEXTUREFACTOR, alphaBits);
        pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
        pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        pCache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        pCache->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pCache->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    pCache->SetTexture(0, pTexture);
    pCache->SetFVF(kRectFvf);
    pCache->SetVertexShader(nullptr);
    pCache->SetPixelShader(nullptr);
    pCache->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 2, vertices, sizeof(RectVertex));
    pCache->PopStates();
}

void DrawTexturedRectAlpha(IDirect3DDevice9* pDevice, const RECT& rect, IDirect3DBaseTexture9* pTexture, int alpha,
                           bool bAlphaBlending, D3DCOLOR vertexColour)
{
    DrawTexturedRect(pDevice, rect, pTexture, alpha, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, bAlphaBlending,
                     vertexColour);
}

void DrwaRect(IDirect3DDevice9* pDevice, int width, int height, IDirect3DBaseTexture9* pTexture)
{
    if (!pDevice)
        return;
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();

    // Two small ranges kept for the process; the pools restore them after a
    // device loss.
    static std::shared_ptr<CManagedVertexBuffer> s_pVertices;
    static std::shared_ptr<CManagedIndexBuffer> s_pIndices;
    if (!s_pVertices)
    {
        s_pVertices = CVertexBufferManager::GetInstance()->CreateBuffer(
            4 * sizeof(TargetVertex), kTargetFvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true,
            "DXUtil::DrwaRect");
        s_pIndices = CIndexBufferManager::GetInstance()->CreateBuffer(6 * sizeof(WORD), D3DFMT_INDEX16,
                                                                      D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true,
                                                                      "DXUtil::DrwaRect");
        static const WORD kIndices[6] = {0, 1, 2, 1, 3, 2};
        if (BYTE* pData = s_pIndices->GetData(true))
            std::memcpy(pData, kIndices, sizeof(kIndices));
    }

    if (TargetVertex* v = reinterpret_cast<TargetVertex*>(s_pVertices->GetData(true)))
    {
        const float w = width - 0.5f, h = height - 0.5f;
        v[0] = {-0.5f, -0.5f, 0, 1, 0, 0};
        v[1] = {w, -0.5f, 0, 1, 1, 0};
        v[2] = {-0.5f, h, 0, 1, 0, 1};
        v[3] = {w, h, 0, 1, 1, 1};
    }

    pCache->SetStreamSource(0, s_pVertices->GetBuffer(), s_pVertices->GetOffset(), sizeof(TargetVertex));
    pCache->SetIndices(s_pIndices->GetBuffer());
    pCache->SetFVF(kTargetFvf);
    pCache->SetVertexShader(nullptr);
    pCache->SetTexture(0, pTexture);
    pCache->SetTexture(1, nullptr);
    pCache->SetTexture(2, nullptr);

    pCache->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pCache->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pCache->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    for (DWORD stage = 1; stage <= 2; ++stage)
    {
        pCache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pCache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    pCache->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pCache->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pCache->SetRenderState(D3DRS_ZENABLE, FALSE);
    pCache->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pCache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pCache->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    pCache->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);

    pCache->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, s_pIndices->GetStartIndex(), 2);
}

void ApplyGammaRamp(IDirect3DDevice9* pDevice, RampFunction ramp, double parameter)
{
    // The ramp is kept as the device gave it: its entries are already 16-bit
    // values.
    static D3DGAMMARAMP s_Saved;
    static bool s_bFirst = true;
    if (s_bFirst)
    {
        pDevice->GetGammaRamp(0, &s_Saved);
        s_bFirst = false;
    }
    D3DGAMMARAMP applied = s_Saved;
    for (WORD* pChannel : {applied.red, applied.green, applied.blue})
        for (int i = 2; i < 256; ++i)
            pChannel[i] = ramp(pChannel[i], parameter);
    pDevice->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &applied);
}

WORD ScaleRamp(WORD value, double scale)
{
    // Clamped rather than wrapped: a factor above 1 must not fold bright
    // entries back to dark ones.
    const double scaled = value * scale;
    return static_cast<WORD>(std::clamp(scaled, 0.0, 65535.0));
}

WORD GammaRamp(WORD value, double gamma)
{
    if (gamma <= 0.0)
        return value;
    return static_cast<WORD>(65535.0 * std::pow(value / 65535.0, 1.0 / gamma));
}

D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& point)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    D3DVIEWPORT9 viewport = {};
    if (IDirect3DDevice9* pDevice = pCache->GetDevice())
        pDevice->GetViewport(&viewport);
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, static_cast<const D3DXMATRIX*>(pCache->GetTransform(D3DTS_VIEW)),
                       static_cast<const D3DXMATRIX*>(pCache->GetTransform(D3DTS_PROJECTION)));
    D3DXVECTOR4 p;
    D3DXVec3Transform(&p, &point, &m);
    return D3DXVECTOR3((p.x / p.w * 0.5f + 0.5f) * viewport.Width, (0.5f - p.y / p.w * 0.5f) * viewport.Height,
                       p.z);
}

bool GetRenderTargetDesc(IDirect3DDevice9* pDevice, D3DSURFACE_DESC* pDescription)
{
    IDirect3DSurface9* pTarget = nullptr;
    if (FAILED(pDevice->GetRenderTarget(0, &pTarget)) || !pTarget)
        return false;
    pTarget->GetDesc(pDescription);
    pTarget->Release();
    return true;
}

namespace
{
// Linear fog runs from start to end; the exponential modes use the density.
void ApplyFogRange(const FogParameters& fog)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    if (fog.m_Mode == D3DFOG_LINEAR)
    {
        pCache->SetRenderState(D3DRS_FOGSTART, FloatBits(fog.m_fStart));
        pCache->SetRenderState(D3DRS_FOGEND, FloatBits(fog.m_fEnd));
    }
    else
    {
        pCache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(fog.m_fDensity));
    }
}
} // namespace

void FogParameters::ApplyTableFog() const
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->SetRenderState(D3DRS_FOGENABLE, TRUE);
    pCache->SetRenderState(D3DRS_FOGCOLOR, m_Color);
    pCache->SetRenderState(D3DRS_FOGTABLEMODE, m_Mode);
    ApplyFogRange(*this);
}

void FogParameters::ApplyVertexFog() const
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    pCache->SetRenderState(D3DRS_FOGENABLE, m_Mode != D3DFOG_NONE);
    pCache->SetRenderState(D3DRS_FOGCOLOR, m_Color);
    pCache->SetRenderState(D3DRS_FOGVERTEXMODE, m_Mode);
    ApplyFogRange(*this);
    if (m_bRangeFog)
        pCache->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
}

namespace
{
// Reads a whole file of the storage chain, hands its bytes to create and
// gives the file back.
template <class T, class Create> T* CreateFromStorage(const char* pszName, Create create)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    Storage::CMainStorage* pStorage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* pFile = pStorage->OpenFile(pszName);
    if (!pFile)
        return nullptr;
    std::vector<BYTE> bytes(pFile->GetSize());
    T* pTexture = nullptr;
    if (!bytes.empty() && pFile->Read(bytes.data(), static_cast<unsigned>(bytes.size())))
        create(pCache, bytes.data(), static_cast<UINT>(bytes.size()), &pTexture);
    pStorage->CloseFile(pFile);
    return pTexture;
}
} // namespace

IDirect3DTexture9* CreateTextureFromStorage(const char* pszName)
{
    return CreateFromStorage<IDirect3DTexture9>(
        pszName, [](CDeviceStateManager* pCache, const BYTE* pData, UINT size, IDirect3DTexture9** ppOut) {
            if (FAILED(pCache->CreateTextureFromFileInMemory(pData, size, ppOut)))
                *ppOut = nullptr;
        });
}

IDirect3DTexture9* CreateTextureFromStorageEx(const char* pszName, UINT width, UINT height, UINT mipLevels,
                                              D3DFORMAT format, D3DXIMAGE_INFO* pImageInfo)
{
    return CreateFromStorage<IDirect3DTexture9>(
        pszName, [&](CDeviceStateManager* pCache, const BYTE* pData, UINT size, IDirect3DTexture9** ppOut) {
            if (FAILED(pCache->CreateTextureFromFileInMemoryEx(pData, size, width, height, mipLevels, 0, format,
                                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                               pImageInfo, nullptr, ppOut)))
                *ppOut = nullptr;
        });
}

IDirect3DCubeTexture9* CreateCubeTextureFromStorage(const char* pszName)
{
    return CreateFromStorage<IDirect3DCubeTexture9>(
        pszName, [](CDeviceStateManager* pCache, const BYTE* pData, UINT size, IDirect3DCubeTexture9** ppOut) {
            if (FAILED(pCache->CreateCubeTextureFromFileInMemory(pData, size, ppOut)))
                *ppOut = nullptr;
        });
}
} // namespace DXUtil
