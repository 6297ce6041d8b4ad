/*
 * Computes how many bytes Direct3D 9 textures and surfaces take, and holds the one global resource
 * manager that adds texture sizes up. A size starts from a level description: block-compressed
 * formats have their own formulas, other formats go through a bytes-per-pixel table, and the
 * levels of a texture are summed. The manager is created on first request, can be replaced by
 * another, and is deleted when static objects are destroyed.
 */
#include "Engine/ResourceManager.h"

#include "Engine/Log.h"

#include <d3dx9.h>

namespace
{
CResourceManager* s_pInstance = nullptr;

// Ties the manager to static destruction: whichever one is installed at that point is deleted, so
// a manager passed to SetInstance must come from new and must not be deleted by its supplier.
struct InstanceOwner
{
    ~InstanceOwner()
    {
        delete s_pInstance;
        s_pInstance = nullptr;
    }
} s_InstanceOwner;

// Bytes of one level by the counting rule (32-bit unsigned arithmetic).
unsigned LevelBytes(UINT width, UINT height, D3DFORMAT format)
{
    switch (format)
    {
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        return width * height;
    case D3DFMT_DXT1:
        // Each 4x4 block takes 8 bytes: 256 x 256 gives 65536 / 16 * 8 = 32768.
        return (width * height / 16) * 8;
    default:
        return width * height * static_cast<unsigned>(GetBytesPerPixel(format));
    }
}
} // namespace

int GetBytesPerPixel(D3DFORMAT format)
{
    switch (static_cast<DWORD>(format))
    {
    case D3DFMT_A32B32G32R32F:
        return 16;
    case D3DFMT_A16B16G16R16:
    case D3DFMT_A16B16G16R16F:
    case D3DFMT_G32R32F:
    case D3DFMT_Q16W16V16U16:
        return 8;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_G16R16:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_A2W10V10U10:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_D32_LOCKABLE:
    case D3DFMT_G16R16F:
    case D3DFMT_R32F:
    case D3DFMT_INDEX32:
        return 4;
    case D3DFMT_R8G8B8:
        return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8P8:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_CxV8U8:
    case D3DFMT_L16:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_R16F:
    case D3DFMT_INDEX16:
    // The packed formats from here to G8R8_G8B8 store two pixels in four bytes, hence 2 per pixel.
    case D3DFMT_UYVY:
    case D3DFMT_YUY2:
    case D3DFMT_R8G8_B8G8:
    case D3DFMT_G8R8_G8B8:
        return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
    case D3DFMT_S8_LOCKABLE:
        return 1;
    default:
        // Zero marks a format outside the table, which makes LevelBytes count nothing for it. The
        // DXT formats also end here, so LevelBytes handles them before asking.
        return 0;
    }
}

namespace
{
// Bytes of all levels of one face of a plain or cube texture.
template <class TTexture> unsigned AllLevelBytes(TTexture* pTexture)
{
    unsigned total = 0;
    const DWORD levels = pTexture->GetLevelCount();
    for (DWORD i = 0; i < levels; ++i)
    {
        D3DSURFACE_DESC desc;
        if (SUCCEEDED(pTexture->GetLevelDesc(i, &desc)))
            total += LevelBytes(desc.Width, desc.Height, desc.Format);
    }
    return total;
}
} // namespace

int GetTextureMemorySize(IDirect3DTexture9* pTexture)
{
    return pTexture ? static_cast<int>(AllLevelBytes(pTexture)) : 0;
}

int GetCubeTextureMemorySize(IDirect3DCubeTexture9* pTexture)
{
    // AllLevelBytes covers a single face, and a cube has six of equal size.
    return pTexture ? static_cast<int>(AllLevelBytes(pTexture) * 6) : 0;
}

int GetSurfaceMemorySize(IDirect3DSurface9* pSurface)
{
    D3DSURFACE_DESC desc;
    if (!pSurface || FAILED(pSurface->GetDesc(&desc)))
        return 0;
    return static_cast<int>(LevelBytes(desc.Width, desc.Height, desc.Format));
}

UINT GetFVFVertexSize(DWORD fvf)
{
    return D3DXGetFVFVertexSize(fvf);
}

UINT GetIndexSize(D3DFORMAT format)
{
    return format == D3DFMT_INDEX16 ? 2 : 4;
}

CResourceManager* CResourceManager::GetInstance()
{
    if (!s_pInstance)
        s_pInstance = new CResourceManager;
    return s_pInstance;
}

void CResourceManager::SetInstance(CResourceManager* pInstance)
{
    // Without this test, reinstalling the current manager would delete it while it stays
    // installed.
    if (pInstance == s_pInstance)
        return;
    CResourceManager* pOld = s_pInstance;
    // The pointer is switched before the delete, so code reached from the old manager's destructor
    // already sees the new one.
    s_pInstance = pInstance;
    delete pOld;
}

CResourceManager* CResourceManager::PeekInstance()
{
    return s_pInstance;
}

// Adds to a running total, so a texture passed twice counts twice. Other kinds, such as volume
// textures, are logged and add nothing.
void CResourceManager::AddTexture(const std::string& /*name*/, IDirect3DBaseTexture9* pTexture)
{
    if (!pTexture)
        return;
    const D3DRESOURCETYPE type = pTexture->GetType();
    if (type == D3DRTYPE_TEXTURE)
        m_nTextureBytes += GetTextureMemorySize(static_cast<IDirect3DTexture9*>(pTexture));
    else if (type == D3DRTYPE_CUBETEXTURE)
        m_nTextureBytes += GetCubeTextureMemorySize(static_cast<IDirect3DCubeTexture9*>(pTexture));
    else
        LogPrintf(&g_Log, "CResourceManager: unknown texture type: %u\n", static_cast<unsigned>(type));
}
