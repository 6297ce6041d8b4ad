#include "Engine/Registry.h"

#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Engine/StringUtils.h"

#include <shellapi.h>

#include <x86intrin.h>

#include <cstdio>
#include <vector>

namespace
{
// Registry views: the 64-bit view only matters for a 32-bit process on
// 64-bit Windows; elsewhere the flag would be ignored or refused by old systems.
REGSAM ViewFlag(bool bUse64BitView)
{
    return (bUse64BitView && Is64BitWindows()) ? KEY_WOW64_64KEY : 0;
}

// Reads a value of the given type; on success pData holds the bytes read.
bool QueryTypedValue(HKEY hKey, const char* pszValueName, DWORD dwWantedType, std::vector<BYTE>* pData)
{
    DWORD dwType = 0;
    DWORD dwSize = 0;
    if (RegQueryValueExA(hKey, pszValueName, nullptr, &dwType, nullptr, &dwSize) != ERROR_SUCCESS ||
        dwType != dwWantedType)
        return false;
    pData->resize(dwSize);
    DWORD dwRead = dwSize;
    if (RegQueryValueExA(hKey, pszValueName, nullptr, &dwType, dwSize ? pData->data() : nullptr, &dwRead) !=
            ERROR_SUCCESS ||
        dwType != dwWantedType)
        return false;
    pData->resize(dwRead < dwSize ? dwRead : dwSize);
    return true;
}

typedef BOOL(WINAPI* PFN_IsWow64Process)(HANDLE, PBOOL);
typedef void(WINAPI* PFN_GetNativeSystemInfo)(LPSYSTEM_INFO);

// Export of the optional secure-start library: program, arguments, the
// ShellExecute flag; nonzero when it started the program.
typedef int (*PFN_eCreateProcess)(const char*, const char*, int);

// Offers the start to the secure-start library. The library is loaded only
// from the system folder by its full path: a search would let a file of that
// name beside the program or in the current folder run inside us.
bool RunThroughSecureLibrary(const std::string& program, const std::string& arguments, bool bUseShellExecute)
{
    char szSystem[MAX_PATH];
    UINT nLen = GetSystemDirectoryA(szSystem, MAX_PATH);
    if (nLen == 0 || nLen >= MAX_PATH)
        return false;
    const std::string path = FormatString("%s\\Quorrex.dll", szSystem);
    HMODULE hLib = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!hLib)
        return false;
    bool bHandled = false;
    auto pfn = reinterpret_cast<PFN_eCreateProcess>(reinterpret_cast<void*>(GetProcAddress(hLib, "eCreateProcess")));
    if (pfn)
        bHandled = pfn(program.c_str(), arguments.c_str(), bUseShellExecute ? 1 : 0) != 0;
    FreeLibrary(hLib);
    return bHandled;
}

// Performance-counter delay used to time the processor clock. With bBusy
// false it polls once: the cost of the set-up alone.
void CounterDelay(bool bBusy)
{
    LARGE_INTEGER freq;
    if (!QueryPerformanceFrequency(&freq))
        return;
    const LONGLONG target = (freq.QuadPart / 1000) * 50;
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    if (bBusy)
    {
        do
            QueryPerformanceCounter(&now);
        while (now.QuadPart - start.QuadPart < target);
    }
    else
    {
        do
            QueryPerformanceCounter(&now);
        while (now.QuadPart - start.QuadPart == target);
    }
}

int64_t TimedTicks(bool bBusy)
{
    const unsigned long long t0 = __rdtsc();
    CounterDelay(bBusy);
    return static_cast<int64_t>(__rdtsc() - t0);
}
} // namespace

const char* const MakerKey = "Software\\Zorvane";

std::string ProductSettingsKey(const std::string& fullName)
{
    return std::string(MakerKey) + "\\" + fullName;
}

bool Is64BitWindows()
{
    HMODULE hKernel = GetModuleHandleA("kernel32");
    if (!hKernel)
        return false;
    auto pfnNative = reinterpret_cast<PFN_GetNativeSystemInfo>(
        reinterpret_cast<void*>(GetProcAddress(hKernel, "GetNativeSystemInfo")));
    if (!pfnNative)
        return false;
    SYSTEM_INFO si;
    pfnNative(&si);
    auto pfnWow = reinterpret_cast<PFN_IsWow64Process>(
        reinterpret_cast<void*>(GetProcAddress(hKernel, "IsWow64Process")));
    if (!pfnWow)
        return false;
    BOOL bWow = FALSE;
    if (!pfnWow(GetCurrentProcess(), &bWow))
        return false;
    return bWow != FALSE;
}

HRESULT ReadRegistryDword(const char* pszSubKey, const char* pszValueName, DWORD* pdwOut)
{
    return ReadRegistryDword(HKEY_LOCAL_MACHINE, pszSubKey, pszValueName, pdwOut);
}

HRESULT ReadRegistryDword(HKEY hRoot, const char* pszSubKey, const char* pszValueName, DWORD* pdwOut)
{
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_READ | ViewFlag(true), &hKey) != ERROR_SUCCESS)
        return E_FAIL;
    std::vector<BYTE> data;
    bool bRead = QueryTypedValue(hKey, pszValueName, REG_DWORD, &data) && data.size() == sizeof(DWORD);
    if (RegCloseKey(hKey) != ERROR_SUCCESS || !bRead)
        return E_FAIL;
    memcpy(pdwOut, data.data(), sizeof(DWORD));
    return S_OK;
}

HRESULT ReadRegistryString(HKEY hRoot, const char* pszSubKey, const char* pszValueName, std::string* pOut,
                           bool bUse64BitView)
{
    HKEY hKey;
    if (RegOpenKeyExA(hRoot, pszSubKey, 0, KEY_READ | ViewFlag(bUse64BitView), &hKey) != ERROR_SUCCESS)
        return E_FAIL;
    std::vector<BYTE> data;
    bool bRead = QueryTypedValue(hKey, pszValueName, REG_SZ, &data);
    if (RegCloseKey(hKey) != ERROR_SUCCESS || !bRead)
        return E_FAIL;
    if (!data.empty())
    {
        const char* pText = reinterpret_cast<const char*>(data.data());
        size_t nLen = 0;
        while (nLen < data.size() && pText[nLen] != '\0')
            ++nLen;
        pOut->assign(pText, nLen);
    }
    return S_OK;
}

HRESULT WriteRegistryString(HKEY hRoot, const char* pszSubKey, const char* pszValueName, const std::string& value,
                            bool bUse64BitView)
{
    HKEY hKey;
    if (RegCreateKeyExA(hRoot, pszSubKey, 0, const_cast<char*>(""), REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE | ViewFlag(bUse64BitView), nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    if (RegSetValueExA(hKey, pszValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.data()),
                       static_cast<DWORD>(value.size())) != ERROR_SUCCESS)
    {
        RegCloseKey(hKey);
        return E_FAIL;
    }
    RegFlushKey(hKey);
    RegCloseKey(hKey);
    return S_OK;
}

int64_t GetCpuSpeed()
{
    LARGE_INTEGER freq;
    if (!QueryPerformanceFrequency(&freq))
        return -1;
    const int64_t busy = TimedTicks(true);
    const int64_t empty = TimedTicks(false);
    // 50 ms are 50000 microseconds: ticks per microsecond is the clock in MHz.
    return (busy - empty) / 50000;
}

CpuSpeed::CpuSpeed()
{
    m_nMhz = -1;
    m_nMhz = static_cast<int>(GetCpuSpeed());
}

void LoadStringsFile(const std::string& fileName, std::vector<std::string>* pLines)
{
    Storage::IStorage* pStorage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* pFile = pStorage->OpenFile(fileName.c_str());
    const uint32_t nSize = pFile ? pFile->GetSize() : 0;
    std::vector<char> text(nSize);
    const bool bRead = nSize != 0 && pFile->Read(text.data(), nSize);
    pStorage->CloseFile(pFile);
    if (!bRead)
    {
        LogPrintf(&g_Log, "Error: Failed to open strings file name \"%s\".\n", fileName.c_str());
        return;
    }
    // Every '\r' and every '\n' ends a line: a CR LF pair leaves an empty
    // line between, and a text ending in a line break ends with an empty line.
    pLines->clear();
    std::string line;
    for (char c : text)
    {
        if (c == '\r' || c == '\n')
        {
            pLines->push_back(line);
            line.clear();
        }
        else
        {
            line += c;
        }
    }
    pLines->push_back(line);
}

long GetFileSizeByName(const char* pszPath, bool* pbExists)
{
    FILE* pFile = std::fopen(pszPath, "rb");
    if (!pFile)
    {
        if (pbExists)
            *pbExists = false;
        return 0;
    }
    long nPos = std::ftell(pFile);
    std::fseek(pFile, 0, SEEK_END);
    long nSize = std::ftell(pFile);
    std::fseek(pFile, nPos, SEEK_SET);
    std::fclose(pFile);
    if (pbExists)
        *pbExists = true;
    return nSize;
}

bool RunProcess(const std::string& program, const std::string& arguments, bool bUseShellExecute)
{
    std::string secure;
    if (SUCCEEDED(ReadRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", &secure,
                                     false)) &&
        secure == "1" && RunThroughSecureLibrary(program, arguments, bUseShellExecute))
        return true;

    if (bUseShellExecute)
    {
        HINSTANCE hResult = ShellExecuteA(nullptr, nullptr, program.c_str(),
                                          arguments.empty() ? nullptr : arguments.c_str(), nullptr, SW_SHOWNORMAL);
        return reinterpret_cast<INT_PTR>(hResult) > 32;
    }

    std::vector<char> commandLine(arguments.begin(), arguments.end());
    commandLine.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(program.empty() ? nullptr : program.c_str(), arguments.empty() ? nullptr : commandLine.data(),
                        nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool Is24HourTime()
{
    char szTime[2] = {};
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_ITIME, szTime, 2))
        return false;
    return szTime[0] == '1';
}

bool IsUserAdmin()
{
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    PSID pAdmins = nullptr;
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &pAdmins))
        return false;
    BOOL bMember = FALSE;
    if (!CheckTokenMembership(nullptr, pAdmins, &bMember))
        bMember = FALSE;
    FreeSid(pAdmins);
    return bMember != FALSE;
}

bool CheckUserGeoId()
{
    DWORD dwGeoId = 0;
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_RETURN_NUMBER | LOCALE_IGEOID, reinterpret_cast<LPSTR>(&dwGeoId),
                       sizeof(dwGeoId)) &&
        (dwGeoId == 24 || dwGeoId == 244))
        return false;
    return true;
}
