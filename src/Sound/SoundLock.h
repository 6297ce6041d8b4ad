// Scoped hold of a critical section, for the streaming classes.
#pragma once

#include <windows.h>

class CSoundLockGuard
{
public:
    explicit CSoundLockGuard(CRITICAL_SECTION& lock) : m_Lock(lock) { EnterCriticalSection(&m_Lock); }
    ~CSoundLockGuard() { LeaveCriticalSection(&m_Lock); }
    CSoundLockGuard(const CSoundLockGuard&) = delete;
    CSoundLockGuard& operator=(const CSoundLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_Lock;
};
