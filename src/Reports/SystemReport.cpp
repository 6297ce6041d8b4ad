/*
 * Writes a description of the machine to the log: time, processor, clock rates, Windows edition,
 * user rights and screensaver. LogSystemInfo runs the steps in order. Collecting is kept apart
 * from wording: LogProcessor and GetWindowsProductName question the system and fill plain fact
 * structures, which BuildCpuFeatureList and BuildWindowsProductName turn into text without any
 * system call. The Windows name grows piece by piece in one 256-byte buffer. Functions that some
 * Windows versions lack are looked up at run time, with a fallback when they are absent.
 */
#include "Engine/SystemReport.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/Timer.h"

#include <cpuid.h>
#include <powrprof.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
// One record per processor as CallNtPowerInformation(ProcessorInformation)
// fills it; the SDK headers of the cross compiler do not carry it.
struct ProcessorPowerInformation
{
    ULONG Number;
    ULONG MaxMhz;
    ULONG CurrentMhz;
    ULONG MhzLimit;
    ULONG MaxIdleState;
    ULONG CurrentIdleState;
};
// Six fields of 4 bytes. The system writes the records back to back, so any other size would shift
// the values of the cores after the first.
static_assert(sizeof(ProcessorPowerInformation) == 24, "layout of PROCESSOR_POWER_INFORMATION");

// szBuffer must be 256 bytes long and already hold a terminated string. Text that does not fit is
// cut: with 250 characters in use, 6 bytes are left, which take 5 more characters and the
// terminator.
void Append(char* szBuffer, const char* pszText)
{
    size_t nUsed = std::strlen(szBuffer);
    if (nUsed < 255)
        std::snprintf(szBuffer + nUsed, 256 - nUsed, "%s", pszText);
}

// Finds modules that are already loaded and takes no reference to them, so there is nothing to
// free. Null means that the module or the function is missing, and callers must test for it.
template <class Fn> Fn LookUp(const char* pszModule, const char* pszName)
{
    HMODULE hModule = GetModuleHandleA(pszModule);
    return hModule ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName))) : nullptr;
}

// To a 32-bit process on 64-bit Windows, GetSystemInfo describes a 32-bit processor. The native
// call gives the real architecture, on which the "64-bit" ending of the product name depends.
void GetNativeSystemInfoIfAny(SYSTEM_INFO* pInfo)
{
    using GetNativeFn = void(WINAPI*)(LPSYSTEM_INFO);
    GetNativeFn pfnNative = LookUp<GetNativeFn>("kernel32.dll", "GetNativeSystemInfo");
    if (pfnNative)
        pfnNative(pInfo);
    else
        GetSystemInfo(pInfo);
}

struct EditionName
{
    DWORD dwType;
    const char* pszText;
};

// The numbers are the product types that GetProductInfo returns. The two tables word the same
// number differently: 48 is "Pro" here and "Professional" in the table for version 6.
const EditionName kWindows10Editions[] = {
    {4, "Enterprise"},
    {27, "Enterprise N"},
    {48, "Pro"},
    {49, "Pro N"},
    {70, "Enterprise E"},
    {72, "Enterprise Evaluation"},
    {84, "Enterprise N Evaluation"},
    {98, "Home N"},
    {99, "Home China"},
    {100, "Home Single Language"},
    {101, "Home"},
    {121, "Education"},
    {122, "Education N"},
    {123, "IoT Core"},
    {125, "Enterprise 2015 LTSB"},
    {126, "Enterprise 2015 LTSB N"},
    {129, "Enterprise 2015 LTSB Evaluation"},
    {130, "Enterprise 2015 LTSB N Evaluation"},
    {161, "Pro for Workstations"},
    {162, "Pro for Workstations N"},
};

const EditionName kWindows6Editions[] = {
    {1, "Ultimate Edition"},
    {2, "Home Basic Edition"},
    {3, "Home Premium Edition"},
    {4, "Enterprise Edition"},
    {10, "Enterprise Edition"},
    {6, "Business Edition"},
    {7, "Standard Edition"},
    {8, "Datacenter Edition"},
    {9, "Small Business Server"},
    {11, "Starter Edition"},
    {12, "Datacenter Edition (core installation)"},
    {13, "Standard Edition (core installation)"},
    {14, "Enterprise Edition (core installation)"},
    {15, "Enterprise Edition for Itanium-based Systems"},
    {17, "Web Server Edition"},
    {18, "Cluster Server Edition"},
    {25, "Small Business Server Premium Edition"},
    {48, "Professional"},
};

// A number that is not in the table adds nothing. That covers 0, which GetWindowsProductName
// stores when the query fails.
template <size_t N> void AppendEdition(char* szBuffer, const EditionName (&table)[N], DWORD dwType)
{
    for (const EditionName& e : table)
        if (e.dwType == dwType)
        {
            Append(szBuffer, e.pszText);
            return;
        }
}

// The order of the tests matters where several suite bits are set: with both the datacenter and
// the enterprise bit the result is Datacenter.
void AppendServer2003Edition(char* szBuffer, const OSVERSIONINFOEXA& v, WORD wArchitecture)
{
    const WORD wSuite = v.wSuiteMask;
    if (wArchitecture == PROCESSOR_ARCHITECTURE_IA64)
    {
        // With neither bit set nothing is added here, whereas the other architectures fall back to
        // a Standard edition.
        if (wSuite & VER_SUITE_DATACENTER)
            Append(szBuffer, "Datacenter Edition for Itanium-based Systems");
        else if (wSuite & VER_SUITE_ENTERPRISE)
            Append(szBuffer, "Enterprise Edition for Itanium-based Systems");
    }
    else if (wArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
    {
        if (wSuite & VER_SUITE_DATACENTER)
            Append(szBuffer, "Datacenter x64 Edition");
        else if (wSuite & VER_SUITE_ENTERPRISE)
            Append(szBuffer, "Enterprise x64 Edition");
        else
            Append(szBuffer, "Standard x64 Edition");
    }
    else if (wSuite & VER_SUITE_COMPUTE_SERVER)
        Append(szBuffer, "Compute Cluster Edition");
    else if (wSuite & VER_SUITE_DATACENTER)
        Append(szBuffer, "Datacenter Edition");
    else if (wSuite & VER_SUITE_ENTERPRISE)
        Append(szBuffer, "Enterprise Edition");
    else if (wSuite & VER_SUITE_BLADE)
        Append(szBuffer, "Web Edition");
    else
        Append(szBuffer, "Standard Edition");
}

// The processor clock from the time-stamp counter over a 50 ms busy wait.
int MeasureCpuMhz()
{
    LARGE_INTEGER frequency, start, now;
    if (!QueryPerformanceFrequency(&frequency) || !QueryPerformanceCounter(&start))
        return -1;
    // A twentieth of a second is 50 ms, or 50000 microseconds, and ticks per microsecond are MHz:
    // 150000000 ticks / 50000 = 3000 MHz. The divisor below must change together with this wait.
    const LONGLONG nWait = frequency.QuadPart / 20;
    const unsigned long long nTscStart = __builtin_ia32_rdtsc();
    // The body runs before the test because now has no value until the first query.
    do
        QueryPerformanceCounter(&now);
    while (now.QuadPart - start.QuadPart < nWait);
    return static_cast<int>((__builtin_ia32_rdtsc() - nTscStart) / 50000);
}

void LogProcessor()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    // Leaf 0 returns the highest basic leaf in EAX and the vendor's name in EBX, EDX, ECX, in that
    // order. The copies below therefore take b, d, c: "Genu", "ineI", "ntel". The thirteenth byte
    // stays zero and ends the string.
    __cpuid(0, a, b, c, d);
    CpuIdFacts facts = {};
    facts.nMaxBasicLeaf = a;
    char szVendor[13] = {};
    std::memcpy(szVendor, &b, 4);
    std::memcpy(szVendor + 4, &d, 4);
    std::memcpy(szVendor + 8, &c, 4);
    if (std::strcmp(szVendor, "AuthenticAMD") == 0)
        facts.vendor = CpuVendor::Amd;
    else if (std::strcmp(szVendor, "GenuineIntel") == 0)
        facts.vendor = CpuVendor::Intel;

    __cpuid(0x80000000, a, b, c, d);
    facts.nMaxExtendedLeaf = a;
    // The brand text fills the three leaves 0x80000002 to 0x80000004, 16 bytes each; a processor
    // that does not reach the last one is logged by vendor alone.
    if (facts.nMaxExtendedLeaf < 0x80000004)
    {
        LogPrintf(&g_Log, "CPU: %s\n", szVendor);
    }
    else
    {
        unsigned brand[12];
        for (unsigned i = 0; i < 3; ++i)
            __cpuid(0x80000002 + i, brand[i * 4], brand[i * 4 + 1], brand[i * 4 + 2], brand[i * 4 + 3]);
        // One byte more than the 48 copied, as the processor's text may fill them all without a
        // terminator.
        char szBrand[49] = {};
        std::memcpy(szBrand, brand, 48);
        for (size_t n = std::strlen(szBrand); n > 0 && szBrand[n - 1] == ' '; --n)
            szBrand[n - 1] = '\0';
        LogPrintf(&g_Log, "CPU: %s (%s)\n", szBrand, szVendor);
    }
    // A leaf above the reported maximum returns unrelated data, so both queries are guarded. Bits
    // that were not read stay zero from the initialisation of facts.
    if (facts.nMaxBasicLeaf >= 1)
        __cpuid(1, a, b, facts.nEcx1, facts.nEdx1);
    if (facts.nMaxExtendedLeaf >= 0x80000001)
        __cpuid(0x80000001, a, b, c, facts.nExtEdx1);
    LogPrintf(&g_Log, " features: %s\n", BuildCpuFeatureList(facts).c_str());
}

void LogClock()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const DWORD nProcessors = info.dwNumberOfProcessors;
    std::vector<ProcessorPowerInformation> power;
    try
    {
        // One record for each processor: the call below fails if the buffer is too small for them
        // all. When memory runs out, only the clock lines are left out of the log.
        power.resize(nProcessors);
    }
    catch (const std::bad_alloc&)
    {
        return;
    }
    const ULONG nBytes = static_cast<ULONG>(nProcessors * sizeof(ProcessorPowerInformation));
    NTSTATUS status = CallNtPowerInformation(ProcessorInformation, nullptr, 0, power.data(), nBytes);
    if (status == 0)
    {
        for (DWORD i = 0; i < nProcessors; ++i)
            LogPrintf(&g_Log, " core %i frequency: current %u Mhz, maximum %u Mhz\n", static_cast<int>(i),
                      static_cast<unsigned>(power[i].CurrentMhz), static_cast<unsigned>(power[i].MaxMhz));
        return;
    }
    // The measurement takes 50 ms of full load, so it runs only when the system gives no figures.
    // It yields one value for the core it runs on, not one per core.
    int nMhz = MeasureCpuMhz();
    LogPrintf(&g_Log, "CallNtPowerInformation call failed (error: %x).\n", static_cast<unsigned>(status));
    LogPrintf(&g_Log, "CPU ~ %i Mhz.\n", nMhz);
}

} // namespace

std::string BuildCpuFeatureList(const CpuIdFacts& f)
{
    // Each word brings its own trailing space, so a list that is not empty ends with one. With
    // nEdx1 = 0x06800001 and no other bits, bits 0, 23, 25 and 26 are set and the result is "FPU
    // MMX SSE SSE2 ".
    std::string list;
    auto add = [&](bool bHas, const char* pszWord) {
        if (bHas)
            list += pszWord;
    };
    if (f.nMaxBasicLeaf >= 1)
    {
        add(f.nEdx1 & (1u << 0), "FPU ");
        add(f.nEdx1 & (1u << 23), "MMX ");
        add(f.nEdx1 & (1u << 25), "SSE ");
        add(f.nEdx1 & (1u << 26), "SSE2 ");
        add(f.nEcx1 & (1u << 0), "SSE3 ");
        // These two words are reserved for Intel: another vendor's processor that sets the same
        // bits does not get them.
        if (f.vendor == CpuVendor::Intel)
        {
            add(f.nEcx1 & (1u << 9), "SSSE3 ");
            add(f.nEcx1 & (1u << 7), "EST ");
        }
        add(f.nEdx1 & (1u << 28), "HTT ");
    }
    // The maximum is checked here again, so that facts filled by another caller do not list bits
    // of a leaf the processor lacks.
    if (f.vendor == CpuVendor::Amd && f.nMaxExtendedLeaf >= 0x80000001)
    {
        add(f.nExtEdx1 & (1u << 31), "3DNow! ");
        add(f.nExtEdx1 & (1u << 30), "Ex3DNow! ");
        add(f.nExtEdx1 & (1u << 22), "MmxExt ");
    }
    return list;
}

// Works from the facts alone. Version 10.0, build 19045, a workstation, product type 48, no
// service pack and AMD64 give "Microsoft Windows 10 Pro (build 19045), 64-bit".
bool BuildWindowsProductName(const WindowsVersionFacts& facts, char szBuffer[256])
{
    const OSVERSIONINFOEXA& v = facts.version;
    // Append looks for the end of the text, so the buffer must hold an empty string first. After a
    // false result it stays empty.
    szBuffer[0] = '\0';
    if (v.dwPlatformId != VER_PLATFORM_WIN32_NT || v.dwMajorVersion <= 4)
        return false;
    const bool bWorkstation = v.wProductType == VER_NT_WORKSTATION;
    const WORD wArchitecture = facts.wProcessorArchitecture;
    Append(szBuffer, "Microsoft ");
    if (v.dwMajorVersion == 10)
    {
        // Windows 11 still reports version 10.0 and differs by build alone: 19045 is Windows 10,
        // 22631 is Windows 11.
        if (v.dwMinorVersion == 0 && bWorkstation)
            Append(szBuffer, v.dwBuildNumber < 22000 ? "Windows 10 " : "Windows 11 ");
        else
            Append(szBuffer, "Windows Server 2016 ");
        AppendEdition(szBuffer, kWindows10Editions, facts.dwProductType);
    }
    else if (v.dwMajorVersion == 6)
    {
        // Both lists are indexed by the minor version, so their order is fixed: 6.1 is Windows 7
        // or Server 2008 R2. The check below keeps the index within the four entries.
        static const char* const kWorkstations[] = {"Windows Vista ", "Windows 7 ", "Windows 8 ", "Windows 8.1 "};
        static const char* const kServers[] = {"Windows Server 2008 ", "Windows Server 2008 R2 ",
                                               "Windows Server 2012 ", "Windows Server 2012 R2 "};
        if (v.dwMinorVersion <= 3)
            Append(szBuffer, bWorkstation ? kWorkstations[v.dwMinorVersion] : kServers[v.dwMinorVersion]);
        AppendEdition(szBuffer, kWindows6Editions, facts.dwProductType);
    }
    else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 2)
    {
        // Version 5.2 is shared by several products, and the first test that matches decides. The
        // 64-bit Windows XP is the workstation among them and gets no server edition below.
        if (facts.bServerR2)
            Append(szBuffer, "Windows Server 2003 R2, ");
        else if (v.wSuiteMask & VER_SUITE_STORAGE_SERVER)
            Append(szBuffer, "Windows Storage Server 2003");
        else if (v.wSuiteMask & VER_SUITE_WH_SERVER)
            Append(szBuffer, "Windows Home Server");
        else if (bWorkstation && wArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            Append(szBuffer, "Windows XP Professional x64 Edition");
        else
            Append(szBuffer, "Windows Server 2003, ");
        if (!bWorkstation)
            AppendServer2003Edition(szBuffer, v, wArchitecture);
    }
    else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 1)
    {
        Append(szBuffer, "Windows XP ");
        Append(szBuffer, (v.wSuiteMask & VER_SUITE_PERSONAL) ? "Home Edition" : "Professional");
    }
    else if (v.dwMajorVersion == 5 && v.dwMinorVersion == 0)
    {
        Append(szBuffer, "Windows 2000 ");
        if (bWorkstation)
            Append(szBuffer, "Professional");
        else if (v.wSuiteMask & VER_SUITE_DATACENTER)
            Append(szBuffer, "Datacenter Server");
        else if (v.wSuiteMask & VER_SUITE_ENTERPRISE)
            Append(szBuffer, "Advanced Server");
        else
            Append(szBuffer, "Server");
    }
    // The service pack goes between edition and build, as in "Microsoft Windows XP Professional
    // Service Pack 3 (build 2600)".
    if (v.szCSDVersion[0])
    {
        Append(szBuffer, " ");
        Append(szBuffer, v.szCSDVersion);
    }
    char szBuild[32];
    std::snprintf(szBuild, sizeof(szBuild), " (build %d)", static_cast<int>(v.dwBuildNumber));
    Append(szBuffer, szBuild);
    // Older versions get no such ending; the 64-bit Windows XP already carries "x64" in its name.
    // Architectures other than these two add nothing.
    if (v.dwMajorVersion >= 6)
    {
        if (wArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
            Append(szBuffer, ", 64-bit");
        else if (wArchitecture == PROCESSOR_ARCHITECTURE_INTEL)
            Append(szBuffer, ", 32-bit");
    }
    return true;
}

bool GetNtVersion(OSVERSIONINFOA& out)
{
    // Takes a reference to the module, which FreeLibrary gives back below whether or not the
    // function was found.
    HMODULE hNtdll = LoadLibraryA("ntdll.dll");
    if (!hNtdll)
        return false;
    using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
    auto pfnGetVersion =
        reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void*>(GetProcAddress(hNtdll, "RtlGetVersion")));
    bool bResult = false;
    if (pfnGetVersion)
    {
        OSVERSIONINFOW wide = {};
        // The size must be set before the call, since it tells the function which form of the
        // structure it was given.
        wide.dwOSVersionInfoSize = sizeof(wide);
        pfnGetVersion(&wide);
        out.dwOSVersionInfoSize = 156;
        out.dwMajorVersion = wide.dwMajorVersion;
        out.dwMinorVersion = wide.dwMinorVersion;
        out.dwBuildNumber = wide.dwBuildNumber;
        out.dwPlatformId = wide.dwPlatformId;
        // Keeps the low byte of each character, which is enough for ASCII text such as "Service
        // Pack 1". The terminating zero is copied with the rest.
        for (size_t i = 0; i < 128; ++i)
            out.szCSDVersion[i] = static_cast<char>(wide.szCSDVersion[i] & 0xFF);
        bResult = true;
    }
    FreeLibrary(hNtdll);
    return bResult;
}

bool GetWindowsProductName(char szBuffer[256])
{
    szBuffer[0] = '\0';
    WindowsVersionFacts facts = {};
    // The size of the extended structure asks for the suite mask and the product type as well,
    // which the plain one lacks. The cast works because both begin with the same fields.
    facts.version.dwOSVersionInfoSize = sizeof(facts.version);
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&facts.version)))
        return false;
    // Without a compatibility manifest GetVersionExA reports Windows 8 on
    // every later Windows; ntdll tells the truth about the numbers.
    OSVERSIONINFOA nt = {};
    if (GetNtVersion(nt))
    {
        // Only the three numbers are replaced. Platform, service pack, suite mask and product type
        // stay as GetVersionExA gave them, and if ntdll gives no answer, so do the numbers.
        facts.version.dwMajorVersion = nt.dwMajorVersion;
        facts.version.dwMinorVersion = nt.dwMinorVersion;
        facts.version.dwBuildNumber = nt.dwBuildNumber;
    }
    SYSTEM_INFO info = {};
    GetNativeSystemInfoIfAny(&info);
    facts.wProcessorArchitecture = info.wProcessorArchitecture;
    using GetProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    // GetProductInfo came with Windows Vista, so it is looked up and called from version 6 on. It
    // takes the version as arguments and must therefore follow the correction above.
    GetProductInfoFn pfnProductInfo = LookUp<GetProductInfoFn>("kernel32.dll", "GetProductInfo");
    if (pfnProductInfo && facts.version.dwMajorVersion >= 6 &&
        !pfnProductInfo(facts.version.dwMajorVersion, facts.version.dwMinorVersion, 0, 0, &facts.dwProductType))
        facts.dwProductType = 0;
    facts.bServerR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    return BuildWindowsProductName(facts, szBuffer);
}

std::string GetWindowsVersionName()
{
    char szName[256];
    // The text is copied into the returned string before szName goes out of scope. The fixed text
    // stands for a failed query and for versions that BuildWindowsProductName refuses.
    return GetWindowsProductName(szName) ? szName : "Unsupported Windows version";
}

void LogSystemInfo()
{
    // The program's clock: a testing run reports its fixed test date.
    SYSTEMTIME now;
    GetAppLocalTime(&now);
    LogPrintf(&g_Log, "Local date/time: %02u.%02u.%02u %02u %02u:%02u:%02u\n", now.wDay, now.wMonth, now.wYear,
              now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond);
    LogProcessor();
    LogClock();
    const std::string edition = GetWindowsVersionName() + "\n";
    // The name is passed as an argument, not as the format, so a '%' in it would be printed as it
    // is.
    LogPrintf(&g_Log, "%s", edition.c_str());
    LogPrintf(&g_Log, "User has administrative rights: %s\n", IsUserAdmin() ? "yes" : "no");
    BOOL bActive = FALSE;
    // A setting that cannot be read leaves its line out, so a missing line means unknown, not
    // "no".
    if (SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &bActive, 0))
        LogPrintf(&g_Log, "Screensaver active: %s\n", bActive ? "yes" : "no");
    int nTimeout = 0;
    // The system gives this time in seconds.
    if (SystemParametersInfoA(SPI_GETSCREENSAVETIMEOUT, 0, &nTimeout, 0))
        LogPrintf(&g_Log, "Screensaver timeout: %i\n", nTimeout);
}
