// Free helpers around Direct3D 9 and Win32: textured screen rectangles, the
// gamma ramp, textures from the storage chain, projection to the screen, a
// pausable application clock, typed registry values, string conversion and a
// trace line for the debugger.
//
// The drawing helpers set render, texture-stage and sampler states, bind and
// draw through the state cache, on its device: the device given is that one
// (a null one draws nothing). DrawTexturedRect restores what it changed;
// DrwaRect leaves its states set for the caller to restore.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>
#include <windows.h>

#include <cstdint>

class Camera;

namespace DXUtil
{
// Drawing.
void DrawTexturedRect(IDirect3DDevice9* pDevice, const RECT& rect, IDirect3DBaseTexture9* pTexture, int alpha,
                      D3DBLEND sourceBlend, D3DBLEND destinationBlend, bool bAlphaBlending, D3DCOLOR vertexColour);
void DrawTexturedRectAlpha(IDirect3DDevice9* pDevice, const RECT& rect, IDirect3DBaseTexture9* pTexture, int alpha,
                           bool bAlphaBlending, D3DCOLOR vertexColour);
// The texture over the area from (0, 0) to (width, height), texel-exact.
void DrwaRect(IDirect3DDevice9* pDevice, int width, int height, IDirect3DBaseTexture9* pTexture);

typedef WORD (*RampFunction)(WORD value, double parameter);
// Applies ramp to the ramp the device had on the first call, so repeated
// calls never accumulate.
void ApplyGammaRamp(IDirect3DDevice9* pDevice, RampFunction ramp, double parameter);
WORD ScaleRamp(WORD value, double scale);
WORD GammaRamp(WORD value, double gamma);

// Screen position of a world point under the cached view and projection; z is
// not divided by w, and the viewport's origin is not added.
D3DXVECTOR3 ProjectToScreen(const D3DXVECTOR3& point);

// A colour component of 0..1 as a byte: 255 from 1 up, 0 from 0 down,
// rounded in between.
inline BYTE ColourByte(float v)
{
    if (v >= 1.0f)
        return 255;
    if (v <= 0.0f)
        return 0;
    return static_cast<BYTE>(static_cast<int>(v * 255.0f + 0.5f));
}
// Whether any corner of the axis-aligned cube lies in the camera's frustum.
bool IsCubeInFrustum(Camera* pCamera, const D3DXVECTOR3& centre, float halfSize);
bool GetRenderTargetDesc(IDirect3DDevice9* pDevice, D3DSURFACE_DESC* pDescription);

struct FogParameters
{
    D3DCOLOR m_Color = 0;
    D3DFOGMODE m_Mode = D3DFOG_NONE;
    bool m_bRangeFog = false;
    float m_fDensity = 1.0f;
    float m_fStart = 0.0f;
    float m_fEnd = 1.0f;

    void ApplyTableFog() const;
    void ApplyVertexFog() const;
};

// Textures from the storage chain, on the state cache's device; null when the
// file is missing or the image cannot be read. The caller owns the texture.
IDirect3DTexture9* CreateTextureFromStorage(const char* pszName);
IDirect3DTexture9* CreateTextureFromStorageEx(const char* pszName, UINT width, UINT height, UINT mipLevels,
                                              D3DFORMAT format, D3DXIMAGE_INFO* pImageInfo);
IDirect3DCubeTexture9* CreateCubeTextureFromStorage(const char* pszName);

// The application clock.
enum AppTimerCommand
{
    AppTimerStart = 1,
    AppTimerStop = 2,
    AppTimerGetTime = 5,
};
// Seconds since the clock started, less the stopped spans; 0 for start and
// stop; -1 for any other command.
float AppTimer(int command);
uint64_t ReadTimeStamp();

// Typed registry values under an open key. A read that finds no value of the
// right type and size stores the default and returns E_FAIL; strings always
// come back terminated within size.
HRESULT ReadRegString(HKEY key, const char* pszName, char* pszValue, DWORD size, const char* pszDefault);
HRESULT WriteRegString(HKEY key, const char* pszName, const char* pszValue);
HRESULT ReadRegInt(HKEY key, const char* pszName, DWORD* pValue, DWORD defaultValue);
HRESULT WriteRegInt(HKEY key, const char* pszName, DWORD value);
HRESULT ReadRegBool(HKEY key, const char* pszName, BOOL* pValue, BOOL defaultValue);
HRESULT WriteRegBool(HKEY key, const char* pszName, BOOL value);
HRESULT ReadRegGuid(HKEY key, const char* pszName, GUID* pValue, const GUID& defaultValue);
HRESULT WriteRegGuid(HKEY key, const char* pszName, GUID value);

// String conversion into a destination of destinationChars characters (at
// least 1; -1 means the source's length plus one). The result is always
// terminated; nothing happens when either pointer is null.
void AnsiToWide(wchar_t* pszDestination, const char* pszSource, int destinationChars);
void WideToAnsi(char* pszDestination, const wchar_t* pszSource, int destinationChars);
void CopyAnsi(char* pszDestination, const char* pszSource, int destinationChars);

// "file(line): message" to the debugger, with "(hr=...)" for a failure;
// returns result.
HRESULT TraceToDebugger(const char* pszFile, long line, HRESULT result, const char* pszMessage);
} // namespace DXUtil
