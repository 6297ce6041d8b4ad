// Resource creation through the state cache: thin wrappers of Direct3D and
// D3DX that count what they create; plain DDS images go straight to the
// device.
#include "Engine/DeviceStateManager.h"

#include "Engine/DdsImage.h"
#include "Engine/ResourceManager.h"

HRESULT CDeviceStateManager::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                IDirect3DVertexBuffer9** ppOut)
{
    // The call below goes through m_pDevice, so a missing device has to be answered here.
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    HRESULT hr = m_pDevice->CreateVertexBuffer(length, usage, fvf, pool, ppOut, nullptr);
    if (FAILED(hr))
        return hr;
    // Reached only after success, so a failed creation leaves both the list and the counts as they
    // were. ppOut must not be null, since it is read here without a test.
    m_VertexBuffers.push_back(*ppOut);
    // The requested length goes into the grand total and into the count for vertex buffers.
    // RemoveVertexBufferBytes has to be given the same length later for both to return to their
    // earlier values.
    m_nTotalBytes += static_cast<int>(length);
    m_nVertexBufferBytes += static_cast<int>(length);
    return hr;
}

HRESULT CDeviceStateManager::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DIndexBuffer9** ppOut)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    HRESULT hr = m_pDevice->CreateIndexBuffer(length, usage, format, pool, ppOut, nullptr);
    if (FAILED(hr))
        return hr;
    // Follows the vertex buffer order: create, list, count. After 1000 bytes of vertices and 600
    // of indices, the total has grown by 1600 and each kind by its own share.
    m_IndexBuffers.push_back(*ppOut);
    m_nTotalBytes += static_cast<int>(length);
    m_nIndexBufferBytes += static_cast<int>(length);
    return hr;
}

// Undoes only the byte counts of CreateVertexBuffer; the entry in m_VertexBuffers is not touched
// here. Both counts must move together, or the total stops matching its parts.
void CDeviceStateManager::RemoveVertexBufferBytes(UINT bytes)
{
    m_nVertexBufferBytes -= static_cast<int>(bytes);
    m_nTotalBytes -= static_cast<int>(bytes);
}

// The index buffer counterpart: it lowers the counts and leaves m_IndexBuffers alone.
void CDeviceStateManager::RemoveIndexBufferBytes(UINT bytes)
{
    m_nIndexBufferBytes -= static_cast<int>(bytes);
    m_nTotalBytes -= static_cast<int>(bytes);
}

// Takes textures whose pixels came from a file, from memory or from a module resource, cube maps
// included. Textures made empty go through AddCreatedTextureBytes, so the two kinds can be told
// apart while sharing one total.
void CDeviceStateManager::AddLoadedTextureBytes(UINT bytes)
{
    m_nLoadedTextureBytes += static_cast<int>(bytes);
    m_nTotalBytes += static_cast<int>(bytes);
}

// Depth-stencil surfaces are counted here as well, not just textures.
void CDeviceStateManager::AddCreatedTextureBytes(UINT bytes)
{
    m_nCreatedTextureBytes += static_cast<int>(bytes);
    m_nTotalBytes += static_cast<int>(bytes);
}

namespace
{
// Counts a texture made by a wrapper that succeeded, when it left one.
template <class Add> HRESULT CountTexture(HRESULT hr, IDirect3DTexture9** ppOut, Add add)
{
    // The creating call is an argument of this function, so it has already run and filled *ppOut
    // by now. The size is measured on the finished texture rather than worked out from the
    // request, because D3DX may adjust sides, level count or format, and a level count of 0 asks
    // for a full chain. The result code passes through unchanged.
    if (SUCCEEDED(hr) && ppOut && *ppOut)
        add(static_cast<UINT>(GetTextureMemorySize(*ppOut)));
    return hr;
}

template <class Add> HRESULT CountCube(HRESULT hr, IDirect3DCubeTexture9** ppOut, Add add)
{
    if (SUCCEEDED(hr) && ppOut && *ppOut)
        add(static_cast<UINT>(GetCubeTextureMemorySize(*ppOut)));
    return hr;
}
} // namespace

// Asks the device for exactly these values, whereas CreateTexture goes through D3DX, which may
// adjust them to what the device supports. It also allows a shared handle.
HRESULT CDeviceStateManager::CreateDeviceTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                                 D3DPOOL pool, IDirect3DTexture9** ppOut, HANDLE* pSharedHandle)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return CountTexture(m_pDevice->CreateTexture(width, height, levels, usage, format, pool, ppOut, pSharedHandle),
                        ppOut, [this](UINT n) { AddCreatedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                           D3DPOOL pool, IDirect3DTexture9** ppOut)
{
    return CountTexture(D3DXCreateTexture(m_pDevice, width, height, levels, usage, format, pool, ppOut), ppOut,
                        [this](UINT n) { AddCreatedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateDeviceCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format,
                                                     D3DPOOL pool, IDirect3DCubeTexture9** ppOut,
                                                     HANDLE* pSharedHandle)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return CountCube(m_pDevice->CreateCubeTexture(edgeLength, levels, usage, format, pool, ppOut, pSharedHandle),
                     ppOut, [this](UINT n) { AddCreatedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateCubeTexture(UINT size, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                               IDirect3DCubeTexture9** ppOut)
{
    return CountCube(D3DXCreateCubeTexture(m_pDevice, size, levels, usage, format, pool, ppOut), ppOut,
                     [this](UINT n) { AddCreatedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                       D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                                       BOOL discard, IDirect3DSurface9** ppOut,
                                                       HANDLE* pSharedHandle)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    HRESULT hr = m_pDevice->CreateDepthStencilSurface(width, height, format, multiSample, multisampleQuality,
                                                      discard, ppOut, pSharedHandle);
    // A surface is not a texture, so CountTexture cannot take it; the same tests are made here
    // before its size joins the created textures.
    if (SUCCEEDED(hr) && ppOut && *ppOut)
        AddCreatedTextureBytes(static_cast<UINT>(GetSurfaceMemorySize(*ppOut)));
    return hr;
}

HRESULT CDeviceStateManager::CreateTextureFromFileInMemoryEx(LPCVOID pData, UINT dataSize, UINT width, UINT height,
                                                             UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                             D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                             D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo,
                                                             PALETTEENTRY* pPalette, IDirect3DTexture9** ppOut)
{
    HRESULT hr = E_FAIL;
    // The direct copy fills in no image info or palette and replaces no colour, so a request for
    // one of these goes to D3DX without trying it. The filter is not handed over because the
    // direct path never scales. When the direct path returns true, its hr stands, even as a
    // failure, and D3DX is skipped. Both routes overwrite the initial E_FAIL.
    if (pInfo || pPalette || colorKey != 0 ||
        !CreateTextureFromDdsLevels(m_pDevice, m_DeviceCaps, pData, dataSize, width, height, mipLevels, usage, format,
                                    pool, mipFilter, ppOut, &hr))
        hr = D3DXCreateTextureFromFileInMemoryEx(m_pDevice, pData, dataSize, width, height, mipLevels, usage, format,
                                                 pool, filter, mipFilter, colorKey, pInfo, pPalette, ppOut);
    return CountTexture(hr, ppOut, [this](UINT n) { AddLoadedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTextureFromFileInMemory(LPCVOID pData, UINT dataSize, IDirect3DTexture9** ppOut)
{
    HRESULT hr = E_FAIL;
    // These arguments spell out the defaults that the short D3DX call below uses itself: own size,
    // full mip chain, own format, managed pool. They have to stay equal to them, or the same image
    // would come out differently depending on the route.
    if (!CreateTextureFromDdsLevels(m_pDevice, m_DeviceCaps, pData, dataSize, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT,
                                    0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, ppOut, &hr))
        hr = D3DXCreateTextureFromFileInMemory(m_pDevice, pData, dataSize, ppOut);
    return CountTexture(hr, ppOut, [this](UINT n) { AddLoadedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTextureFromFileEx(const char* pszFile, UINT width, UINT height, UINT mipLevels,
                                                     DWORD usage, D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                                     DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo,
                                                     PALETTEENTRY* pPalette, IDirect3DTexture9** ppOut)
{
    // An image named by path always goes to D3DX, since the direct copy needs the whole file in
    // memory already.
    return CountTexture(D3DXCreateTextureFromFileExA(m_pDevice, pszFile, width, height, mipLevels, usage, format,
                                                     pool, filter, mipFilter, colorKey, pInfo, pPalette, ppOut),
                        ppOut, [this](UINT n) { AddLoadedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTextureFromFile(const char* pszFile, IDirect3DTexture9** ppOut)
{
    return CountTexture(D3DXCreateTextureFromFileA(m_pDevice, pszFile, ppOut), ppOut,
                        [this](UINT n) { AddLoadedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTextureFromResourceEx(HMODULE hModule, const char* pszResource, UINT width,
                                                         UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                                         D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* pInfo,
                                                         PALETTEENTRY* pPalette, IDirect3DTexture9** ppOut)
{
    return CountTexture(D3DXCreateTextureFromResourceExA(m_pDevice, hModule, pszResource, width, height, mipLevels,
                                                         usage, format, pool, filter, mipFilter, colorKey, pInfo,
                                                         pPalette, ppOut),
                        ppOut, [this](UINT n) { AddLoadedTextureBytes(n); });
}

HRESULT CDeviceStateManager::CreateTextureFromResource(HMODULE hModule, const char* pszResource,
                                                       IDirect3DTexture9** ppOut)
{
    return CountTexture(D3DXCreateTextureFromResourceA(m_pDevice, hModule, pszResource, ppOut), ppOut,
                        [this](UINT n) { AddLoadedTextureBytes(n); });
}

// Cube images have no direct route: CreateTextureFromDdsLevels builds 2D textures and refuses a
// header marked as a cube map.
HRESULT CDeviceStateManager::CreateCubeTextureFromFileInMemory(LPCVOID pData, UINT dataSize,
                                                               IDirect3DCubeTexture9** ppOut)
{
    return CountCube(D3DXCreateCubeTextureFromFileInMemory(m_pDevice, pData, dataSize, ppOut), ppOut,
                     [this](UINT n) { AddLoadedTextureBytes(n); });
}
