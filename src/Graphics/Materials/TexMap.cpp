/*
 * Picks the current frame of a map and builds its texture matrix, using one clock for the frames
 * and a second one for the transform. Map::Update writes the matrix from the elapsed time; the
 * environment and projection variants run it first and then put their own camera-based matrix in
 * its place. Changes that the device must see raise m_bChanged, which HasChanged reports and
 * clears. Frame textures are borrowed pointers, while an environment map holds a counted reference
 * on its cube.
 */
#include "Engine/TexMap.h"

#include "Engine/Random.h"
#include "Engine/VectorMath.h"

#include <cmath>

CMapCamera* g_pEnvironmentMapCamera = nullptr;
CMapCamera* g_pProjectionMapCamera = nullptr;
CMapCamera* g_pTextureProjector = nullptr;
CMapCamera* g_pActiveMapCamera = nullptr;

using VectorMath::Identity;

// Scales the rates and leaves centre and scale as they are: a factor of 2 doubles the turning and
// scrolling speed without changing the size of the pattern.
MapAnimation ScaleMapAnimation(const MapAnimation& animation, float factor)
{
    MapAnimation scaled = animation;
    scaled.m_fRotationSpeed *= factor;
    scaled.m_fScrollU *= factor;
    scaled.m_fScrollV *= factor;
    return scaled;
}

// Each constructed instance draws its own offsets, so two of them will hardly ever start alike.
MapNoiseAnimation::MapNoiseAnimation()
{
    for (float& offset : m_Offsets)
        offset = RandomFloat(0.0f, 1000.0f);
    for (float& offset : m_Offsets2)
        offset = RandomFloat(0.0f, 1000.0f);
}

Map::Map()
    : m_FrameClock(1.0f, 0.0, GetGlobalTimer()), m_TransformClock(1.0f, 0.0, GetGlobalTimer()),
      m_TextureMatrix(Identity())
{
}

// Both clocks are rebuilt from the source's speed and current time, so the copy starts at the same
// point and then runs by itself. The frame pointers are copied without taking references. A new
// member of Map has to be added here and in the assignment operator, as both list the members by
// hand.
Map::Map(const Map& other)
    : CControlMap(other), m_Name(other.m_Name), m_TexCoordChannel(other.m_TexCoordChannel), m_Frames(other.m_Frames),
      m_FrameClock(static_cast<float>(other.m_FrameClock.GetSpeed()), other.m_FrameClock.GetTime(),
                   GetGlobalTimer()),
      m_fFrameRate(other.m_fFrameRate), m_AddressModeBits(other.m_AddressModeBits), m_AddressU(other.m_AddressU),
      m_AddressV(other.m_AddressV),
      m_TransformClock(static_cast<float>(other.m_TransformClock.GetSpeed()), other.m_TransformClock.GetTime(),
                       GetGlobalTimer()),
      m_bTransformAnimated(other.m_bTransformAnimated), m_bNoiseSet(other.m_bNoiseSet),
      m_Animation(other.m_Animation), m_Noise(other.m_Noise), m_State(other.m_State),
      m_fOffsetU(other.m_fOffsetU), m_fOffsetV(other.m_fOffsetV), m_fScaleU(other.m_fScaleU),
      m_fScaleV(other.m_fScaleV), m_TextureMatrix(other.m_TextureMatrix),
      m_bCreatedTextures(other.m_bCreatedTextures), m_bChanged(other.m_bChanged),
      m_fFrameOffset(other.m_fFrameOffset), m_nFixedFrame(other.m_nFixedFrame)
{
}

Map& Map::operator=(const Map& other)
{
    if (this == &other)
        return *this;
    m_Name = other.m_Name;
    m_TexCoordChannel = other.m_TexCoordChannel;
    m_Frames = other.m_Frames;
    m_FrameClock.CopyStateFrom(other.m_FrameClock);
    m_fFrameRate = other.m_fFrameRate;
    m_AddressModeBits = other.m_AddressModeBits;
    m_AddressU = other.m_AddressU;
    m_AddressV = other.m_AddressV;
    m_TransformClock.CopyStateFrom(other.m_TransformClock);
    m_bTransformAnimated = other.m_bTransformAnimated;
    m_bNoiseSet = other.m_bNoiseSet;
    m_Animation = other.m_Animation;
    m_Noise = other.m_Noise;
    m_State = other.m_State;
    m_fOffsetU = other.m_fOffsetU;
    m_fOffsetV = other.m_fOffsetV;
    m_fScaleU = other.m_fScaleU;
    m_fScaleV = other.m_fScaleV;
    m_TextureMatrix = other.m_TextureMatrix;
    m_bCreatedTextures = other.m_bCreatedTextures;
    m_bChanged = other.m_bChanged;
    m_fFrameOffset = other.m_fFrameOffset;
    m_nFixedFrame = other.m_nFixedFrame;
    return *this;
}

// No frame is released here, because neither Load nor AddTexture leaves this map owning a
// reference.
Map::~Map() = default;

void Map::Update(IDirect3DDevice9* /*pDevice*/, int /*nStage*/)
{
    // Without frames or a started transform animation the matrix keeps its last value, so the
    // offset and scale setters don't show until both exist.
    if (m_Frames.empty() || !m_bTransformAnimated)
        return;
    const float t = static_cast<float>(m_TransformClock.GetTime());
    // Centre and scale are taken over as they are, but the three rate fields of m_State then
    // receive amounts reached so far: a rotation speed of 0.5 at t = 4 is stored as an angle of 2
    // radians.
    m_State = m_Animation;
    const float angle = t * m_Animation.m_fRotationSpeed;
    const float shiftU = t * m_Animation.m_fScrollU;
    const float shiftV = t * m_Animation.m_fScrollV;
    m_State.m_fRotationSpeed = angle;
    m_State.m_fScrollU = shiftU;
    m_State.m_fScrollV = shiftV;

    const D3DXVECTOR3 scaling(m_fScaleU * m_Animation.m_fScaleU, m_fScaleV * m_Animation.m_fScaleV, 0.0f);
    const D3DXVECTOR3 centre(m_Animation.m_fCentreU, m_Animation.m_fCentreV, 0.0f);
    // A quaternion about z holds the sine and cosine of half the angle: a quarter turn gives z = w
    // = 0.7071.
    const double halfAngle = static_cast<double>(angle) * 0.5;
    const D3DXQUATERNION rotation(0.0f, 0.0f, static_cast<float>(std::sin(halfAngle)),
                                  static_cast<float>(std::cos(halfAngle)));
    const D3DXVECTOR3 translation(m_fOffsetU + shiftU, m_fOffsetV + shiftV, 0.0f);
    // The scaling works about the origin because no scaling centre is passed, the rotation about
    // centre, and the translation comes last. The z scale of 0 leaves the third row empty, so the
    // copy below overwrites nothing of use.
    D3DXMatrixTransformation(&m_TextureMatrix, nullptr, nullptr, &scaling, &centre, &rotation, &translation);
    // Two-component coordinates take their translation from the third row.
    m_TextureMatrix._31 = m_TextureMatrix._41;
    m_TextureMatrix._32 = m_TextureMatrix._42;
    m_bChanged = true;
}

int Map::GetFrameIndex()
{
    // A fixed frame wins over the clock and isn't checked against the number of frames here;
    // GetTexture does that and returns null when it is out of range.
    if (m_nFixedFrame >= 0)
        return m_nFixedFrame;
    if (m_fFrameRate <= 0.0f || m_Frames.empty())
        return 0;
    // Floored, so that the frames keep their order through negative clock
    // times (a delay) instead of jumping where the time passes 0.
    const double frame = std::floor(static_cast<double>(m_fFrameRate) * m_FrameClock.GetTime() + m_fFrameOffset);
    // An infinite or NaN value has no defined conversion to int, so it falls back to frame 0.
    if (!std::isfinite(frame))
        return 0;
    const double count = static_cast<double>(m_Frames.size());
    double index = std::fmod(frame, count);
    // fmod keeps the sign of its first argument: with 4 frames, frame -1 gives -1 and becomes 3.
    if (index < 0.0)
        index += count;
    return static_cast<int>(index);
}

IDirect3DBaseTexture9* Map::GetTexture()
{
    const int nIndex = GetFrameIndex();
    // This also covers an empty map, for which GetFrameIndex may return 0.
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= m_Frames.size())
        return nullptr;
    return m_Frames[nIndex];
}

// Restarts the sequence at frame 0; ChangeFrameRate instead goes on from the frame reached.
void Map::SetFrameRate(float framesPerSecond)
{
    m_FrameClock.SetTime(0.0f);
    m_fFrameOffset = 0.0f;
    m_fFrameRate = framesPerSecond;
}

void Map::ChangeFrameRate(float framesPerSecond)
{
    // The progress made at the old rate moves into the offset before the clock and the rate are
    // replaced. After 0.5 seconds at 10 frames per second the offset grows by 5, so the new rate
    // carries on from frame 5 without a jump.
    m_fFrameOffset += m_fFrameRate * static_cast<float>(m_FrameClock.GetTime());
    m_FrameClock.SetTime(0.0f);
    m_fFrameRate = framesPerSecond;
}

// Call this after SetFrameRate, which sets the clock back to 0 and would wipe out the delay. With
// 4 frames at 10 per second, a delay of 0.2 starts at frame -2, which wraps to 2, and frame 0
// comes up when the clock reaches 0.
void Map::SetFrameDelay(float seconds)
{
    m_FrameClock.SetTime(-seconds);
}

// The matrix is identity until the next Update. Offset and scale set through their own setters
// stay in force for the new animation.
void Map::SetTransformAnimation(const MapAnimation& animation, float startTime)
{
    m_TransformClock.SetTime(startTime);
    m_bTransformAnimated = true;
    m_Animation = animation;
    m_State = MapAnimation();
    m_TextureMatrix = Identity();
    m_bChanged = true;
}

void Map::SetTransformParams(const MapNoiseAnimation& noise)
{
    m_Noise = noise;
    m_bNoiseSet = true;
}

// No change flag is raised here, since the next Update that builds the matrix takes the values in
// and raises it.
void Map::SetTransformOffset(float u, float v)
{
    m_fOffsetU = u;
    m_fOffsetV = v;
}

void Map::SetTransformScale(float u, float v)
{
    m_fScaleU = u;
    m_fScaleV = v;
}

// Takes no reference, so the caller must keep the texture alive for as long as this map uses it.
void Map::AddTexture(IDirect3DTexture9* pTexture)
{
    m_Frames.push_back(pTexture);
    m_bChanged = true;
}

void Map::ClearTextures()
{
    m_Frames.clear();
    m_bChanged = true;
}

// The pointer leads into m_Frames and becomes invalid once textures are added or cleared.
IDirect3DTexture9** Map::GetTextureArray()
{
    return m_Frames.empty() ? nullptr : m_Frames.data();
}

void Map::ResetTexCoordIndex()
{
    m_TexCoordChannel = 0;
    m_bChanged = true;
}

int Map::GetTextureTransformFlags()
{
    return !m_Frames.empty() && m_bTransformAnimated ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE;
}

void Map::SetAddressModes(D3DTEXTUREADDRESS u, D3DTEXTUREADDRESS v)
{
    m_AddressU = u;
    m_AddressV = v;
    m_bChanged = true;
}

// Reading clears the flag, so a single change is reported to one caller. With a running or fixed
// frame the answer is always true and the flag is left untouched.
bool Map::HasChanged()
{
    if ((m_fFrameRate > 0.0f || m_nFixedFrame >= 0) && !m_Frames.empty())
        return true;
    const bool bChanged = m_bChanged;
    m_bChanged = false;
    return bChanged;
}

EnvironmentMap::EnvironmentMap(const EnvironmentMap& other) : Map(other), m_pCubeTexture(other.m_pCubeTexture)
{
    if (m_pCubeTexture)
        m_pCubeTexture->AddRef();
}

EnvironmentMap& EnvironmentMap::operator=(const EnvironmentMap& other)
{
    if (this == &other)
        return *this;
    Map::operator=(other);
    // The new cube gains its reference before the old one loses its own; if both maps share one
    // cube, the count can't fall to zero in between.
    if (other.m_pCubeTexture)
        other.m_pCubeTexture->AddRef();
    if (m_pCubeTexture)
        m_pCubeTexture->Release();
    m_pCubeTexture = other.m_pCubeTexture;
    m_bCubeComplete = false;
    return *this;
}

EnvironmentMap::~EnvironmentMap()
{
    if (m_pCubeTexture)
        m_pCubeTexture->Release();
}

// Also marks the cube complete, even for null, after which CreateTexture ignores single face
// images.
void EnvironmentMap::SetCubeTexture(IDirect3DCubeTexture9* pCube)
{
    if (pCube)
        pCube->AddRef();
    if (m_pCubeTexture)
        m_pCubeTexture->Release();
    m_pCubeTexture = pCube;
    m_bCubeComplete = true;
}

void EnvironmentMap::Update(IDirect3DDevice9* pDevice, int nStage)
{
    Map::Update(pDevice, nStage);
    if (!m_pCubeTexture)
    {
        // Sphere map: camera-space normals from -1..1 onto 0..1, v downwards.
        m_TextureMatrix = D3DXMATRIX(0.5f, 0, 0, 0, 0, -0.5f, 0, 0, 0, 0, 1, 0, 0.5f, 0.5f, 0, 1);
        m_bChanged = true;
        return;
    }
    if (!g_pEnvironmentMapCamera)
        return;
    // The cube stands in z-up world space: its coordinates are the camera's
    // reflection vectors turned back into the world without the camera's
    // place, then carried into the cube's y-up frame.
    static const D3DXMATRIX s_CubeFrame = [] {
        // The product swaps y and z and keeps x: world up (0, 0, 1) becomes (0, 1, 0), and (0, 1,
        // 0) becomes (0, 0, 1).
        D3DXMATRIX rotation, flip;
        D3DXMatrixRotationX(&rotation, -D3DX_PI / 2);
        D3DXMatrixScaling(&flip, 1.0f, 1.0f, -1.0f);
        return rotation * flip;
    }();
    D3DXMATRIX inverseView;
    D3DXMatrixInverse(&inverseView, nullptr, &g_pEnvironmentMapCamera->GetViewMatrix());
    inverseView._41 = inverseView._42 = inverseView._43 = 0.0f;
    m_TextureMatrix = inverseView * s_CubeFrame;
    m_bChanged = true;
}

int EnvironmentMap::GetTexCoordIndex()
{
    return m_pCubeTexture ? D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR : D3DTSS_TCI_CAMERASPACENORMAL;
}

// Must agree with GetTexCoordIndex: the reflection vector for a cube needs three coordinates, the
// normal for a sphere map two.
int EnvironmentMap::GetTextureTransformFlags()
{
    return m_pCubeTexture ? D3DTTFF_COUNT3 : D3DTTFF_COUNT2;
}

// Without a cube the first frame is used whatever the frame clock says.
IDirect3DBaseTexture9* EnvironmentMap::GetTexture()
{
    if (m_pCubeTexture)
        return m_pCubeTexture;
    return m_Frames.empty() ? nullptr : m_Frames.front();
}

// Both values are half extents and divisors in Update, so they must not be zero. With a width of
// 2, projector-space x from -2 to 2 covers u from 0 to 1.
void ProjectionMap::SetProjectorSize(float width, float height)
{
    m_fProjectorWidth = width;
    m_fProjectorHeight = height;
}

void ProjectionMap::Update(IDirect3DDevice9* pDevice, int nStage)
{
    Map::Update(pDevice, nStage);
    if (!g_pProjectionMapCamera || !g_pTextureProjector)
        return;
    // Both views are brought up to date before their matrices are read below.
    g_pProjectionMapCamera->UpdateView();
    g_pTextureProjector->UpdateView();
    const D3DXMATRIX toTexture(0.5f / m_fProjectorWidth, 0, 0, 0, 0, -0.5f / m_fProjectorHeight, 0, 0, 0, 0, 1, 0,
                               m_TextureMatrix._31 + 0.5f, m_TextureMatrix._32 + 0.5f, 0, 1);
    D3DXMATRIX inverseView;
    D3DXMatrixInverse(&inverseView, nullptr, &g_pProjectionMapCamera->GetViewMatrix());
    // Read from left to right: camera space to world, world to projector space, projector space to
    // texture coordinates. There is no perspective divide, so the image is projected in parallel.
    m_TextureMatrix = inverseView * g_pTextureProjector->GetViewMatrix() * toTexture;
    m_bChanged = true;
}
