// Pools that pack many small vertex or index buffers into a few shared device
// buffers. A client asks a pool for a managed buffer, writes its bytes into the
// processor-side copy, and before each draw asks for the device buffer and the
// place of its range in it. The pool places new buffers, grows device buffers
// in whole steps, uploads only what changed, packs the buffers together again
// when clients let go of theirs, and rebuilds lazily after a device loss.
//
// Read a range's buffer and place after Update and in the same frame as the
// draw: a new entry, a growth, a compaction or a device loss may move it.
#pragma once

#include "Engine/DeviceObject.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/ResourceManager.h"
#include "Engine/Singleton.h"

#include <d3d9.h>
#include <dxerr9.h>
#include <malloc.h>

#include <cstring>
#include <iterator>
#include <list>
#include <memory>
#include <string>
#include <type_traits>

// What differs between the vertex and the index pool.
namespace BufferPoolTraits
{
inline UINT ElementSize(unsigned long fvf)
{
    return GetFVFVertexSize(fvf);
}
inline UINT ElementSize(D3DFORMAT format)
{
    return GetIndexSize(format);
}
inline HRESULT Create(UINT length, DWORD usage, unsigned long fvf, D3DPOOL pool, IDirect3DVertexBuffer9** ppOut)
{
    return CDeviceStateManager::GetInstance()->CreateVertexBuffer(length, usage, fvf, pool, ppOut);
}
inline HRESULT Create(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** ppOut)
{
    return CDeviceStateManager::GetInstance()->CreateIndexBuffer(length, usage, format, pool, ppOut);
}
inline void RemoveBytes(IDirect3DVertexBuffer9*, UINT bytes)
{
    CDeviceStateManager::GetInstance()->RemoveVertexBufferBytes(bytes);
}
inline void RemoveBytes(IDirect3DIndexBuffer9*, UINT bytes)
{
    CDeviceStateManager::GetInstance()->RemoveIndexBufferBytes(bytes);
}
inline const char* FunctionName(IDirect3DVertexBuffer9*)
{
    return "CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned long,4294967295,5000>::TBufferInfo::"
           "UpdateManagedBuffers";
}
inline const char* FunctionName(IDirect3DIndexBuffer9*)
{
    return "CBufferManager<struct IDirect3DIndexBuffer9 *,enum _D3DFORMAT,1000000,40000>::TBufferInfo::"
           "UpdateManagedBuffers";
}
} // namespace BufferPoolTraits

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep> class CManagedBuffer;

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
class CBufferManager : public singleton<CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>>, public CDeviceObject
{
public:
    typedef CManagedBuffer<TBuffer, TFormat, MaxElements, GrowthStep> TManagedBuffer;

    // One pooled device buffer and the ranges placed in it.
    struct TBufferInfo
    {
        struct Entry
        {
            std::weak_ptr<TManagedBuffer> pBuffer;
            // Kept here so that a released entry still counts until it is
            // dropped.
            UINT size;
            UINT elementCount;
        };
        typedef typename std::list<Entry>::iterator EntryIterator;

        ~TBufferInfo()
        {
            if (pDeviceBuffer)
                pDeviceBuffer->Release();
        }

        // Makes the device buffer large enough and copies every stale entry.
        void UpdateManagedBuffers();
        // The byte range to lock and the entries to copy, for a static buffer
        // that was not just created; false when nothing is stale.
        bool GetUpdateRange(UINT* pStart, UINT* pEnd, EntryIterator* pFirst, EntryIterator* pLast);
        // Gives up the device buffer; the entries stay, stale.
        void ReleaseDeviceBuffer(bool bUncount);

        UINT usedBytes = 0;
        UINT capacity = 0;
        DWORD usage = 0;
        D3DPOOL pool = D3DPOOL_DEFAULT;
        TFormat format = TFormat();
        TBuffer pDeviceBuffer = nullptr;
        UINT elementSize = 0;
        UINT elementCount = 0;
        // Started by an own-buffer request: nothing else joins it.
        bool bOwn = false;
        std::list<Entry> entries;
    };

    CBufferManager() = default;
    // Destroys the pooled buffers (their device buffers are released, the
    // counters are left alone); managed buffers still held keep their copies.
    ~CBufferManager() override { m_Buffers.clear(); }

    // A new managed buffer of size bytes, already placed; nothing is created
    // on the device yet. bOwn asks for a device buffer of its own (offset 0).
    std::shared_ptr<TManagedBuffer> CreateBuffer(UINT size, TFormat format, DWORD usage, D3DPOOL pool, bool bOwn,
                                                 const std::string& nameTag);
    void AddManagedBuffer(const std::shared_ptr<TManagedBuffer>& pBuffer);
    void OnLostDevice() override;

    size_t GetPooledBufferCount() const { return m_Buffers.size(); }

private:
    std::list<std::shared_ptr<TBufferInfo>> m_Buffers;
};

// A client's range in a pooled device buffer.
template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep> class CManagedBuffer
{
public:
    typedef typename CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::TBufferInfo TBufferInfo;

    CManagedBuffer(UINT size, TFormat format, DWORD usage, D3DPOOL pool, bool bOwn, const std::string& nameTag)
        : m_nSize(size), m_Format(format), m_Usage(usage), m_Pool(pool), m_bOwn(bOwn), m_NameTag(nameTag)
    {
        m_nElementSize = BufferPoolTraits::ElementSize(format);
        m_nElementCount = m_nElementSize ? size / m_nElementSize : 0;
        if (size)
        {
            m_pData = static_cast<BYTE*>(_aligned_malloc(size, 16));
            if (m_pData)
                std::memset(m_pData, 0, size);
            else
                m_nSize = 0;
        }
    }
    CManagedBuffer(const CManagedBuffer&) = delete;
    CManagedBuffer& operator=(const CManagedBuffer&) = delete;
    ~CManagedBuffer() { _aligned_free(m_pData); }

    // The processor copy (null for size 0); with bModify the next Update
    // uploads it.
    BYTE* GetData(bool bModify)
    {
        if (bModify)
            m_bUpToDate = false;
        return m_pData;
    }
    void Update()
    {
        if (m_bUpToDate)
            return;
        if (std::shared_ptr<TBufferInfo> pInfo = m_pInfo.lock())
            pInfo->UpdateManagedBuffers();
    }
    // Null when the device buffer could not be made, or when the pool that
    // held it is gone.
    TBuffer GetBuffer()
    {
        Update();
        return m_pInfo.expired() ? nullptr : m_pDeviceBuffer;
    }
    UINT GetOffset()
    {
        Update();
        return m_nOffset;
    }
    UINT GetStartIndex()
    {
        Update();
        return m_nElementSize ? m_nOffset / m_nElementSize : 0;
    }

    UINT GetSize() const { return m_nSize; }
    UINT GetElementCount() const { return m_nElementCount; }
    UINT GetElementSize() const { return m_nElementSize; }
    TFormat GetFormat() const { return m_Format; }
    DWORD GetUsage() const { return m_Usage; }
    D3DPOOL GetPool() const { return m_Pool; }
    bool IsOwnBuffer() const { return m_bOwn; }
    bool IsUpToDate() const { return m_bUpToDate; }
    const std::string& GetNameTag() const { return m_NameTag; }

    // Used by the pool only.
    void SetBufferInfo(const std::shared_ptr<TBufferInfo>& pInfo) { m_pInfo = pInfo; }
    void SetDeviceBuffer(TBuffer pBuffer) { m_pDeviceBuffer = pBuffer; }
    void SetOffset(UINT offset) { m_nOffset = offset; }
    void Invalidate() { m_bUpToDate = false; }
    void SetOwnBuffer(bool bOwn) { m_bOwn = bOwn; }

private:
    friend TBufferInfo;

    BYTE* m_pData = nullptr;
    std::weak_ptr<TBufferInfo> m_pInfo;
    TBuffer m_pDeviceBuffer = nullptr;
    UINT m_nOffset = 0;
    bool m_bUpToDate = false;
    UINT m_nSize;
    TFormat m_Format;
    DWORD m_Usage;
    D3DPOOL m_Pool;
    bool m_bOwn;
    UINT m_nElementSize = 0;
    UINT m_nElementCount = 0;
    std::string m_NameTag;
};

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
std::shared_ptr<CManagedBuffer<TBuffer, TFormat, MaxElements, GrowthStep>>
CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::CreateBuffer(UINT size, TFormat format, DWORD usage,
                                                                        D3DPOOL pool, bool bOwn,
                                                                        const std::string& nameTag)
{
    // Without stream offsets every vertex range must start its buffer, and an
    // index range is treated alike.
    const D3DCAPS9* pCaps = CDeviceStateManager::GetInstance()->GetCaps();
    if (!(pCaps->DevCaps2 & D3DDEVCAPS2_STREAMOFFSET))
        bOwn = true;
    auto pBuffer = std::make_shared<TManagedBuffer>(size, format, usage, pool, bOwn, nameTag);
    AddManagedBuffer(pBuffer);
    return pBuffer;
}

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
void CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::AddManagedBuffer(
    const std::shared_ptr<TManagedBuffer>& pBuffer)
{
    const typename TBufferInfo::Entry entry{pBuffer, pBuffer->GetSize(), pBuffer->GetElementCount()};
    if (!pBuffer->IsOwnBuffer())
    {
        for (const std::shared_ptr<TBufferInfo>& pInfo : m_Buffers)
        {
            if (pInfo->bOwn || pInfo->format != pBuffer->GetFormat() || pInfo->usage != pBuffer->GetUsage() ||
                pInfo->pool != pBuffer->GetPool())
                continue;
            if (static_cast<unsigned long long>(pInfo->elementCount) + pBuffer->GetElementCount() > MaxElements)
                continue;
            pInfo->usedBytes += pBuffer->GetSize();
            pInfo->elementCount += pBuffer->GetElementCount();
            pInfo->entries.push_back(entry);
            pBuffer->SetBufferInfo(pInfo);
            return;
        }
    }
    auto pInfo = std::make_shared<TBufferInfo>();
    pInfo->usedBytes = pBuffer->GetSize();
    pInfo->elementCount = pBuffer->GetElementCount();
    pInfo->format = pBuffer->GetFormat();
    pInfo->usage = pBuffer->GetUsage();
    pInfo->pool = pBuffer->GetPool();
    pInfo->elementSize = pBuffer->GetElementSize();
    pInfo->bOwn = pBuffer->IsOwnBuffer();
    pInfo->entries.push_back(entry);
    m_Buffers.push_back(pInfo);
    pBuffer->SetBufferInfo(pInfo);
}

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
void CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::OnLostDevice()
{
    for (const std::shared_ptr<TBufferInfo>& pInfo : m_Buffers)
        pInfo->ReleaseDeviceBuffer(true);
}

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
void CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::TBufferInfo::ReleaseDeviceBuffer(bool bUncount)
{
    if (pDeviceBuffer)
    {
        if (bUncount)
            BufferPoolTraits::RemoveBytes(pDeviceBuffer, capacity);
        pDeviceBuffer->Release();
        pDeviceBuffer = nullptr;
    }
    capacity = 0;
    for (Entry& e : entries)
    {
        if (std::shared_ptr<TManagedBuffer> p = e.pBuffer.lock())
        {
            p->SetDeviceBuffer(nullptr);
            p->Invalidate();
        }
    }
}

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
bool CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::TBufferInfo::GetUpdateRange(UINT* pStart,
                                                                                            UINT* pEnd,
                                                                                            EntryIterator* pFirst,
                                                                                            EntryIterator* pLast)
{
    bool bFound = false;
    UINT running = 0;
    for (EntryIterator it = entries.begin(); it != entries.end(); ++it)
    {
        std::shared_ptr<TManagedBuffer> p = it->pBuffer.lock();
        if (!p)
        {
            // A released entry: everything behind it moves down.
            *pStart = 0;
            *pEnd = usedBytes;
            *pFirst = entries.begin();
            *pLast = std::prev(entries.end());
            return true;
        }
        if (!p->m_pDeviceBuffer)
        {
            // New since the last upload: it and everything behind it.
            if (!bFound)
            {
                *pStart = running;
                *pFirst = it;
            }
            *pEnd = usedBytes;
            *pLast = std::prev(entries.end());
            return true;
        }
        if (!p->m_bUpToDate)
        {
            if (!bFound)
            {
                *pStart = running;
                *pFirst = it;
                bFound = true;
            }
            *pEnd = running + it->size;
            *pLast = it;
        }
        running += it->size;
    }
    return bFound;
}

template <class TBuffer, class TFormat, unsigned long MaxElements, unsigned long GrowthStep>
void CBufferManager<TBuffer, TFormat, MaxElements, GrowthStep>::TBufferInfo::UpdateManagedBuffers()
{
    bool bCreated = false;
    if (usedBytes > capacity)
    {
        ReleaseDeviceBuffer(true);
        // The smallest whole number of growth steps strictly above the used
        // bytes, so a buffer that just fits still has room to grow into.
        const UINT step = (elementSize ? elementSize : 1) * static_cast<UINT>(GrowthStep);
        const UINT newCapacity = (usedBytes / step + 1) * step;
        HRESULT hr = BufferPoolTraits::Create(newCapacity, usage, format, pool, &pDeviceBuffer);
        if (FAILED(hr))
        {
            LogPrintf(&g_Log, "FAILED to create buffer: %s (%s)\n", BufferPoolTraits::FunctionName(TBuffer()),
                      DXGetErrorString9A(hr));
            pDeviceBuffer = nullptr;
            return;
        }
        capacity = newCapacity;
        bCreated = true;
    }
    if (!pDeviceBuffer || entries.empty())
        return;

    const bool bDynamic = (usage & D3DUSAGE_DYNAMIC) != 0;
    const DWORD lockFlags = bDynamic ? D3DLOCK_DISCARD : 0;
    UINT start = 0, end = usedBytes;
    EntryIterator first = entries.begin(), last = std::prev(entries.end());
    if (!bCreated && !bDynamic && !GetUpdateRange(&start, &end, &first, &last))
        return;

    // Lock with size 0 would lock the whole buffer: a range without bytes
    // only needs its bookkeeping.
    BYTE* pLocked = nullptr;
    if (end > start)
    {
        void* pData = nullptr;
        if (FAILED(pDeviceBuffer->Lock(start, end - start, &pData, lockFlags)) || !pData)
            return;
        pLocked = static_cast<BYTE*>(pData);
    }

    bool bDropped = false;
    UINT write = 0;
    for (EntryIterator it = first;;)
    {
        const bool bLast = it == last;
        std::shared_ptr<TManagedBuffer> p = it->pBuffer.lock();
        if (!p)
        {
            it = entries.erase(it);
            bDropped = true;
        }
        else
        {
            p->m_pDeviceBuffer = pDeviceBuffer;
            p->m_nOffset = start + write;
            if (it->size && pLocked)
                std::memcpy(pLocked + write, p->m_pData, it->size);
            p->m_bUpToDate = true;
            write += it->size;
            ++it;
        }
        if (bLast)
            break;
    }
    if (pLocked)
        pDeviceBuffer->Unlock();

    if (bDropped)
    {
        usedBytes = 0;
        elementCount = 0;
        for (const Entry& e : entries)
        {
            usedBytes += e.size;
            elementCount += e.elementCount;
        }
    }
}

// The two pools and their ranges.
typedef CBufferManager<IDirect3DVertexBuffer9*, unsigned long, 4294967295UL, 5000> CVertexBufferManager;
typedef CBufferManager<IDirect3DIndexBuffer9*, D3DFORMAT, 1000000, 40000> CIndexBufferManager;
typedef CVertexBufferManager::TManagedBuffer CManagedVertexBuffer;
typedef CIndexBufferManager::TManagedBuffer CManagedIndexBuffer;
