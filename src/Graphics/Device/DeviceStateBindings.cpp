// What the device is bound to for drawing (textures, streams, indices, the
// vertex input, shaders and their constants, the material) and the
// transforms, lights and clip plane it was given: each is sent only when it
// differs from what the device holds. Unlike the render, stage and sampler
// states these are not put back by PopStates; each draw binds its own.
//
// Textures wait for the draw like the states: a texture bound for an object
// that then draws nothing (a flame not burning) never reaches the device.
// While it waits the cache holds a reference to it, as the device would.
#include "Engine/DeviceStateManager.h"

#include <cstring>

namespace
{
// A value the device holds, once the cache knows it: after device creation
// and after a reset nothing is known, so the first value of each kind is
// always sent.
template <class T> struct Held
{
    T value{};
    bool bKnown = false;
};

struct Stream
{
    IDirect3DVertexBuffer9* pBuffer;
    UINT offset;
    UINT stride;
};

// The vertex input is one state: an FVF or a declaration, whichever was set
// last replaces the other.
struct Input
{
    DWORD fvf;
    IDirect3DVertexDeclaration9* pDeclaration;
};

struct Float4
{
    float v[4];
};

// A texture stage: what the device holds, and the texture waiting for the
// next draw (a reference held).
struct TextureSlot
{
    Held<IDirect3DBaseTexture9*> sent;
    IDirect3DBaseTexture9* pWaiting = nullptr;
    bool bWaiting = false;
    bool bListed = false; // among the slots the next commit looks at
};

void LetGo(TextureSlot& slot)
{
    if (slot.bWaiting && slot.pWaiting)
        slot.pWaiting->Release();
    slot.pWaiting = nullptr;
    slot.bWaiting = false;
}

template <class T> bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

template <class T, class Send> HRESULT SendIfChanged(Held<T>& held, const T& value, bool bPassEverything, Send send)
{
    if (held.bKnown && !bPassEverything && SameBytes(held.value, value))
        return D3D_OK;
    const HRESULT hr = send();
    // After a failure the device may hold either value.
    held.bKnown = SUCCEEDED(hr);
    held.value = value;
    return hr;
}

// Samplers 0-15, then the displacement map sampler and the four vertex
// texture samplers; -1 for a number Direct3D does not define.
int SamplerSlot(DWORD sampler)
{
    if (sampler < 16)
        return static_cast<int>(sampler);
    if (sampler >= D3DDMAPSAMPLER && sampler <= D3DVERTEXTEXTURESAMPLER3)
        return static_cast<int>(16 + sampler - D3DDMAPSAMPLER);
    return -1;
}

const UINT kStreamCount = 16;
const UINT kConstantCount = 256;

// A range whose registers the device already holds is dropped whole; any
// other goes whole, as the caller gave it.
template <class Send>
HRESULT SendConstants(Held<Float4>* pHeld, UINT first, const float* pData, UINT count, bool bPassEverything, Send send)
{
    const bool bTracked = first <= kConstantCount && count <= kConstantCount - first;
    if (bTracked && !bPassEverything)
    {
        bool bSame = true;
        for (UINT i = 0; i < count && bSame; ++i)
            bSame = pHeld[first + i].bKnown && std::memcmp(pHeld[first + i].value.v, pData + 4 * i, sizeof(Float4)) == 0;
        if (bSame)
            return D3D_OK;
    }
    const HRESULT hr = send();
    if (bTracked)
        for (UINT i = 0; i < count; ++i)
        {
            pHeld[first + i].bKnown = SUCCEEDED(hr);
            std::memcpy(pHeld[first + i].value.v, pData + 4 * i, sizeof(Float4));
        }
    return hr;
}
} // namespace

struct CDeviceStateManager::Bindings
{
    TextureSlot textures[16 + 5];
    int waitingSlots[16 + 5];
    int waitingCount = 0;
    Held<Stream> streams[kStreamCount];
    Held<IDirect3DIndexBuffer9*> indices;
    Held<Input> input;
    Held<IDirect3DVertexShader9*> vertexShader;
    Held<IDirect3DPixelShader9*> pixelShader;
    Held<Float4> vertexConstants[kConstantCount];
    Held<Float4> pixelConstants[kConstantCount];
    Held<D3DMATERIAL9> material;
    // As the device got them: the projection with its depth bias.
    Held<D3DMATRIX> transforms[15];
    Held<D3DLIGHT9> lights[LightCount];
    Held<Float4> clipPlane0;
};

void CDeviceStateManager::ForgetBindings()
{
    if (!m_pBindings)
    {
        m_pBindings.reset(new Bindings);
        return;
    }
    for (TextureSlot& slot : m_pBindings->textures)
        LetGo(slot);
    *m_pBindings = Bindings();
}

void CDeviceStateManager::BindingsDeleter::operator()(Bindings* pBindings) const
{
    for (TextureSlot& slot : pBindings->textures)
        LetGo(slot);
    delete pBindings;
}

HRESULT CDeviceStateManager::SetTexture(DWORD sampler, IDirect3DBaseTexture9* pTexture)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    const int nSlot = SamplerSlot(sampler);
    if (nSlot < 0)
        return m_pDevice->SetTexture(sampler, pTexture);
    TextureSlot& slot = m_pBindings->textures[nSlot];
    if (m_bPassEverything)
    {
        LetGo(slot);
        return SendIfChanged(slot.sent, pTexture, true, [&] { return m_pDevice->SetTexture(sampler, pTexture); });
    }
    if (slot.bWaiting && slot.pWaiting == pTexture)
        return D3D_OK;
    LetGo(slot);
    if (slot.sent.bKnown && slot.sent.value == pTexture)
        return D3D_OK;
    if (pTexture)
        pTexture->AddRef();
    slot.pWaiting = pTexture;
    slot.bWaiting = true;
    if (!slot.bListed)
    {
        slot.bListed = true;
        m_pBindings->waitingSlots[m_pBindings->waitingCount++] = nSlot;
    }
    return D3D_OK;
}

void CDeviceStateManager::CommitTextures()
{
    Bindings& b = *m_pBindings;
    for (int i = 0; i < b.waitingCount; ++i)
    {
        TextureSlot& slot = b.textures[b.waitingSlots[i]];
        slot.bListed = false;
        if (!slot.bWaiting)
            continue;
        const DWORD sampler = b.waitingSlots[i] < 16 ? static_cast<DWORD>(b.waitingSlots[i])
                                                     : D3DDMAPSAMPLER + static_cast<DWORD>(b.waitingSlots[i] - 16);
        IDirect3DBaseTexture9* pTexture = slot.pWaiting;
        SendIfChanged(slot.sent, pTexture, false, [&] { return m_pDevice->SetTexture(sampler, pTexture); });
        LetGo(slot);
    }
    b.waitingCount = 0;
}

HRESULT CDeviceStateManager::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* pBuffer, UINT offset, UINT stride)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    auto send = [&] { return m_pDevice->SetStreamSource(stream, pBuffer, offset, stride); };
    return stream >= kStreamCount
               ? send()
               : SendIfChanged(m_pBindings->streams[stream], Stream{pBuffer, offset, stride}, m_bPassEverything, send);
}

HRESULT CDeviceStateManager::SetIndices(IDirect3DIndexBuffer9* pIndices)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->indices, pIndices, m_bPassEverything,
                         [&] { return m_pDevice->SetIndices(pIndices); });
}

HRESULT CDeviceStateManager::SetFVF(DWORD fvf)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->input, Input{fvf, nullptr}, m_bPassEverything,
                         [&] { return m_pDevice->SetFVF(fvf); });
}

HRESULT CDeviceStateManager::SetVertexDeclaration(IDirect3DVertexDeclaration9* pDeclaration)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->input, Input{0, pDeclaration}, m_bPassEverything,
                         [&] { return m_pDevice->SetVertexDeclaration(pDeclaration); });
}

HRESULT CDeviceStateManager::SetVertexShader(IDirect3DVertexShader9* pShader)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->vertexShader, pShader, m_bPassEverything,
                         [&] { return m_pDevice->SetVertexShader(pShader); });
}

HRESULT CDeviceStateManager::SetPixelShader(IDirect3DPixelShader9* pShader)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->pixelShader, pShader, m_bPassEverything,
                         [&] { return m_pDevice->SetPixelShader(pShader); });
}

HRESULT CDeviceStateManager::SetVertexShaderConstantF(UINT first, const float* pData, UINT count)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendConstants(m_pBindings->vertexConstants, first, pData, count, m_bPassEverything,
                         [&] { return m_pDevice->SetVertexShaderConstantF(first, pData, count); });
}

HRESULT CDeviceStateManager::SetPixelShaderConstantF(UINT first, const float* pData, UINT count)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendConstants(m_pBindings->pixelConstants, first, pData, count, m_bPassEverything,
                         [&] { return m_pDevice->SetPixelShaderConstantF(first, pData, count); });
}

HRESULT CDeviceStateManager::SetMaterial(const D3DMATERIAL9* pMaterial)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return SendIfChanged(m_pBindings->material, *pMaterial, m_bPassEverything,
                         [&] { return m_pDevice->SetMaterial(pMaterial); });
}

HRESULT CDeviceStateManager::SendTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix)
{
    const int slot = TransformSlot(type);
    auto send = [&] { return m_pDevice->SetTransform(type, pMatrix); };
    // The scratch slot stands for every type without one of its own.
    return slot == 0 ? send() : SendIfChanged(m_pBindings->transforms[slot], *pMatrix, m_bPassEverything, send);
}

HRESULT CDeviceStateManager::SendLight(DWORD index, const D3DLIGHT9* pLight)
{
    return SendIfChanged(m_pBindings->lights[index], *pLight, m_bPassEverything,
                         [&] { return m_pDevice->SetLight(index, pLight); });
}

HRESULT CDeviceStateManager::SendClipPlane0(const float* pPlane)
{
    Float4 plane;
    std::memcpy(plane.v, pPlane, sizeof(plane.v));
    return SendIfChanged(m_pBindings->clipPlane0, plane, m_bPassEverything,
                  [&] { return m_pDevice->SetClipPlane(0, pPlane); });
}

bool CDeviceStateManager::IsVertexShaderBound()
{
    const Held<IDirect3DVertexShader9*>& held = m_pBindings->vertexShader;
    if (held.bKnown)
        return held.value != nullptr;
    IDirect3DVertexShader9* pShader = nullptr;
    m_pDevice->GetVertexShader(&pShader);
    if (pShader)
        pShader->Release();
    return pShader != nullptr;
}

HRESULT CDeviceStateManager::ValidateDevice(DWORD* pPasses)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    CommitStates();
    return m_pDevice->ValidateDevice(pPasses);
}

HRESULT CDeviceStateManager::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    CommitStates();
    return m_pDevice->DrawPrimitive(type, startVertex, primitiveCount);
}

HRESULT CDeviceStateManager::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex,
                                                  UINT vertexCount, UINT startIndex, UINT primitiveCount)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    CommitStates();
    return m_pDevice->DrawIndexedPrimitive(type, baseVertex, minIndex, vertexCount, startIndex, primitiveCount);
}

// A draw from memory leaves stream 0 unset (and, indexed, the indices), as
// Direct3D 9 does.
HRESULT CDeviceStateManager::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* pVertices,
                                             UINT stride)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    CommitStates();
    const HRESULT hr = m_pDevice->DrawPrimitiveUP(type, primitiveCount, pVertices, stride);
    m_pBindings->streams[0] = {Stream{nullptr, 0, 0}, SUCCEEDED(hr)};
    return hr;
}

HRESULT CDeviceStateManager::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount,
                                                    UINT primitiveCount, const void* pIndices, D3DFORMAT indexFormat,
                                                    const void* pVertices, UINT stride)
{
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    CommitStates();
    const HRESULT hr = m_pDevice->DrawIndexedPrimitiveUP(type, minIndex, vertexCount, primitiveCount, pIndices,
                                                         indexFormat, pVertices, stride);
    m_pBindings->streams[0] = {Stream{nullptr, 0, 0}, SUCCEEDED(hr)};
    m_pBindings->indices = {nullptr, SUCCEEDED(hr)};
    return hr;
}
