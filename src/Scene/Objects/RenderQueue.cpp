/*
 * Keeps a list of drawable parts and renders them in the order of two sort keys. Keys are
 * refreshed and the list is sorted on each Render, so parts may be added in any order. The queue
 * stores plain pointers, and a part must be removed before it is destroyed.
 */
#include "Engine/RenderQueue.h"

#include <algorithm>
#include <map>

namespace
{
std::map<IDirect3DVertexBuffer9*, int>& VertexBufferOrdinals()
{
    static std::map<IDirect3DVertexBuffer9*, int> s_Ordinals;
    return s_Ordinals;
}
} // namespace

int GetVertexBufferOrdinal(IDirect3DVertexBuffer9* pBuffer)
{
    std::map<IDirect3DVertexBuffer9*, int>& ordinals = VertexBufferOrdinals();
    auto it = ordinals.find(pBuffer);
    // The size is read before the insertion, so buffers are numbered 0, 1, 2 in the order they are
    // first asked for. Entries are never dropped.
    if (it == ordinals.end())
        it = ordinals.emplace(pBuffer, static_cast<int>(ordinals.size())).first;
    return it->second;
}

bool RenderQueue::CompareParts(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b)
{
    if (a->GetKey1() != b->GetKey1())
        return a->GetKey1() < b->GetKey1();
    return a->GetKey2() < b->GetKey2();
}

void RenderQueue::Sort(std::vector<RenderQueueObjectPart*>& parts)
{
    // All keys are updated before sorting, since they must not change between comparisons. Parts
    // with equal keys keep their order.
    for (RenderQueueObjectPart* pPart : parts)
        pPart->UpdateSortKeys();
    std::stable_sort(parts.begin(), parts.end(), CompareParts);
}

void RenderQueue::Add(RenderQueueObject* pObject)
{
    const int count = pObject->GetPartCount();
    for (int i = 0; i < count; ++i)
        if (RenderQueueObjectPart* pPart = pObject->GetPart(static_cast<unsigned>(i)))
            m_Parts.push_back(pPart);
}

void RenderQueue::AddPart(RenderQueueObjectPart* pPart)
{
    m_Parts.push_back(pPart);
}

void RenderQueue::Remove(RenderQueueObject* pObject)
{
    const int count = pObject->GetPartCount();
    for (int i = 0; i < count; ++i)
    {
        // Takes out one entry per part, so an object added twice has to be removed twice.
        auto it = std::find(m_Parts.begin(), m_Parts.end(), pObject->GetPart(static_cast<unsigned>(i)));
        if (it != m_Parts.end())
            m_Parts.erase(it);
    }
}

void RenderQueue::Render()
{
    Sort(m_Parts);
    for (RenderQueueObjectPart* pPart : m_Parts)
        pPart->Render();
}
