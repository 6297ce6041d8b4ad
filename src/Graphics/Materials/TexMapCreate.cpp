// Texture creation by kind of map, the D3DX call with its accounting and
// half-size retry, the dropping of top levels of compressed images, and the
// registry of environment cube maps.
#include "Engine/TexMap.h"

#include "Engine/DdsImage.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/ResourceManager.h"
#include "Engine/TextureLoading.h"

#include <dxerr9.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <unordered_map>

namespace
{
// Writes the lowest byte first, as DDS headers need, whatever the alignment of p: 1024 becomes the
// bytes 0, 4, 0, 0.
void Write32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// Text from the last '.' on, as it stands; empty without a '.'.
std::string Extension(const std::string& name)
{
    // A dot in a folder name counts as well: "a.b/c" gives ".b/c".
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool EndsWithDdsAnyCase(const std::string& name)
{
    if (name.size() < 4)
        return false;
    std::string last = name.substr(name.size() - 4);
    std::transform(last.begin(), last.end(), last.begin(), [](unsigned char c) { return std::tolower(c); });
    return last == ".dds";
}

// Case matters here: ".PNG" doesn't match, and DiffuseMap then asks for an opaque format.
bool IsPngOrTga(const std::string& ext)
{
    return ext == ".png" || ext == ".tga";
}

// Lets callers pass a null device and get the state manager's one.
IDirect3DDevice9* DeviceOr(IDirect3DDevice9* pDevice)
{
    return pDevice ? pDevice : CDeviceStateManager::GetInstance()->GetDevice();
}

// The registry holds one reference on each cube.
std::unordered_map<std::string, IDirect3DCubeTexture9*>& EnvironmentCubeMaps()
{
    // Built on first use. Destroying the container doesn't release the cubes, so
    // ClearEnvironmentCubeMaps has to be called for that.
    static std::unordered_map<std::string, IDirect3DCubeTexture9*> s_Cubes;
    return s_Cubes;
}

// A texture for an alpha map: DDS files in their own format; images whose
// format carries no alpha take it from their brightness.
IDirect3DTexture9* CreateAlphaTexture(const TextureImageData& image, const TextureLoadInfo& info, unsigned mipLevels,
                                      D3DFORMAT format, bool bThreshold)
{
    // D3DFMT_UNKNOWN makes D3DX take the format from the file, so compressed data stays
    // compressed.
    if (EndsWithDdsAnyCase(info.m_Name))
        format = D3DFMT_UNKNOWN;
    IDirect3DTexture9* pTexture = CreateTextureFromMemory(image, info, mipLevels, format);
    const std::string ext = Extension(info.m_Name);
    if (!IsPngOrTga(ext) && ext != ".dds")
        MakeAlphaFromLuminance(pTexture, bThreshold);
    return pTexture;
}

HRESULT CreateManagedTexture(const TextureImageData& image, unsigned width, unsigned height, unsigned mipLevels,
                             D3DFORMAT format, IDirect3DTexture9** ppTexture)
{
    *ppTexture = nullptr;
    // A width or height of 0, as produced for records without a size, leaves that dimension to the
    // image itself. Textures in the managed pool survive a device reset without being loaded
    // again.
    return CDeviceStateManager::GetInstance()->CreateTextureFromFileInMemoryEx(
        image.m_pData, image.m_nSize, width, height, mipLevels, 0, format, D3DPOOL_MANAGED, g_TextureFilter,
        D3DX_DEFAULT, 0, nullptr, nullptr, ppTexture);
}
} // namespace

// Returns the image unchanged whenever it can't be shortened. Otherwise the result points into
// *pStorage, which must then stay alive and unmodified for as long as the result is used.
TextureImageData SkipDdsMipLevels(const TextureImageData& image, int levels, std::vector<unsigned char>* pStorage)
{
    const unsigned char* pBytes = static_cast<const unsigned char*>(image.m_pData);
    const size_t length = image.m_nSize;
    DdsImageHeader header;
    if (levels <= 0 || !pStorage || !ReadDdsImageHeader(pBytes, length, &header))
        return image;
    // The skip below counts the levels of one plain 2D image in a DXT1 to
    // DXT5 format whose mip count is meant: anything else (cube maps, volume
    // textures, other formats, a count without its flag) goes to the loader
    // as it is.
    if (header.blockFormat == D3DFMT_UNKNOWN || !header.bMipCountMeant || header.bCubeOrVolume)
        return image;
    uint32_t width = header.width, height = header.height, count = header.mipCount;
    // The sides are checked before any level size is computed from them.
    if (width == 0 || height == 0 || width > kMaxDdsSide || height > kMaxDdsSide)
        return image;

    const uint64_t dataBytes = header.dataBytes;
    uint64_t skip = 0;
    // Stops early so that the last level is kept, however many are to go. For a 1024x1024 DXT1
    // image with 11 levels and levels = 2, this skips 524288 + 131072 = 655360 bytes and leaves
    // 256x256 with 9 levels.
    for (int i = 0; i < levels && count > 1; ++i)
    {
        skip += DdsBlockLevelBytes(width, height, header.blockFormat);
        width = std::max<uint32_t>(width / 2, 1);
        height = std::max<uint32_t>(height / 2, 1);
        --count;
    }
    // Something of the image must remain after what is dropped.
    if (skip == 0 || skip >= dataBytes)
        return image;

    const size_t newLength = length - static_cast<size_t>(skip);
    // The header is copied whole and just height, width and mip count are rewritten; its other
    // fields keep the values of the full image.
    pStorage->assign(pBytes, pBytes + kDdsHeaderBytes);
    Write32(pStorage->data() + kDdsHeightOffset, height);
    Write32(pStorage->data() + kDdsWidthOffset, width);
    Write32(pStorage->data() + kDdsMipCountOffset, count);
    pStorage->insert(pStorage->end(), pBytes + kDdsHeaderBytes + skip, pBytes + length);
    TextureImageData shortened;
    // Taken after the insert above, which may move the buffer.
    shortened.m_pData = pStorage->data();
    shortened.m_nSize = static_cast<unsigned>(newLength);
    return shortened;
}

// The caller owns the one reference on the returned texture and has to release it. Null means that
// every attempt failed, and the reasons are then in the log.
IDirect3DTexture9* CreateTextureFromMemory(const TextureImageData& image, const TextureLoadInfo& info,
                                           unsigned mipLevels, D3DFORMAT format)
{
    // Declared out here because data may point into it, and the second attempt below still reads
    // from it.
    std::vector<unsigned char> shortened;
    const TextureImageData data =
        info.m_nSkipMipLevels > 0 ? SkipDdsMipLevels(image, info.m_nSkipMipLevels, &shortened) : image;

    IDirect3DTexture9* pTexture = nullptr;
    HRESULT hr = CreateManagedTexture(data, info.m_nWidth, info.m_nHeight, mipLevels, format, &pTexture);
    if (SUCCEEDED(hr) && pTexture)
    {
        CResourceManager::GetInstance()->AddTexture(info.m_Name, pTexture);
        return pTexture;
    }
    LogPrintf(&g_Log, "Error loading texture %s: %s\n", info.m_Name.c_str(), DXGetErrorString9A(hr));
    // The retry is for images with at least one side of 2048 or more. A request for 4096x1024 is
    // tried again as 2048x512, while one for 1024x1024 ends here.
    if (info.m_nWidth < 2048 && info.m_nHeight < 2048)
        return nullptr;

    hr = CreateManagedTexture(data, info.m_nWidth >> 1, info.m_nHeight >> 1, mipLevels, format, &pTexture);
    if (SUCCEEDED(hr) && pTexture)
    {
        LogPrintf(&g_Log, "Trying to load half sized texture: %s\n", "SUCCEEDED");
        CResourceManager::GetInstance()->AddTexture(info.m_Name, pTexture);
        return pTexture;
    }
    LogPrintf(&g_Log, "Trying to load half sized texture: %s\n", "FAILED");
    LogPrintf(&g_Log, "Error: %s\n", DXGetErrorString9A(hr));
    return nullptr;
}

// PNG and TGA files can carry transparency and get a format with alpha, ".dds" files keep their
// own format, and everything else is loaded as opaque.
IDirect3DTexture9* DiffuseMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                             TextureLoadInfo& info)
{
    const std::string ext = Extension(info.m_Name);
    D3DFORMAT format = D3DFMT_UNKNOWN;
    if (IsPngOrTga(ext))
        format = ChooseAlphaTextureFormat(DeviceOr(pDevice));
    else if (ext != ".dds")
        format = ChooseOpaqueTextureFormat(DeviceOr(pDevice));
    return CreateTextureFromMemory(image, info, g_DiffuseMapMipLevels, format);
}

IDirect3DTexture9* ProjectionMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                                TextureLoadInfo& info)
{
    return DiffuseMap::CreateTexture(pDevice, image, info);
}

IDirect3DTexture9* DiffuseAlphaMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                                  TextureLoadInfo& info)
{
    // Load stores the address mode bits before it creates textures, so bit 0 already belongs to
    // the current record; it decides whether the alpha made from brightness uses the threshold.
    return CreateAlphaTexture(image, info, g_DiffuseAlphaMapMipLevels,
                              ChooseDiffuseAlphaTextureFormat(DeviceOr(pDevice)), (m_AddressModeBits & 1) != 0);
}

IDirect3DTexture9* AlphaMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                           TextureLoadInfo& info)
{
    return CreateAlphaTexture(image, info, g_AlphaMapMipLevels, ChooseAlphaTextureFormat(DeviceOr(pDevice)), false);
}

IDirect3DTexture9* LightMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                           TextureLoadInfo& info)
{
    const D3DFORMAT format =
        Extension(info.m_Name) == ".dds" ? D3DFMT_UNKNOWN : ChooseLightTextureFormat(DeviceOr(pDevice));
    return CreateTextureFromMemory(image, info, g_LightMapMipLevels, format);
}

// Load calls this once for each image of the record, in order. The return value is just the plain
// texture for the frame list; the cube is kept in m_pCubeTexture, so null doesn't by itself mean
// failure.
IDirect3DTexture9* EnvironmentMap::CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                                 TextureLoadInfo& info)
{
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    std::string ext = Extension(info.m_Name);
    // Drops the dot, so that the comparison below is with "DDS" in any case of the file name.
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });

    if (ext == "DDS")
    {
        // One file holds the whole cube.
        IDirect3DCubeTexture9* pCube = nullptr;
        const HRESULT hr = pCache->CreateCubeTextureFromFileInMemory(image.m_pData, image.m_nSize, &pCube);
        if (FAILED(hr) || !pCube)
        {
            LogPrintf(&g_Log, "Error loading environment map %s: %s\n", info.m_Name.c_str(), DXGetErrorString9A(hr));
            return nullptr;
        }
        CResourceManager::GetInstance()->AddTexture(info.m_Name, pCube);
        SetCubeTexture(pCube);
        // SetCubeTexture has taken the map's own reference, so the one from creation can go.
        // Releasing it earlier would destroy the cube; the registry then adds a reference of its
        // own.
        pCube->Release();
        RegisterEnvironmentCubeMap(m_Name, pCube);
        return nullptr;
    }

    // Set by the sixth face, by a failed cube creation or by a cube set from elsewhere; further
    // images are then ignored.
    if (m_bCubeComplete)
        return nullptr;
    // With more than six images the first is a plain texture of its own and
    // the next six are the faces; otherwise the first is both.
    const bool bSeparateFirst = info.m_nFrameCount > 6;
    // With 7 images, index 0 gives face -1 and indices 1 to 6 give faces 0 to 5. With 6 images,
    // index 0 is both the plain texture and face 0.
    const int face = bSeparateFirst ? info.m_nFrameIndex - 1 : info.m_nFrameIndex;
    const D3DFORMAT format = ChooseOpaqueTextureFormat(DeviceOr(pDevice));

    IDirect3DTexture9* pPlain = nullptr;
    if (info.m_nFrameIndex == 0)
    {
        const HRESULT hr = CreateManagedTexture(image, info.m_nWidth, info.m_nHeight, 1, format, &pPlain);
        if (FAILED(hr) || !pPlain)
        {
            LogFailedCheck("TexMap", __LINE__);
            LogPrintf(&g_Log, "Error creating EnvironmentMap %s: %s\n", info.m_Name.c_str(), DXGetErrorString9A(hr));
            // A failure here doesn't stop the cube: when the first image is also a face, it still
            // goes on to be loaded as one.
            pPlain = nullptr;
        }
        if (bSeparateFirst)
            return pPlain;
    }
    // Images past the sixth face are dropped: with 8 images, index 7 would be face 6.
    if (face < 0 || face > 5)
        return pPlain;

    // The first face to arrive creates the cube, with its edge taken from the width and a single
    // level. The faces that follow are loaded into the same cube.
    if (!m_pCubeTexture)
    {
        IDirect3DCubeTexture9* pCube = nullptr;
        const HRESULT hr = pCache->CreateCubeTexture(info.m_nWidth, 1, 0, format, D3DPOOL_MANAGED, &pCube);
        if (FAILED(hr) || !pCube)
        {
            LogPrintf(&g_Log, "Warning: Can't create cube environment map!\n");
            // Keeps the remaining faces from trying the same creation again.
            m_bCubeComplete = true;
            // The plain texture of the first image still goes to the cache.
            return pPlain;
        }
        CResourceManager::GetInstance()->AddTexture(m_Name, pCube);
        // Takes over the reference from creation, so no AddRef is needed.
        m_pCubeTexture = pCube;
    }

    IDirect3DSurface9* pSurface = nullptr;
    // The number is used directly as the Direct3D face, so the images must come in the order +X,
    // -X, +Y, -Y, +Z, -Z.
    HRESULT hr = m_pCubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &pSurface);
    if (SUCCEEDED(hr))
    {
        hr = D3DXLoadSurfaceFromFileInMemory(pSurface, nullptr, nullptr, image.m_pData, image.m_nSize, nullptr,
                                             D3DX_DEFAULT, 0, nullptr);
        // GetCubeMapSurface hands out a reference of its own, which has to be given back whether
        // or not the image loaded.
        pSurface->Release();
    }
    if (FAILED(hr))
    {
        LogFailedCheck("TexMap", __LINE__);
        LogPrintf(&g_Log, "Error: %s\n", DXGetErrorString9A(hr));
    }
    // Images arrive in index order, so face 5 is the last. From here on other maps with the same
    // name can take the cube from the registry; a record with fewer faces doesn't reach this
    // point.
    if (face == 5)
    {
        m_bCubeComplete = true;
        RegisterEnvironmentCubeMap(m_Name, m_pCubeTexture);
    }
    return pPlain;
}

// The pointer is borrowed from the registry: a caller that keeps it must add a reference, as
// SetCubeTexture does.
IDirect3DCubeTexture9* FindEnvironmentCubeMap(const std::string& name)
{
    auto& cubes = EnvironmentCubeMaps();
    auto it = cubes.find(name);
    return it == cubes.end() ? nullptr : it->second;
}

void RegisterEnvironmentCubeMap(const std::string& name, IDirect3DCubeTexture9* pCube)
{
    // AddRef comes before the Release of the old entry, so registering the same cube again under
    // its name can't destroy it. A null cube leaves an entry that FindEnvironmentCubeMap reports
    // like a missing one.
    if (pCube)
        pCube->AddRef();
    IDirect3DCubeTexture9*& entry = EnvironmentCubeMaps()[name];
    if (entry)
        entry->Release();
    entry = pCube;
}

// Maps that still use a cube hold their own reference, so it outlives this call for them.
void ClearEnvironmentCubeMaps()
{
    auto& cubes = EnvironmentCubeMaps();
    for (auto& entry : cubes)
        if (entry.second)
            entry.second->Release();
    cubes.clear();
}
