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
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(path.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    FindClose(hFind);
    return true;
}

// Releases what the capture holds however it ends.
struct CaptureResources
{
    IDirect3D9* pD3D = nullptr;
    IDirect3DSurface9* pSurface = nullptr;
    ~CaptureResources()
    {
        if (pSurface)
            pSurface->Release();
        if (pD3D)
            pD3D->Release();
    }
};
} // namespace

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
    std::string folder = SHGetSpecialFolderPathA(nullptr, szFolder, CSIDL_MYPICTURES, FALSE)
                             ? std::string(szFolder) + "\\"
                             : std::string("C:\\");
    return GetScreenshotFileNameIn(folder, pszAppName);
}

void ThrowScreenshotWriteError(const char* pszPath)
{
    throw std::runtime_error(std::string(kPrefix) + "Could not write all data to file \"" + pszPath + "\".");
}

void Screenshot(UINT nHead, bool bMultiHead, IDirect3DDevice9* pDevice, const char* pszAppName, const char* pszPath)
{
    if (!pDevice)
        throw std::invalid_argument(std::string(kPrefix) + "LPDIRECT3DDEVICE9 lpDevice is NULL.");
    const std::string path = pszPath ? std::string(pszPath) : GetScreenshotFileName(pszAppName);
    if (path.empty())
    {
        // Every number is taken: an earlier picture is never overwritten.
        LogPrintf(&g_Log, "Screenshot not saved: all numbers up to %d are taken.\n", kLastNumber);
        throw std::runtime_error(std::string(kPrefix) + "No free screenshot number is left.");
    }

    CaptureResources capture;
    D3DDISPLAYMODE mode = {};
    // Without the mode there is no size for the surface.
    if (FAILED(pDevice->GetDirect3D(&capture.pD3D)) || FAILED(capture.pD3D->GetAdapterDisplayMode(nHead, &mode)) ||
        FAILED(pDevice->CreateOffscreenPlainSurface(mode.Width, mode.Height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                                    &capture.pSurface, nullptr)))
        throw std::runtime_error(std::string(kPrefix) + "IDirect3DDevice8::CreateOffscreenPlainSurface failed.");
    if (FAILED(pDevice->GetFrontBufferData(bMultiHead ? nHead : 0, capture.pSurface)))
        throw std::runtime_error(std::string(kPrefix) + "IDirect3DDevice8::GetFrontBuffer failed.");
    if (FAILED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_JPG, capture.pSurface, nullptr, nullptr)))
        throw std::runtime_error(std::string(kPrefix) + "The file \"" + path + "\" could not be created.");
}
