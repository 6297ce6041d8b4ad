/*
 * Saves what the screen shows as a JPEG, at a path the caller gives or under the first free number
 * in the pictures folder. Screenshot reads the front buffer and falls back to a copy of the back
 * buffer, either the caller's CFrameCopy or one taken on the spot, when every pixel comes back
 * black. It reports failure by throwing, while CFrameCopy::Take returns false. The surfaces belong
 * to objects whose destructors release them, so a throw halfway needs no extra cleanup.
 */
#include "Engine/Screenshot.h"

#include "Engine/Log.h"

#include <d3dx9.h>
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <stdexcept>

namespace
{
const char* const kPrefix = "Function \"Screenshot\": ";
const int kLastNumber = 999;

bool FileExists(const std::string& path)
{
    // The search matches folders as well as files, so a folder of that name also counts as taken.
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(path.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    return true;
}

// Setting the pointer to null makes a second release do nothing; CFrameCopy relies on this, as
// Take, Release and the destructor may follow one another.
template <class T> void SafeRelease(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// Releases what the capture holds however it ends.
struct CaptureResources
{
    IDirect3D9* pD3D = nullptr;
    IDirect3DSurface9* pSurface = nullptr;
    ~CaptureResources()
    {
        SafeRelease(pSurface);
        SafeRelease(pD3D);
    }
};

// Whether every pixel of an A8R8G8B8 surface is black (its alpha aside).
bool IsAllBlack(IDirect3DSurface9* pSurface)
{
    // A surface that cannot be described or locked counts as not black, so Screenshot keeps the
    // front buffer's picture.
    D3DSURFACE_DESC desc = {};
    D3DLOCKED_RECT locked = {};
    if (FAILED(pSurface->GetDesc(&desc)) || FAILED(pSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY)))
        return false;
    bool bBlack = true;
    for (UINT y = 0; y < desc.Height && bBlack; ++y)
    {
        // Pitch is the distance between rows in bytes and may be larger than Width * 4, so the row
        // start is computed on a byte pointer.
        const DWORD* pRow = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) + y * locked.Pitch);
        for (UINT x = 0; x < desc.Width && bBlack; ++x)
            bBlack = (pRow[x] & 0x00FFFFFF) == 0;
    }
    pSurface->UnlockRect();
    return bBlack;
}
} // namespace

CFrameCopy::~CFrameCopy()
{
    Release();
}

void CFrameCopy::Release()
{
    SafeRelease(m_pSurface);
}

// The old copy goes first: after a failure the object holds no picture, never the previous one.
bool CFrameCopy::Take(UINT nHead, bool bMultiHead, IDirect3DDevice9* pDevice)
{
    Release();
    if (!pDevice)
        return false;
    IDirect3DSurface9* pBack = nullptr;
    IDirect3DSurface9* pResolved = nullptr;
    D3DSURFACE_DESC desc = {};
    // With several heads each one has its own swap chain, numbered by head; otherwise the device's
    // chain 0 is read.
    HRESULT hr = pDevice->GetBackBuffer(bMultiHead ? nHead : 0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack);
    if (SUCCEEDED(hr))
        hr = pBack->GetDesc(&desc);
    // A multisampled back buffer is resolved into a plain target first: only
    // those can be read back.
    IDirect3DSurface9* pSource = pBack;
    if (SUCCEEDED(hr) && desc.MultiSampleType != D3DMULTISAMPLE_NONE)
    {
        hr = pDevice->CreateRenderTarget(desc.Width, desc.Height, desc.Format, D3DMULTISAMPLE_NONE, 0, FALSE,
                                         &pResolved, nullptr);
        if (SUCCEEDED(hr))
            hr = pDevice->StretchRect(pBack, nullptr, pResolved, nullptr, D3DTEXF_NONE);
        // If the target could not be created this is null, but hr has failed by then and the read
        // below is skipped.
        pSource = pResolved;
    }
    // GetRenderTargetData needs a system memory surface of the same size and format as its source,
    // hence the values from desc.
    if (SUCCEEDED(hr))
        hr = pDevice->CreateOffscreenPlainSurface(desc.Width, desc.Height, desc.Format, D3DPOOL_SYSTEMMEM,
                                                  &m_pSurface, nullptr);
    if (SUCCEEDED(hr))
        hr = pDevice->GetRenderTargetData(pSource, m_pSurface);
    SafeRelease(pResolved);
    SafeRelease(pBack);
    // The surface may exist although the read into it failed; dropping it makes a true result mean
    // a filled picture.
    if (FAILED(hr))
        Release();
    return m_pSurface != nullptr;
}

// The folder must end with a backslash. "C:\Pics\" and "Game" give "C:\Pics\Game Screenshot
// 01.jpg", or 02 if that exists. The count starts at 1 on each call, so a gap left by a deleted
// picture is filled first. An empty result means that no number is free.
std::string GetScreenshotFileNameIn(const std::string& folder, const char* pszAppName)
{
    // Built by concatenation: a '%' in the folder or the name stays as it is.
    const std::string base = folder + (pszAppName ? pszAppName : "") + " Screenshot ";
    for (int nNumber = 1; nNumber <= kLastNumber; ++nNumber)
    {
        char szNumber[8];
        std::snprintf(szNumber, sizeof(szNumber), "%02d", nNumber);
        const std::string path = base + szNumber + ".jpg";
        if (!FileExists(path))
            return path;
    }
    return std::string();
}

std::string GetScreenshotFileName(const char* pszAppName)
{
    char szFolder[MAX_PATH] = {};
    // Without a pictures folder the root of drive C takes its place. Both results end with the
    // backslash that GetScreenshotFileNameIn needs.
    std::string folder = SHGetSpecialFolderPathA(nullptr, szFolder, CSIDL_MYPICTURES, FALSE)
                             ? std::string(szFolder) + "\\"
                             : std::string("C:\\");
    return GetScreenshotFileNameIn(folder, pszAppName);
}

void ThrowScreenshotWriteError(const char* pszPath)
{
    throw std::runtime_error(std::string(kPrefix) + "Could not write all data to file \"" + pszPath + "\".");
}

void Screenshot(UINT nHead, bool bMultiHead, IDirect3DDevice9* pDevice, const char* pszAppName, const char* pszPath,
                const CFrameCopy* pFrame)
{
    if (!pDevice)
        throw std::invalid_argument(std::string(kPrefix) + "LPDIRECT3DDEVICE9 lpDevice is NULL.");
    // A given path is used as it stands, with no search for a free number.
    const std::string path = pszPath ? std::string(pszPath) : GetScreenshotFileName(pszAppName);
    if (path.empty())
    {
        // Every number is taken: an earlier picture is never overwritten.
        LogPrintf(&g_Log, "Screenshot not saved: all numbers up to %d are taken.\n", kLastNumber);
        throw std::runtime_error(std::string(kPrefix) + "No free screenshot number is left.");
    }

    // nHead picks the adapter whose mode sets the size whether or not bMultiHead is set;
    // bMultiHead decides if it is the swap chain's number too.
    CaptureResources capture;
    D3DDISPLAYMODE mode = {};
    // Without the mode there is no size for the surface.
    if (FAILED(pDevice->GetDirect3D(&capture.pD3D)) || FAILED(capture.pD3D->GetAdapterDisplayMode(nHead, &mode)) ||
        FAILED(pDevice->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &capture.pSurface, nullptr)))
        throw std::runtime_error(std::string(kPrefix) + "IDirect3DDevice8::CreateOffscreenPlainSurface failed.");
    if (FAILED(pDevice->GetFrontBufferData(bMultiHead ? nHead : 0, capture.pSurface)))
        throw std::runtime_error(std::string(kPrefix) + "IDirect3DDevice8::GetFrontBuffer failed.");
    IDirect3DSurface9* pPicture = capture.pSurface;
    // Declared outside the branch because pPicture may point to its surface until the file is
    // written.
    CFrameCopy backBuffer;
    if (IsAllBlack(capture.pSurface))
    {
        // Under Wine the front buffer reads black whatever is shown.
        if (!pFrame || !pFrame->GetSurface())
        {
            backBuffer.Take(nHead, bMultiHead, pDevice);
            pFrame = &backBuffer;
        }
        // With no copy to be had, the black front buffer itself is saved. A screen that really is
        // black passes through here too.
        if (pFrame->GetSurface())
            pPicture = pFrame->GetSurface();
    }
    if (FAILED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_JPG, pPicture, nullptr, nullptr)))
        throw std::runtime_error(std::string(kPrefix) + "The file \"" + path + "\" could not be created.");
}
