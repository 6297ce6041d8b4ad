// A recording stand-in for IDirect3DDevice9, shared by the device tests.
//
// It either wraps a real device (every call is forwarded, so drawing still
// happens) or stands alone (calls succeed and do nothing; vertex and index
// buffers are plain memory). Either way every call is logged with its
// arguments, and a test can script the result of the next calls of a method
// by name ("Reset", "CreateVertexBuffer", "VertexBuffer::Lock"...): a scripted
// failure is returned without reaching the wrapped device, with any out
// pointer set to null.
//
// It also keeps the device state the calls made (a DeviceStateRecord) and,
// when asked to, a copy of it at every draw (what each draw was drawn with)
// and at every clear.
#pragma once

#include "Harness/DeviceStateRecord.h"

#include <d3d9.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace TestHarness
{
struct DeviceCall
{
    std::string name;
    std::vector<uint64_t> args; // integers as they are, floats as bits, pointers as addresses
};

class CRecordingDevice : public IDirect3DDevice9
{
public:
    // pInner may be null (stand-alone); otherwise a reference is held. A
    // device made this way belongs to the test that made it (on the stack or
    // by pointer): its reference count never deletes it.
    explicit CRecordingDevice(IDirect3DDevice9* pInner = nullptr);
    virtual ~CRecordingDevice();
    // A device that lives as long as anything holds a reference to it, as a
    // COM object does: the caller holds the first reference, and the last
    // Release deletes it (releasing the wrapped device). For a device handed
    // to code that keeps references of its own past the test's view, such as
    // a whole application and its render targets.
    static CRecordingDevice* CreateCounted(IDirect3DDevice9* pInner = nullptr);

    // The next nCount calls of the method return hr; nCount -1: every call.
    // PassThrough as hr lets those calls go on as unscripted ones, so that a
    // later call can be made to fail.
    void Script(const std::string& name, HRESULT hr, int nCount = 1);
    static constexpr HRESULT PassThrough = static_cast<HRESULT>(0x0ACC0001);
    void ClearScripts()
    {
        m_Scripts.clear();
        m_StandingScripts.clear();
    }

    const std::vector<DeviceCall>& Calls() const { return m_Calls; }
    std::vector<DeviceCall> CallsOf(const std::string& name) const;
    size_t CountCalls(const std::string& name) const;
    void ClearCalls() { m_Calls.clear(); }
    // Position of the first call of the name at or after nFrom, -1 if none.
    int FindCall(const std::string& name, size_t nFrom = 0) const;

    // The state the calls that succeeded have set so far.
    const DeviceStateRecord& State() const { return m_State; }
    // While on, every draw call keeps a copy of the state it is drawn with.
    void RecordDrawStates(bool bOn) { m_bRecordDrawStates = bOn; }
    const std::vector<DeviceStateRecord>& DrawStates() const { return m_DrawStates; }
    void ClearDrawStates() { m_DrawStates.clear(); }
    // The same for every clear: the write masks and the scissor test decide
    // what it touches.
    void RecordClearStates(bool bOn) { m_bRecordClearStates = bOn; }
    const std::vector<DeviceStateRecord>& ClearStates() const { return m_ClearStates; }

    // Stand-alone: what GetDeviceCaps reports (by default StreamOffset set
    // and 24-bit vertex indices, all else 0).
    // With a wrapped device, m_bOverrideCaps makes it report these instead.
    D3DCAPS9 m_Caps;
    bool m_bOverrideCaps = false;

    // Used by the buffers of a stand-alone device.
    void Record(const char* pszName, std::initializer_list<uint64_t> args);
    bool TakeScripted(const char* pszName, HRESULT* pResult);
    // Stand-alone buffers alive (each holds a reference to the device).
    int m_nLiveBuffers = 0;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* pCaps) override;
    HRESULT STDMETHODCALLTYPE CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                                 IDirect3DVertexBuffer9** ppBuffer, HANDLE* pShared) override;
    HRESULT STDMETHODCALLTYPE CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DIndexBuffer9** ppBuffer, HANDLE* pShared) override;

private:
    template <class T> static uint64_t Arg(T value)
    {
        if constexpr (std::is_pointer_v<T>)
            return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(value));
        else if constexpr (std::is_same_v<T, float>)
        {
            uint32_t bits;
            std::memcpy(&bits, &value, sizeof(bits));
            return bits;
        }
        else
            return static_cast<uint64_t>(value);
    }

    template <class Call>
    HRESULT Forward(const char* pszName, std::initializer_list<uint64_t> args, Call call, HRESULT standAlone)
    {
        Record(pszName, args);
        HRESULT hr;
        if (TakeScripted(pszName, &hr))
            return hr;
        return m_pInner ? call() : standAlone;
    }

    template <class Call, class Out>
    HRESULT Forward(const char* pszName, std::initializer_list<uint64_t> args, Call call, Out** ppOut,
                    HRESULT standAlone)
    {
        Record(pszName, args);
        HRESULT hr;
        if (TakeScripted(pszName, &hr))
        {
            if (ppOut)
                *ppOut = nullptr;
            return hr;
        }
        if (m_pInner)
            return call();
        if (ppOut)
            *ppOut = nullptr;
        return standAlone;
    }

    // The state a call sets is the device's once the call succeeded.
    template <class Update> HRESULT Track(HRESULT hr, Update update)
    {
        if (SUCCEEDED(hr))
            update();
        return hr;
    }

    // The wrapped device's state as the start of the record; a stand-alone
    // device starts with nothing set.
    void ReadInnerState()
    {
        if (m_pInner)
            m_State.ReadFrom(m_pInner);
        else
            m_State = DeviceStateRecord();
    }

    void NoteDraw()
    {
        if (m_bRecordDrawStates)
            m_DrawStates.push_back(m_State);
    }

    void NoteClear()
    {
        if (m_bRecordClearStates)
            m_ClearStates.push_back(m_State);
    }

    template <class Call> auto Pass(const char* pszName, std::initializer_list<uint64_t> args, Call call)
    {
        Record(pszName, args);
        using R = decltype(call());
        if (m_pInner)
            return call();
        if constexpr (!std::is_void_v<R>)
            return R();
    }

    IDirect3DDevice9* m_pInner;
    ULONG m_nRefs = 1;
    bool m_bCounted = false;
    std::vector<DeviceCall> m_Calls;
    std::map<std::string, std::deque<HRESULT>> m_Scripts;
    std::map<std::string, HRESULT> m_StandingScripts;
    DeviceStateRecord m_State;
    bool m_bRecordDrawStates = false;
    std::vector<DeviceStateRecord> m_DrawStates;
    bool m_bRecordClearStates = false;
    std::vector<DeviceStateRecord> m_ClearStates;

public:
    // Every other method: record, scripted result, forward or stand-alone default.
#include "Harness/RecordingDeviceMethods.inl"
};
} // namespace TestHarness
