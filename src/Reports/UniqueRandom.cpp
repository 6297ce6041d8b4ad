#include "Engine/UniqueRandom.h"

#include <windows.h>
#include <ntsecapi.h>

namespace
{
// A mix of what differs between processes and calls, for a system whose
// random source failed.
unsigned long long FallbackRandom64()
{
    static volatile LONG s_nCalls = 0;
    LARGE_INTEGER counter = {};
    QueryPerformanceCounter(&counter);
    unsigned long long x = static_cast<unsigned long long>(counter.QuadPart) ^
                           (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                           (static_cast<unsigned long long>(InterlockedIncrement(&s_nCalls)) << 48) ^ GetTickCount();
    // splitmix64's finaliser spreads every input bit over the result.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}
} // namespace

unsigned long long UniqueRandom64()
{
    unsigned long long value = 0;
    if (RtlGenRandom(&value, sizeof(value)))
        return value;
    return FallbackRandom64();
}
