// Intrusive, non-atomic reference count of meshes, vertex-animation frames and
// managed textures. Header-only so that the device layer below the scene
// library can derive from it.
#pragma once

class RefCounter
{
public:
    RefCounter() = default;
    // A copy starts uncounted; assignment leaves the target's count alone.
    RefCounter(const RefCounter&) {}
    RefCounter& operator=(const RefCounter&) { return *this; }
    // Frees nothing of the derived object.
    virtual ~RefCounter() = default;

    void AddRef() { ++m_nCount; }
    // The release that ends the last reference deletes the object.
    void Release()
    {
        if (--m_nCount == 0)
        {
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12 devirtualizes the delete of a second base and then mistakes the
// adjusted pointer for one that was never allocated.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
#endif
            delete this;
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        }
    }
    int GetRefCount() const { return m_nCount; }

private:
    int m_nCount = 0;
};
