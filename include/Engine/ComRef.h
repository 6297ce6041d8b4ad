// One counted reference to a COM object: taken on construction and copy,
// given back on destruction, so that records holding device objects can be
// copied by value.
#pragma once

#include <utility>

template <class T> class CComRef
{
public:
    CComRef() = default;
    // Takes a reference of its own; the caller keeps the one it holds.
    explicit CComRef(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    // Takes over the reference the caller holds, as a creating call hands it out.
    static CComRef Adopt(T* p)
    {
        CComRef ref;
        ref.m_p = p;
        return ref;
    }
    CComRef(const CComRef& other) : CComRef(other.m_p) {}
    CComRef(CComRef&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    CComRef& operator=(CComRef other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }
    ~CComRef() { Reset(); }

    void Reset()
    {
        if (m_p)
            std::exchange(m_p, nullptr)->Release();
    }
    T* Get() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};
