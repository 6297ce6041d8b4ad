#include "Harness/RecordingDevice.h"

#include <algorithm>

namespace TestHarness
{
namespace
{
// Plain-memory vertex or index buffer of a stand-alone device. Lock and Unlock
// are logged as "VertexBuffer::Lock" / "IndexBuffer::Lock" and can be scripted.
template <class Interface, class Desc> class CMemoryBuffer : public Interface
{
public:
    CMemoryBuffer(CRecordingDevice* pDevice, const char* pszKind, UINT length, DWORD usage, DWORD format,
                  D3DPOOL pool)
        : m_pDevice(pDevice), m_Kind(pszKind), m_Data(length), m_Usage(usage), m_Format(format), m_Pool(pool)
    {
        m_pDevice->AddRef();
        ++m_pDevice->m_nLiveBuffers;
    }
    virtual ~CMemoryBuffer() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_nRefs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        ULONG n = --m_nRefs;
        if (n == 0)
        {
            m_pDevice->Record((m_Kind + "::Release").c_str(), {reinterpret_cast<uintptr_t>(this)});
            --m_pDevice->m_nLiveBuffers;
            m_pDevice->Release();
            delete this;
        }
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** ppDevice) override
    {
        m_pDevice->AddRef();
        *ppDevice = m_pDevice;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID, const void*, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID, void*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    void STDMETHODCALLTYPE PreLoad() override {}
    D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override
    {
        return std::is_same_v<Interface, IDirect3DVertexBuffer9> ? D3DRTYPE_VERTEXBUFFER : D3DRTYPE_INDEXBUFFER;
    }
    HRESULT STDMETHODCALLTYPE Lock(UINT offset, UINT size, void** ppData, DWORD flags) override
    {
        const std::string name = m_Kind + "::Lock";
        m_pDevice->Record(name.c_str(), {reinterpret_cast<uintptr_t>(this), offset, size, flags});
        HRESULT hr;
        if (m_pDevice->TakeScripted(name.c_str(), &hr))
        {
            *ppData = nullptr;
            return hr;
        }
        if (offset > m_Data.size() || size > m_Data.size() - offset)
            return D3DERR_INVALIDCALL;
        *ppData = m_Data.data() + offset;
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock() override
    {
        m_pDevice->Record((m_Kind + "::Unlock").c_str(), {reinterpret_cast<uintptr_t>(this)});
        return D3D_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDesc(Desc* pDesc) override
    {
        std::memset(pDesc, 0, sizeof(*pDesc));
        pDesc->Type = GetType();
        pDesc->Usage = m_Usage;
        pDesc->Pool = m_Pool;
        pDesc->Size = static_cast<UINT>(m_Data.size());
        if constexpr (std::is_same_v<Desc, D3DVERTEXBUFFER_DESC>)
        {
            pDesc->Format = D3DFMT_VERTEXDATA;
            pDesc->FVF = m_Format;
        }
        else
        {
            pDesc->Format = static_cast<D3DFORMAT>(m_Format);
        }
        return D3D_OK;
    }

    std::vector<BYTE>& Data() { return m_Data; }

private:
    CRecordingDevice* m_pDevice;
    std::string m_Kind;
    std::vector<BYTE> m_Data;
    DWORD m_Usage;
    DWORD m_Format;
    D3DPOOL m_Pool;
    ULONG m_nRefs = 1;
};
} // namespace

CRecordingDevice::CRecordingDevice(IDirect3DDevice9* pInner) : m_pInner(pInner)
{
    if (m_pInner)
        m_pInner->AddRef();
    ReadInnerState();
    std::memset(&m_Caps, 0, sizeof(m_Caps));
    m_Caps.DevCaps2 = D3DDEVCAPS2_STREAMOFFSET;
    m_Caps.MaxVertexIndex = 0x00FFFFFF;
}

CRecordingDevice::~CRecordingDevice()
{
    if (m_pInner)
        m_pInner->Release();
}

void CRecordingDevice::Script(const std::string& name, HRESULT hr, int nCount)
{
    if (nCount < 0)
        m_StandingScripts[name] = hr;
    else
        m_Scripts[name].insert(m_Scripts[name].end(), static_cast<size_t>(nCount), hr);
}

bool CRecordingDevice::TakeScripted(const char* pszName, HRESULT* pResult)
{
    auto it = m_Scripts.find(pszName);
    if (it != m_Scripts.end() && !it->second.empty())
    {
        *pResult = it->second.front();
        it->second.pop_front();
        if (*pResult == PassThrough)
            return false;
        return true;
    }
    auto standing = m_StandingScripts.find(pszName);
    if (standing != m_StandingScripts.end())
    {
        *pResult = standing->second;
        return true;
    }
    return false;
}

void CRecordingDevice::Record(const char* pszName, std::initializer_list<uint64_t> args)
{
    m_Calls.push_back(DeviceCall{pszName, std::vector<uint64_t>(args)});
}

std::vector<DeviceCall> CRecordingDevice::CallsOf(const std::string& name) const
{
    std::vector<DeviceCall> calls;
    for (const DeviceCall& c : m_Calls)
        if (c.name == name)
            calls.push_back(c);
    return calls;
}

size_t CRecordingDevice::CountCalls(const std::string& name) const
{
    return static_cast<size_t>(
        std::count_if(m_Calls.begin(), m_Calls.end(), [&](const DeviceCall& c) { return c.name == name; }));
}

int CRecordingDevice::FindCall(const std::string& name, size_t nFrom) const
{
    for (size_t i = nFrom; i < m_Calls.size(); ++i)
        if (m_Calls[i].name == name)
            return static_cast<int>(i);
    return -1;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == __uuidof(IUnknown) || riid == __uuidof(IDirect3DDevice9))
    {
        AddRef();
        *ppv = this;
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CRecordingDevice::AddRef()
{
    return ++m_nRefs;
}

CRecordingDevice* CRecordingDevice::CreateCounted(IDirect3DDevice9* pInner)
{
    auto* pDevice = new CRecordingDevice(pInner);
    pDevice->m_bCounted = true;
    return pDevice;
}

// A device the test owns (on the stack or by pointer): the count only guards
// against a release too many, it never deletes.
ULONG STDMETHODCALLTYPE CRecordingDevice::Release()
{
    if (m_nRefs == 0)
        return 0;
    const ULONG nRefs = --m_nRefs;
    if (nRefs == 0 && m_bCounted)
        delete this;
    return nRefs;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::GetDeviceCaps(D3DCAPS9* pCaps)
{
    Record("GetDeviceCaps", {Arg(pCaps)});
    HRESULT hr;
    if (TakeScripted("GetDeviceCaps", &hr))
        return hr;
    if (m_pInner && !m_bOverrideCaps)
        return m_pInner->GetDeviceCaps(pCaps);
    *pCaps = m_Caps;
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                               IDirect3DVertexBuffer9** ppBuffer, HANDLE* pShared)
{
    Record("CreateVertexBuffer", {length, usage, fvf, static_cast<uint64_t>(pool)});
    HRESULT hr;
    if (TakeScripted("CreateVertexBuffer", &hr))
    {
        *ppBuffer = nullptr;
        return hr;
    }
    if (m_pInner)
        return m_pInner->CreateVertexBuffer(length, usage, fvf, pool, ppBuffer, pShared);
    *ppBuffer = new CMemoryBuffer<IDirect3DVertexBuffer9, D3DVERTEXBUFFER_DESC>(this, "VertexBuffer", length, usage,
                                                                               fvf, pool);
    return D3D_OK;
}

HRESULT STDMETHODCALLTYPE CRecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format,
                                                              D3DPOOL pool, IDirect3DIndexBuffer9** ppBuffer,
                                                              HANDLE* pShared)
{
    Record("CreateIndexBuffer", {length, usage, static_cast<uint64_t>(format), static_cast<uint64_t>(pool)});
    HRESULT hr;
    if (TakeScripted("CreateIndexBuffer", &hr))
    {
        *ppBuffer = nullptr;
        return hr;
    }
    if (m_pInner)
        return m_pInner->CreateIndexBuffer(length, usage, format, pool, ppBuffer, pShared);
    *ppBuffer = new CMemoryBuffer<IDirect3DIndexBuffer9, D3DINDEXBUFFER_DESC>(this, "IndexBuffer", length, usage,
                                                                             format, pool);
    return D3D_OK;
}
} // namespace TestHarness
