// Worker threads of the streaming classes. A worker idles (waits to be woken)
// until Resume, may idle again when it has nothing to do, and is ended only
// by StopThread, which asks it to stop and waits until it has: an owner calls
// it first in its destructor, before freeing anything the worker uses. Idling
// waits on an event rather than suspending the thread, so a wake-up that
// comes before the worker idles is never lost and a thread is never frozen
// while it holds a lock.
#pragma once

#include <windows.h>

template <int N> class CThreadT
{
public:
    CThreadT()
        : m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)), m_hStop(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
    }
    CThreadT(const CThreadT&) = delete;
    CThreadT& operator=(const CThreadT&) = delete;
    virtual ~CThreadT()
    {
        StopThread();
        if (m_hThread)
            CloseHandle(m_hThread);
        if (m_hWake)
            CloseHandle(m_hWake);
        if (m_hStop)
            CloseHandle(m_hStop);
    }

    virtual HANDLE GetHandle() { return m_hThread; }
    DWORD GetThreadId() const { return m_dwThreadId; }

    // Wakes the worker (the first call starts its work).
    void Resume()
    {
        if (m_hWake)
            SetEvent(m_hWake);
    }

    // Asks the worker to end and waits until it has; safe to call again.
    void StopThread()
    {
        if (!m_hThread || GetCurrentThreadId() == m_dwThreadId)
            return;
        SetEvent(m_hStop);
        WaitForSingleObject(m_hThread, INFINITE);
    }

    // True once StopThread was called.
    bool IsStopRequested() const { return WaitForSingleObject(m_hStop, 0) == WAIT_OBJECT_0; }

protected:
    // For the worker: idles until Resume or StopThread; false means end now.
    bool Suspend()
    {
        HANDLE handles[2] = {m_hStop, m_hWake};
        return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }

    // For the worker: sleeps up to the time unless asked to stop; true means
    // end now.
    bool WaitForStop(DWORD dwMilliseconds) { return WaitForSingleObject(m_hStop, dwMilliseconds) == WAIT_OBJECT_0; }

    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;

private:
    HANDLE m_hWake;
    HANDLE m_hStop;
};

// The thread runs TDerived::Run once it is first resumed; Run's result is its
// exit code.
template <class TDerived, class TBase = CThreadT<1>> class CThreadImpl : public TBase
{
public:
    CThreadImpl()
    {
        this->m_hThread = CreateThread(nullptr, 0, ThreadProc, this, 0, &this->m_dwThreadId);
    }

private:
    static DWORD WINAPI ThreadProc(LPVOID pParameter)
    {
        auto* pThis = static_cast<CThreadImpl*>(pParameter);
        // The derived object is complete only once its owner resumes it.
        if (!pThis->Suspend())
            return 0;
        return static_cast<TDerived*>(pThis)->Run();
    }
};
