// The helpers of DXUtil that need no Direct3D: the application clock, typed
// registry values, string conversion and the debugger trace.
#include "Engine/DXUtil.h"

#include "Engine/Timer.h"

#include <intrin.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace DXUtil
{
namespace
{
struct AppClockState
{
    bool bInitialised = false;
    bool bPerformanceCounter = false;
    bool bStopped = false;
    // Counter ticks with the performance counter, seconds without.
    double frequency = 1.0;
    double base = 0.0;
    double stop = 0.0;
} s_Clock;

double ReadClock()
{
    if (s_Clock.bPerformanceCounter)
    {
        LARGE_INTEGER counter;
        AppQueryPerformanceCounter(&counter);
        return static_cast<double>(counter.QuadPart);
    }
    return GetAppTickCount() * 0.001;
}
} // namespace

float AppTimer(int command)
{
    if (!s_Clock.bInitialised)
    {
        LARGE_INTEGER frequency;
        s_Clock.bPerformanceCounter = AppQueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0;
        s_Clock.frequency = s_Clock.bPerformanceCounter ? static_cast<double>(frequency.QuadPart) : 1.0;
        s_Clock.bInitialised = true;
    }
    if (command != AppTimerStart && command != AppTimerStop && command != AppTimerGetTime)
        return -1.0f;

    // A stopped clock reads as the moment it was stopped. Whether it is
    // stopped is kept apart from the stop reading, which may be 0 itself.
    const double reading = (s_Clock.bStopped && command != AppTimerStart) ? s_Clock.stop : ReadClock();
    switch (command)
    {
    case AppTimerGetTime:
        return static_cast<float>((reading - s_Clock.base) / s_Clock.frequency);
    case AppTimerStop:
        s_Clock.stop = reading;
        s_Clock.bStopped = true;
        return 0.0f;
    default: // AppTimerStart
        s_Clock.base += reading - (s_Clock.bStopped ? s_Clock.stop : 0.0);
        s_Clock.stop = 0.0;
        s_Clock.bStopped = false;
        return 0.0f;
    }
}

uint64_t ReadTimeStamp()
{
    return __rdtsc();
}

namespace
{
// Queries a value of one of the accepted types and exactly the expected size
// (any size up to it for strings); false leaves nothing usable in pData.
bool QueryValue(HKEY key, const char* pszName, DWORD type1, DWORD type2, void* pData, DWORD* pSize)
{
    DWORD type = 0;
    if (RegQueryValueExA(key, pszName, nullptr, &type, static_cast<BYTE*>(pData), pSize) != ERROR_SUCCESS)
        return false;
    return type == type1 || type == type2;
}
} // namespace

HRESULT ReadRegString(HKEY key, const char* pszName, char* pszValue, DWORD size, const char* pszDefault)
{
    if (!pszValue || size == 0)
        return E_FAIL;
    DWORD bytes = size;
    if (QueryValue(key, pszName, REG_SZ, REG_EXPAND_SZ, pszValue, &bytes))
    {
        // The stored text need not carry its terminator: add one, and refuse
        // a text that fills the buffer without one.
        if (bytes > 0 && pszValue[bytes - 1] == '\0')
            return S_OK;
        if (bytes < size)
        {
            pszValue[bytes] = '\0';
            return S_OK;
        }
    }
    CopyAnsi(pszValue, pszDefault ? pszDefault : "", static_cast<int>(size));
    return E_FAIL;
}

HRESULT WriteRegString(HKEY key, const char* pszName, const char* pszValue)
{
    const DWORD bytes = static_cast<DWORD>(std::strlen(pszValue) + 1);
    return RegSetValueExA(key, pszName, 0, REG_SZ, reinterpret_cast<const BYTE*>(pszValue), bytes) == ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}

namespace
{
// A value of one type and exactly the size of T, or the default.
template <class T> HRESULT ReadFixed(HKEY key, const char* pszName, DWORD type, T* pValue, const T& defaultValue)
{
    T value;
    DWORD bytes = sizeof(value);
    if (QueryValue(key, pszName, type, type, &value, &bytes) && bytes == sizeof(value))
    {
        *pValue = value;
        return S_OK;
    }
    *pValue = defaultValue;
    return E_FAIL;
}

template <class T> HRESULT WriteFixed(HKEY key, const char* pszName, DWORD type, const T& value)
{
    return RegSetValueExA(key, pszName, 0, type, reinterpret_cast<const BYTE*>(&value), sizeof(value)) ==
                   ERROR_SUCCESS
               ? S_OK
               : E_FAIL;
}
} // namespace

HRESULT ReadRegInt(HKEY key, const char* pszName, DWORD* pValue, DWORD defaultValue)
{
    return ReadFixed(key, pszName, REG_DWORD, pValue, defaultValue);
}

HRESULT WriteRegInt(HKEY key, const char* pszName, DWORD value)
{
    return WriteFixed(key, pszName, REG_DWORD, value);
}

HRESULT ReadRegBool(HKEY key, const char* pszName, BOOL* pValue, BOOL defaultValue)
{
    // Stored as a DWORD, as WriteRegBool writes it.
    DWORD value = 0;
    const HRESULT hr = ReadRegInt(key, pszName, &value, static_cast<DWORD>(defaultValue));
    *pValue = static_cast<BOOL>(value);
    return hr;
}

HRESULT WriteRegBool(HKEY key, const char* pszName, BOOL value)
{
    return WriteRegInt(key, pszName, static_cast<DWORD>(value));
}

HRESULT ReadRegGuid(HKEY key, const char* pszName, GUID* pValue, const GUID& defaultValue)
{
    return ReadFixed(key, pszName, REG_BINARY, pValue, defaultValue);
}

HRESULT WriteRegGuid(HKEY key, const char* pszName, GUID value)
{
    return WriteFixed(key, pszName, REG_BINARY, value);
}

namespace
{
// Copies what convert makes of the source into a destination of
// destinationChars characters (-1: the source's length plus one), cut to fit
// and always terminated. The conversion runs whole first: one into a buffer
// too small fails and leaves the buffer undefined.
template <class TOut, class TIn, class Convert>
void CopyBounded(TOut* pDestination, const TIn* pSource, int destinationChars, Convert convert)
{
    if (!pDestination || !pSource)
        return;
    const size_t sourceChars = std::char_traits<TIn>::length(pSource);
    if (destinationChars == -1)
        destinationChars = static_cast<int>(sourceChars) + 1;
    if (destinationChars < 1)
        return;
    const std::basic_string<TOut> converted = convert(pSource);
    const size_t copy = std::min(std::char_traits<TOut>::length(converted.c_str()),
                                 static_cast<size_t>(destinationChars - 1));
    std::char_traits<TOut>::move(pDestination, converted.c_str(), copy);
    pDestination[copy] = TOut();
}
} // namespace

void AnsiToWide(wchar_t* pszDestination, const char* pszSource, int destinationChars)
{
    CopyBounded(pszDestination, pszSource, destinationChars, [](const char* pszText) {
        const int chars = MultiByteToWideChar(CP_ACP, 0, pszText, -1, nullptr, 0);
        std::wstring converted(chars > 0 ? static_cast<size_t>(chars) : 1, L'\0');
        if (chars > 0)
            MultiByteToWideChar(CP_ACP, 0, pszText, -1, &converted[0], chars);
        return converted;
    });
}

void WideToAnsi(char* pszDestination, const wchar_t* pszSource, int destinationChars)
{
    CopyBounded(pszDestination, pszSource, destinationChars, [](const wchar_t* pszText) {
        const int bytes = WideCharToMultiByte(CP_ACP, 0, pszText, -1, nullptr, 0, nullptr, nullptr);
        std::string converted(bytes > 0 ? static_cast<size_t>(bytes) : 1, '\0');
        if (bytes > 0)
            WideCharToMultiByte(CP_ACP, 0, pszText, -1, &converted[0], bytes, nullptr, nullptr);
        return converted;
    });
}

void CopyAnsi(char* pszDestination, const char* pszSource, int destinationChars)
{
    CopyBounded(pszDestination, pszSource, destinationChars, [](const char* pszText) { return std::string(pszText); });
}

HRESULT TraceToDebugger(const char* pszFile, long line, HRESULT result, const char* pszMessage)
{
    // snprintf cuts a prefix that does not fit instead of running past.
    char szBuffer[256];
    std::snprintf(szBuffer, sizeof(szBuffer), "%s(%ld): ", pszFile ? pszFile : "", line);
    OutputDebugStringA(szBuffer);
    if (pszMessage)
        OutputDebugStringA(pszMessage);
    if (FAILED(result))
    {
        std::snprintf(szBuffer, sizeof(szBuffer), "(hr=%08lx)\n", static_cast<unsigned long>(result));
        OutputDebugStringA(szBuffer);
    }
    OutputDebugStringA("\n");
    return result;
}
} // namespace DXUtil
