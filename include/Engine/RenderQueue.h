// The render queue: drawable parts with two sort keys, drawn in key order.
// Opaque parts come first, grouped by the Direct3D vertex buffer they read
// (key 1 is 100000 plus the buffer's number) and near to far within a group;
// transparent parts (key 1 200000) come last, far to near (key 2 is the
// negated distance for them).
#pragma once

#include <d3d9.h>

#include <vector>

struct RenderQueueEntry
{
    int m_nKey1 = 0;
    float m_fKey2 = 0.0f;
};

class RenderQueueObjectPart : public RenderQueueEntry
{
public:
    virtual void Render() = 0;
    virtual void UpdateSortKeys() = 0;
    virtual ~RenderQueueObjectPart() = default;

    int GetKey1() const { return m_nKey1; }
    float GetKey2() const { return m_fKey2; }
};

// Anything that hands out drawable parts. Parts belong to their object.
class RenderQueueObject
{
public:
    virtual int GetPartCount() = 0;
    // Callers ask for the parts from 0 up; null past the last part.
    virtual RenderQueueObjectPart* GetPart(unsigned index) = 0;

protected:
    RenderQueueObject() = default;
    RenderQueueObject(const RenderQueueObject&) = default;
    RenderQueueObject& operator=(const RenderQueueObject&) = default;
    ~RenderQueueObject() = default;
};

// Plain pointers to parts; the queue owns none of them.
class RenderQueue
{
public:
    void Add(RenderQueueObject* pObject);
    void AddPart(RenderQueueObjectPart* pPart);
    // The first entry of each of the object's parts, order kept.
    void Remove(RenderQueueObject* pObject);
    // Updates every key, sorts the list in place (the order carries over to
    // the next call) and draws every part in that order.
    void Render();
    size_t GetPartCount() const { return m_Parts.size(); }
    RenderQueueObjectPart* GetPart(size_t index) const { return m_Parts[index]; }
    std::vector<RenderQueueObjectPart*>& GetParts() { return m_Parts; }

    // a before b: key 1 ascending, then key 2 ascending.
    static bool CompareParts(const RenderQueueObjectPart* a, const RenderQueueObjectPart* b);
    // Updates every key, then sorts the list in place; parts whose keys tie
    // keep their order.
    static void Sort(std::vector<RenderQueueObjectPart*>& parts);

private:
    std::vector<RenderQueueObjectPart*> m_Parts;
};

// The number of a Direct3D vertex buffer in the order buffers are first
// asked for (0, 1, 2...); program-wide and never forgotten.
int GetVertexBufferOrdinal(IDirect3DVertexBuffer9* pBuffer);
