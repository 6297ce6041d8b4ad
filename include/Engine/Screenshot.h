// Saving what is on the screen as a JPEG file: the front buffer of the device,
// copied into a system-memory surface and written with D3DX. Where the front
// buffer comes back empty (Wine gives every pixel black) the frame is taken
// from the back buffer instead.
#pragma once

#include <string>

#include <d3d9.h>

// The back buffer of a head (its own swap chain on a multi-head device, else
// swap chain 0) read into system memory. Taken after a frame is drawn and
// before it is presented, it holds that frame whatever presenting does to the
// back buffer.
class CFrameCopy
{
public:
    CFrameCopy() = default;
    ~CFrameCopy();
    CFrameCopy(const CFrameCopy&) = delete;
    CFrameCopy& operator=(const CFrameCopy&) = delete;

    // Replaces what the copy held; false, holding nothing, when the back
    // buffer cannot be read.
    bool Take(UINT nHead, bool bMultiHead, IDirect3DDevice9* pDevice);
    IDirect3DSurface9* GetSurface() const { return m_pSurface; }

private:
    void Release();

    IDirect3DSurface9* m_pSurface = nullptr;
};

// Saves the front buffer of a head (its own swap chain on a multi-head device,
// else swap chain 0) at the adapter's display-mode size. When the front buffer
// comes back black everywhere, the given copy of the frame is saved instead,
// or without one the head's back buffer as it is now. The file goes to the
// given path, or when none is given to the next free numbered name in the
// user's pictures folder. Throws std::invalid_argument without a device and
// std::runtime_error when the picture cannot be taken or written, or when no
// number is left (also logged); every text begins "Function \"Screenshot\": ".
void Screenshot(UINT nHead, bool bMultiHead, IDirect3DDevice9* pDevice, const char* pszAppName, const char* pszPath,
                const CFrameCopy* pFrame = nullptr);

// The first free "<name> Screenshot NN.jpg" (01 to 999) in the user's
// pictures folder; empty when every number is taken.
std::string GetScreenshotFileName(const char* pszAppName);
// The same in a given folder (ending with a backslash).
std::string GetScreenshotFileNameIn(const std::string& folder, const char* pszAppName);

[[noreturn]] void ThrowScreenshotWriteError(const char* pszPath);
