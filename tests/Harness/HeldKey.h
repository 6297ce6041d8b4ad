// A key held down in the calling thread's keyboard state, which GetKeyState
// reads, for as long as the object lives.
#pragma once

#include <windows.h>

namespace TestEnv
{
class CHeldKey
{
public:
    explicit CHeldKey(int nKey) : m_nKey(nKey) { Set(0x80); }
    ~CHeldKey() { Set(0); }
    CHeldKey(const CHeldKey&) = delete;
    CHeldKey& operator=(const CHeldKey&) = delete;

private:
    void Set(BYTE value)
    {
        BYTE state[256] = {};
        GetKeyboardState(state);
        state[m_nKey] = value;
        SetKeyboardState(state);
    }
    int m_nKey;
};
} // namespace TestEnv
