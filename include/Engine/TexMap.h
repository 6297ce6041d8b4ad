// Texture maps: one slot of a material's surface (diffuse colour, alpha,
// light map, environment, projection) with its textures, one per animation
// frame, how they are addressed, which frame shows now, and a texture matrix
// that rotates, scrolls and scales the coordinates over time.
//
// A map borrows its frame textures: the scene's texture cache owns them. An
// environment map holds one reference of its own on its cube texture.
//
// Loading fills a map from a pack's texture-map record: each image is taken
// from the scene's texture cache, else from the pack's own images (used in
// place), else through the main storage chain, sized by the record and the
// program's size modifier.
#pragma once

#include "Engine/ControlMap.h"
#include "Engine/MapCamera.h"
#include "Engine/Timer.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <map>
#include <string>
#include <vector>

namespace ScenePack
{
class TextureMap;
class TextureImage;
} // namespace ScenePack

class CSceneTextureCache;

// A pack's images by name; the records stay the pack's.
typedef std::map<std::string, const ScenePack::TextureImage*> TextureImageMap;

// The slot a map fills, named after the type names of the pack's texture-map
// records; Other stands for any other name.
namespace MapId
{
enum Value
{
    Diffuse = 0,
    Diffuse2 = 1,
    Diffuse3 = 2,
    Bump = 3,
    Environment = 4,
    Alpha = 5,
    Light = 6,
    DiffuseAlpha = 7,
    EnvAlpha = 8,
    Projection = 9,
    Specular = 10,
    Other = 11,
};
}

// The slot of a texture-map record's type name (exact); Other for any other.
MapId::Value MapIdFromName(const std::string& typeName);

// A texture-coordinate animation: turning (radians per second about the
// centre), scrolling (units per second) and fixed scales.
struct MapAnimation
{
    float m_fRotationSpeed = 0.0f;
    float m_fCentreU = 0.0f;
    float m_fCentreV = 0.0f;
    float m_fScrollU = 0.0f;
    float m_fScrollV = 0.0f;
    float m_fScaleU = 1.0f;
    float m_fScaleV = 1.0f;
};

// The speeds times the factor; centre and scales as they are.
MapAnimation ScaleMapAnimation(const MapAnimation& animation, float factor);

// Noise settings the hearth keeps with a map; the map only stores them. Each
// offset starts at a random value between 0 and 1000.
struct MapNoiseAnimation
{
    MapNoiseAnimation();

    float m_fAmplitudeX = 0.0f;
    float m_fAmplitudeY = 0.0f;
    float m_fFrequencyX = 0.0f;
    float m_fFrequencyY = 0.0f;
    float m_Offsets[3];
    float m_Offsets2[3];
    int m_nMode = 0;
};

// What the texture loader knows of a frame while it creates its texture.
struct TextureLoadInfo
{
    // After the size modifier; 0 takes the image's own size.
    unsigned m_nWidth = 0;
    unsigned m_nHeight = 0;
    std::string m_Name;
    int m_nFrameCount = 1;
    int m_nFrameIndex = 0;
    int m_nSkipMipLevels = 0;
};

// The bytes of one image file.
struct TextureImageData
{
    const void* m_pData = nullptr;
    unsigned m_nSize = 0;
};

// The control effects read maps through CControlMap.
class Map : public CControlMap
{
public:
    // How the program shrinks textures (by the user's quality setting).
    class CTextureSizeModifier
    {
    public:
        virtual void ModifyTextureSize(const std::string& textureName, unsigned* pWidth, unsigned* pHeight) = 0;

    protected:
        CTextureSizeModifier() = default;
        CTextureSizeModifier(const CTextureSizeModifier&) = default;
        CTextureSizeModifier& operator=(const CTextureSizeModifier&) = default;
        ~CTextureSizeModifier() = default;
    };

    Map();
    Map(const Map& other);
    Map& operator=(const Map& other);
    virtual ~Map();

    // Rebuilds the texture matrix of a coordinate animation; the device and
    // stage are not read.
    virtual void Update(IDirect3DDevice9* pDevice, int nStage);
    // One frame's texture from image bytes, by the kind of map; null when it
    // cannot be made.
    virtual IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                             TextureLoadInfo& info) = 0;
    virtual int GetKind() = 0;
    // The fixed frame, else the frame the clock has reached, wrapping round
    // the frame list (before a delay has run out too).
    virtual int GetFrameIndex();
    // Restarts the frame clock at 0 with the new rate (frames per second).
    virtual void SetFrameRate(float framesPerSecond);
    // Starts the frame clock that many seconds before 0.
    virtual void SetFrameDelay(float seconds);
    virtual void SetTransformAnimation(const MapAnimation& animation, float startTime);
    virtual MapAnimation GetTransformAnimation() { return m_Animation; }
    virtual void SetTransformParams(const MapNoiseAnimation& noise);
    virtual void AddTexture(IDirect3DTexture9* pTexture);
    virtual int GetTexCoordIndex() { return m_TexCoordChannel; }
    virtual int GetTextureTransformFlags();
    virtual IDirect3DBaseTexture9* GetTexture();

    // Changes the rate without a jump in the frame shown.
    void ChangeFrameRate(float framesPerSecond);
    float GetFrameRate() const { return m_fFrameRate; }
    // -1 returns to the clock.
    void SetFixedFrame(int nIndex) { m_nFixedFrame = nIndex; }
    const MapNoiseAnimation& GetTransformParams() const { return m_Noise; }
    bool HasTransformParams() const { return m_bNoiseSet; }
    void SetTransformOffset(float u, float v);
    void SetTransformScale(float u, float v);
    const D3DXMATRIX* GetTransformMatrix() const { return &m_TextureMatrix; }

    void ClearTextures();
    // The first frame of the list; null when there is none.
    IDirect3DTexture9** GetTextureArray();
    size_t GetFrameCount() const { return m_Frames.size(); }
    void ResetTexCoordIndex();
    void SetTexCoordChannel(unsigned short channel) { m_TexCoordChannel = channel; }

    unsigned short GetAddressModes() const { return m_AddressModeBits; }
    void SetAddressModeBits(unsigned short bits) { m_AddressModeBits = bits; }
    D3DTEXTUREADDRESS GetAddressU() const { return m_AddressU; }
    D3DTEXTUREADDRESS GetAddressV() const { return m_AddressV; }
    void SetAddressModes(D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v);

    std::string GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    // True while a frame animation runs on frames; otherwise whether anything
    // the map feeds to an effect changed since the last call.
    bool HasChanged();

    // Name, address modes, coordinate channel and one frame per texture entry
    // of the record that could be found and created; the cache key of a frame
    // is prefix + image name with the map's kind. Without a cache the frames
    // are not loaded (nothing would own their textures).
    void Load(const ScenePack::TextureMap& record, const TextureImageMap& images, CSceneTextureCache* pScene,
              const std::string& prefix);
    // With another map: loads under the other's name as prefix and, when the
    // last frame was created here rather than found in the cache, takes the
    // other's colour into the frames (keeping their alpha).
    void LoadCombined(const ScenePack::TextureMap& record, const TextureImageMap& images, CSceneTextureCache* pScene,
                      const Map* pOther);
    // The colour of each of source's frames into the same frame here, alpha
    // kept; nothing unless both have the same number of frames.
    void CopyTexturesFrom(const Map* pSource);
    // Whether the last loaded frame was created rather than found in the cache.
    bool HasCreatedTextures() const { return m_bCreatedTextures; }

    static void SetTextureSizeModifier(CTextureSizeModifier* pModifier);
    // Returns the filter in force before.
    static DWORD SetTextureFilter(DWORD filter);

protected:
    // After the first entry of a load: an environment map whose name has a
    // cube registered takes it and loads no further entries (true).
    virtual bool TakeRegisteredCube() { return false; }

    std::string m_Name;
    unsigned short m_TexCoordChannel = 0;
    std::vector<IDirect3DTexture9*> m_Frames;
    // Mutable: reading a local clock brings it up to date.
    mutable CLocalTimer m_FrameClock;
    float m_fFrameRate = 0.0f;
    unsigned short m_AddressModeBits = 0;
    D3DTEXTUREADDRESS m_AddressU = D3DTADDRESS_WRAP;
    D3DTEXTUREADDRESS m_AddressV = D3DTADDRESS_WRAP;
    mutable CLocalTimer m_TransformClock;
    bool m_bTransformAnimated = false;
    bool m_bNoiseSet = false;
    MapAnimation m_Animation;
    MapNoiseAnimation m_Noise;
    // The animation as the last update applied it.
    MapAnimation m_State;
    float m_fOffsetU = 0.0f;
    float m_fOffsetV = 0.0f;
    float m_fScaleU = 1.0f;
    float m_fScaleV = 1.0f;
    D3DXMATRIX m_TextureMatrix;
    bool m_bCreatedTextures = false;
    bool m_bChanged = false;
    float m_fFrameOffset = 0.0f;
    int m_nFixedFrame = -1;
};

class DiffuseMap : public Map
{
public:
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return MapId::Diffuse; }
    virtual void SetOpacity(unsigned char opacity) { m_Opacity = opacity; }
    unsigned char GetOpacity() override { return m_Opacity; }

private:
    unsigned char m_Opacity = 255;
};

class DiffuseAlphaMap : public DiffuseMap
{
public:
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return MapId::DiffuseAlpha; }
};

class AlphaMap : public Map
{
public:
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return m_nKind; }

private:
    int m_nKind = MapId::Alpha;
};

class LightMap : public Map
{
public:
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return MapId::Light; }
};

// A cube texture turned by the environment-map camera's view, or without a
// cube a sphere map from the camera-space normal.
class EnvironmentMap : public Map
{
public:
    EnvironmentMap() = default;
    // The copy takes its own reference on the cube and builds no faces.
    EnvironmentMap(const EnvironmentMap& other);
    EnvironmentMap& operator=(const EnvironmentMap& other);
    ~EnvironmentMap() override;

    void Update(IDirect3DDevice9* pDevice, int nStage) override;
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return MapId::Environment; }
    int GetTexCoordIndex() override;
    int GetTextureTransformFlags() override;
    // The cube, else the first frame.
    IDirect3DBaseTexture9* GetTexture() override;

    // Holds a reference on the cube (the previous one is let go) and marks
    // the cube complete.
    void SetCubeTexture(IDirect3DCubeTexture9* pCube);
    IDirect3DCubeTexture9* GetCubeTexture() const override { return m_pCubeTexture; }
    bool IsCubeComplete() const { return m_bCubeComplete; }

protected:
    bool TakeRegisteredCube() override;

    IDirect3DCubeTexture9* m_pCubeTexture = nullptr;
    bool m_bCubeComplete = false;
};

// Projects the texture from the texture projector's view onto what the
// projection-map camera sees.
class ProjectionMap : public DiffuseMap
{
public:
    void Update(IDirect3DDevice9* pDevice, int nStage) override;
    IDirect3DTexture9* CreateTexture(IDirect3DDevice9* pDevice, const TextureImageData& image,
                                     TextureLoadInfo& info) override;
    int GetKind() override { return MapId::Projection; }
    void SetProjectorSize(float width, float height);

private:
    float m_fProjectorWidth = 1024.0f;
    float m_fProjectorHeight = 768.0f;
};

// Process-wide texture settings, set by the shell before scenes load; later
// changes reach only textures created afterwards.
extern Map::CTextureSizeModifier* g_pTextureSizeModifier;
// The D3DX filter of every texture created by the maps.
extern DWORD g_TextureFilter;
// Mip levels created per kind of map (0: the whole chain).
extern unsigned g_DiffuseMapMipLevels;
extern unsigned g_AlphaMapMipLevels;
extern unsigned g_DiffuseAlphaMapMipLevels;
extern unsigned g_LightMapMipLevels;
