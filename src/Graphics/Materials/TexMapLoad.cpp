// Filling maps from the texture-map records of a scene pack.
#include "Engine/TexMap.h"

#include "Engine/FailedCheck.h"
#include "Engine/Log.h"
#include "Engine/ScenePack.h"
#include "Engine/SceneTextureCache.h"
#include "Engine/Storage.h"
#include "Engine/TexturePixels.h"
#include "Engine/TextureLoading.h"

// Borrowed, and used by each Load while it is set: whoever installs a modifier must replace it or
// set null before destroying it.
Map::CTextureSizeModifier* g_pTextureSizeModifier = nullptr;
DWORD g_TextureFilter = D3DX_FILTER_TRIANGLE;
unsigned g_DiffuseMapMipLevels = 1;
unsigned g_AlphaMapMipLevels = 1;
unsigned g_DiffuseAlphaMapMipLevels = 1;
unsigned g_LightMapMipLevels = 1;

namespace
{
// Whole halvings from the record's width to the width to load: the top levels
// a compressed image can drop before D3DX sees it.
int CountSkippedLevels(unsigned recordWidth, unsigned width)
{
    if (width == 0)
        return 0;
    // Integer division and halving round down: 1024 to 256 gives 4 and two levels, 1000 to 300
    // gives 3 and one level. A width equal to or above the record's gives none.
    unsigned quotient = recordWidth / width;
    int levels = 0;
    while (quotient > 1)
    {
        quotient >>= 1;
        ++levels;
    }
    return levels;
}

// Record sizes are signed in the schema; a negative one means none.
unsigned RecordSize(bool bHas, int value)
{
    return bHas && value > 0 ? static_cast<unsigned>(value) : 0u;
}

// Where an image's bytes come from: the pack (in place) or a storage file
// that is given back once the texture exists.
class CImageSource
{
public:
    // The pack is searched first and storage after it. Bytes from the pack aren't copied, so the
    // images map must outlive this object.
    CImageSource(const std::string& name, const TextureImageMap& images)
    {
        auto it = images.find(name);
        if (it != images.end() && it->second)
        {
            const std::string& data = it->second->data();
            m_Image.m_pData = data.data();
            m_Image.m_nSize = static_cast<unsigned>(data.size());
            m_bFound = true;
            return;
        }
        m_pStorage = Storage::CMainStorage::GetInstance();
        m_pFile = m_pStorage->OpenFile(name.c_str());
        if (!m_pFile)
            return;
        m_bFound = true;
        const unsigned size = m_pFile->GetSize();
        // An empty file still counts as found, which lets Load log it apart from a missing one.
        if (size == 0)
            return;
        if (const void* pData = m_pFile->GetBuffer(size))
        {
            m_Image.m_pData = pData;
            m_Image.m_nSize = size;
        }
    }
    // A copy would release the buffer and close the file a second time.
    CImageSource(const CImageSource&) = delete;
    CImageSource& operator=(const CImageSource&) = delete;
    ~CImageSource()
    {
        if (!m_pFile)
            return;
        // The buffer belongs to the open file, so it is given back before the file is closed.
        // Image data from storage must not be used after this.
        m_pFile->ReleaseBuffer();
        m_pStorage->CloseFile(m_pFile);
    }

    bool IsFound() const { return m_bFound; }
    const TextureImageData& GetImage() const { return m_Image; }

private:
    Storage::IStorage* m_pStorage = nullptr;
    Storage::IStorageFile* m_pFile = nullptr;
    TextureImageData m_Image;
    bool m_bFound = false;
};
} // namespace

MapId::Value MapIdFromName(const std::string& typeName)
{
    static const char* const kNames[] = {"Diffuse",      "Diffuse2", "Diffuse3",   "Bump",    "Environment", "Alpha",
                                         "Light",        "DiffuseAlpha", "EnvAlpha", "Projection", "Specular"};
    // The position in kNames is the MapId value, so the list must follow the order of the enum and
    // have a name for each value below Other. The comparison is case sensitive, and an unknown
    // name gives Other.
    for (int i = 0; i < MapId::Other; ++i)
        if (typeName == kNames[i])
            return static_cast<MapId::Value>(i);
    return MapId::Other;
}

void Map::SetTextureSizeModifier(CTextureSizeModifier* pModifier)
{
    g_pTextureSizeModifier = pModifier;
}

// Returns the previous filter so that a caller can put it back after a load.
DWORD Map::SetTextureFilter(DWORD filter)
{
    const DWORD previous = g_TextureFilter;
    g_TextureFilter = filter;
    return previous;
}

void Map::Load(const ScenePack::TextureMap& record, const TextureImageMap& images, CSceneTextureCache* pScene,
               const std::string& prefix)
{
    m_bChanged = true;
    const int frameCount = record.texture_size();
    // Set before any texture is created, since the registry of environment cubes is searched and
    // filled under this name.
    m_Name = frameCount > 0 ? prefix + record.texture(0) : "Unloaded";
    const int kind = GetKind();
    m_AddressModeBits = static_cast<unsigned short>(record.addressmodes() & 0xFFFF);
    // Bits 2 and 3 hold the mode for u, bits 4 and 5 the one for v, each counted from 0 while
    // Direct3D counts from 1. The value 0x24 gives 1 + 1 = 2 (mirror) for u and 2 + 1 = 3 (clamp)
    // for v.
    m_AddressU = static_cast<D3DTEXTUREADDRESS>(((m_AddressModeBits >> 2) & 3) + 1);
    m_AddressV = static_cast<D3DTEXTUREADDRESS>(((m_AddressModeBits >> 4) & 3) + 1);
    m_TexCoordChannel = static_cast<unsigned short>(record.texcoordchannel() & 0xFFFF);
    if (frameCount == 0)
        return;
    if (!pScene)
    {
        LogFailedCheck(__FILE__, __LINE__);
        return;
    }

    const unsigned recordWidth = RecordSize(record.has_width(), record.width());
    const unsigned recordHeight = RecordSize(record.has_height(), record.height());
    for (int i = 0; i < frameCount; ++i)
    {
        const std::string& entry = record.texture(i);
        const std::string cacheName = prefix + entry;
        // Starts again from the record's size for each image, because the modifier changes both
        // values in place.
        unsigned width = recordWidth, height = recordHeight;
        if (g_pTextureSizeModifier)
            g_pTextureSizeModifier->ModifyTextureSize(entry, &width, &height);

        // The kind is part of the key because each kind may convert the same image to a different
        // format. The prefix is too, but the image itself is looked up by its bare name.
        IDirect3DTexture9* pTexture = pScene->FindCachedTexture(cacheName, kind);
        if (pTexture)
        {
            m_bCreatedTextures = false;
        }
        else
        {
            TextureLoadInfo info;
            info.m_nWidth = width;
            info.m_nHeight = height;
            info.m_Name = entry;
            info.m_nFrameCount = frameCount;
            info.m_nFrameIndex = i;
            // Judged by width alone, and by how far the modifier reduced it.
            info.m_nSkipMipLevels = CountSkippedLevels(recordWidth, width);
            CImageSource source(entry, images);
            if (!source.IsFound())
                LogPrintf(&g_Log, "FAILED to find and load texture: %s\n", entry.c_str());
            else if (source.GetImage().m_nSize == 0)
                LogPrintf(&g_Log, "Error: texture %s has no image data\n", entry.c_str());
            else if ((pTexture = CreateTexture(pScene->GetDevice(), source.GetImage(), info)) != nullptr)
            {
                // The cache keeps the texture; the maps borrow it.
                pScene->AddCachedTexture(cacheName, kind, pTexture);
                // The cache has added its reference by now; releasing first would destroy the
                // texture.
                pTexture->Release();
            }
            m_bCreatedTextures = true;
        }
        // A failed image leaves no gap, so m_Frames can be shorter than the record: 5 entries with
        // one failure give 4 frames, and the later ones move down by one.
        if (pTexture)
            m_Frames.push_back(pTexture);
        // Once the whole cube is known under this name, the remaining images needn't be loaded.
        if (i == 0 && TakeRegisteredCube())
            break;
    }
}

void Map::LoadCombined(const ScenePack::TextureMap& record, const TextureImageMap& images,
                       CSceneTextureCache* pScene, const Map* pOther)
{
    if (!pOther)
    {
        Load(record, images, pScene, "");
        return;
    }
    // The other map's name goes in front of the cache key, so a combined texture is kept apart
    // from the same image loaded alone.
    Load(record, images, pScene, pOther->m_Name);
    // Textures found in the cache under the combined name went through the copy when they were
    // created.
    if (m_bCreatedTextures)
        CopyTexturesFrom(pOther);
}

void Map::CopyTexturesFrom(const Map* pSource)
{
    // Frames are paired by index, so unequal counts, for example after a failed image, mean that
    // nothing is copied.
    if (!pSource || pSource->m_Frames.size() != m_Frames.size() || m_Frames.empty())
        return;
    for (size_t i = 0; i < m_Frames.size(); ++i)
    {
        IDirect3DTexture9* pTarget = m_Frames[i];
        IDirect3DTexture9* pColour = pSource->m_Frames[i];
        if (CopyTextureLevels(pTarget, pColour))
            continue;
        // A pair that doesn't fit is logged and the loop goes on with the next one. The message is
        // put together from several calls, and the last one ends the line.
        LogPrintf(&g_Log, "Can't combine two textures: '%s' and '%s'. ", m_Name.c_str(), pSource->m_Name.c_str());
        const DWORD targetLevels = pTarget->GetLevelCount(), sourceLevels = pColour->GetLevelCount();
        if (targetLevels != sourceLevels)
            LogPrintf(&g_Log, "There are have different mipmap levels: %u and %u. ", static_cast<unsigned>(targetLevels),
                      static_cast<unsigned>(sourceLevels));
        D3DSURFACE_DESC target = {}, source = {};
        pTarget->GetLevelDesc(0, &target);
        pColour->GetLevelDesc(0, &source);
        if (target.Width != source.Width || target.Height != source.Height)
            LogPrintf(&g_Log, "There are have different sizes: (%u, %u) and (%u, %u).", target.Width, target.Height,
                      source.Width, source.Height);
        LogPrintf(&g_Log, "\n");
    }
}

bool EnvironmentMap::TakeRegisteredCube()
{
    IDirect3DCubeTexture9* pCube = FindEnvironmentCubeMap(m_Name);
    if (!pCube)
        return false;
    if (pCube != m_pCubeTexture)
        SetCubeTexture(pCube);
    // Needed for a map that already holds this cube, since SetCubeTexture, which sets the flag
    // too, is skipped then.
    m_bCubeComplete = true;
    return true;
}
