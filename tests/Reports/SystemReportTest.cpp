/*
 * Tests the system report from its parts up to the whole. The Windows edition text and the CPU
 * feature list are built from plain structs of facts, so tables of made-up machines can stand in
 * for real ones, whatever computer runs the tests. The remaining tests use the real system: they
 * match the complete log output against one pattern and compare the version numbers that different
 * calls return.
 */
#include "Engine/SystemReport.h"

#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace
{
struct EditionCase
{
    // Becomes the last piece of the gtest name, so it must be unique and without spaces or
    // punctuation.
    const char* name;
    DWORD dwMajor, dwMinor, dwBuild;
    BYTE nProductType;
    WORD wSuite;
    WORD wArchitecture;
    DWORD dwEdition;
    bool bServerR2;
    const char* pszServicePack;
    const char* pszExpected; // null: no edition text
};

class WindowsEditionTest : public testing::TestWithParam<EditionCase>
{
};

TEST_P(WindowsEditionTest, NamesEdition)
{
    const EditionCase& c = GetParam();
    WindowsVersionFacts facts = {};
    // Facts start zeroed and are filled as the version call would fill them; what a case does not
    // set stays 0.
    facts.version.dwOSVersionInfoSize = sizeof(facts.version);
    facts.version.dwPlatformId = VER_PLATFORM_WIN32_NT;
    facts.version.dwMajorVersion = c.dwMajor;
    facts.version.dwMinorVersion = c.dwMinor;
    facts.version.dwBuildNumber = c.dwBuild;
    facts.version.wProductType = c.nProductType;
    facts.version.wSuiteMask = c.wSuite;
    // Copied without a length check, so a case's service pack text must fit the 128 characters of
    // szCSDVersion.
    std::strcpy(facts.version.szCSDVersion, c.pszServicePack);
    facts.wProcessorArchitecture = c.wArchitecture;
    facts.dwProductType = c.dwEdition;
    facts.bServerR2 = c.bServerR2;
    char szName[256] = "untouched";
    bool bBuilt = BuildWindowsProductName(facts, szName);
    // The return value is checked in both directions, but the text only when one is expected, so
    // the buffer's content after a refusal is left open.
    EXPECT_EQ(bBuilt, c.pszExpected != nullptr);
    if (c.pszExpected)
    {
        EXPECT_STREQ(szName, c.pszExpected);
    }
}

const WORD kX64 = PROCESSOR_ARCHITECTURE_AMD64;
const WORD kX86 = PROCESSOR_ARCHITECTURE_INTEL;
const BYTE kWorkstation = VER_NT_WORKSTATION;
const BYTE kServer = VER_NT_SERVER;

// Rows differ in few inputs to show which one decides. Windows 11 and 10 are both version 10.0 and
// part by build (22631 against 19045), and the same edition 48 reads "Pro" in both. The 5.x rows
// carry edition 0 and get their names from the product type, suite mask, architecture and R2 flag.
// The closing "64-bit" or "32-bit" appears from 6.0 on, but not for ARM64 or the 5.x rows. Version
// 4.0 has no name at all.
INSTANTIATE_TEST_SUITE_P(
    Editions, WindowsEditionTest,
    testing::Values(
        EditionCase{"Windows11Pro", 10, 0, 22631, kWorkstation, 0, kX64, 48, false, "",
                    "Microsoft Windows 11 Pro (build 22631), 64-bit"},
        EditionCase{"Windows10Home32", 10, 0, 19045, kWorkstation, 0, kX86, 101, false, "",
                    "Microsoft Windows 10 Home (build 19045), 32-bit"},
        EditionCase{"Windows10Server", 10, 0, 14393, kServer, 0, kX64, 7, false, "",
                    "Microsoft Windows Server 2016  (build 14393), 64-bit"},
        EditionCase{"Windows10OnArm", 10, 0, 19045, kWorkstation, 0, PROCESSOR_ARCHITECTURE_ARM64, 48, false, "",
                    "Microsoft Windows 10 Pro (build 19045)"},
        EditionCase{"Windows7Sp1", 6, 1, 7601, kWorkstation, 0, kX64, 1, false, "Service Pack 1",
                    "Microsoft Windows 7 Ultimate Edition Service Pack 1 (build 7601), 64-bit"},
        EditionCase{"VistaEnterprise", 6, 0, 6002, kWorkstation, 0, kX86, 10, false, "",
                    "Microsoft Windows Vista Enterprise Edition (build 6002), 32-bit"},
        EditionCase{"Server2012R2", 6, 3, 9600, kServer, 0, kX64, 8, false, "",
                    "Microsoft Windows Server 2012 R2 Datacenter Edition (build 9600), 64-bit"},
        EditionCase{"XpHome", 5, 1, 2600, kWorkstation, VER_SUITE_PERSONAL, kX86, 0, false, "Service Pack 3",
                    "Microsoft Windows XP Home Edition Service Pack 3 (build 2600)"},
        EditionCase{"XpX64", 5, 2, 3790, kWorkstation, 0, kX64, 0, false, "",
                    "Microsoft Windows XP Professional x64 Edition (build 3790)"},
        EditionCase{"Server2003R2", 5, 2, 3790, kServer, VER_SUITE_ENTERPRISE, kX64, 0, true, "",
                    "Microsoft Windows Server 2003 R2, Enterprise x64 Edition (build 3790)"},
        EditionCase{"Server2003Web", 5, 2, 3790, kServer, VER_SUITE_BLADE, kX86, 0, false, "",
                    "Microsoft Windows Server 2003, Web Edition (build 3790)"},
        EditionCase{"Windows2000", 5, 0, 2195, kServer, VER_SUITE_ENTERPRISE, kX86, 0, false, "",
                    "Microsoft Windows 2000 Advanced Server (build 2195)"},
        // Names that used to carry typos, and the server of Windows 8.
        EditionCase{"Windows10EnterpriseEvaluation", 10, 0, 19045, kWorkstation, 0, kX64, 72, false, "",
                    "Microsoft Windows 10 Enterprise Evaluation (build 19045), 64-bit"},
        EditionCase{"Windows10Ltsb", 10, 0, 14393, kWorkstation, 0, kX64, 125, false, "",
                    "Microsoft Windows 10 Enterprise 2015 LTSB (build 14393), 64-bit"},
        EditionCase{"Windows10LtsbNEvaluation", 10, 0, 14393, kWorkstation, 0, kX64, 130, false, "",
                    "Microsoft Windows 10 Enterprise 2015 LTSB N Evaluation (build 14393), 64-bit"},
        EditionCase{"Server2012", 6, 2, 9200, kServer, 0, kX64, 7, false, "",
                    "Microsoft Windows Server 2012 Standard Edition (build 9200), 64-bit"},
        EditionCase{"WindowsNt4", 4, 0, 1381, kWorkstation, 0, kX86, 0, false, "", nullptr}),
    [](const testing::TestParamInfo<EditionCase>& info) { return info.param.name; });

TEST(WindowsEdition, OnlyNtPlatformsHaveOne)
{
    WindowsVersionFacts facts = {};
    facts.version.dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    // A version number that would have a name on NT, so the platform alone must cause the refusal.
    facts.version.dwMajorVersion = 10;
    char szName[256];
    EXPECT_FALSE(BuildWindowsProductName(facts, szName));
}

struct FeatureCase
{
    const char* name;
    CpuVendor vendor;
    // The highest basic and extended CPUID leaves, then the registers of leaf 1 and of leaf
    // 0x80000001. The maxima decide whether the registers count at all.
    unsigned nMaxBasic, nMaxExtended, nEcx1, nEdx1, nExtEdx1;
    const char* pszExpected;
};

class CpuFeatureTest : public testing::TestWithParam<FeatureCase>
{
};

TEST_P(CpuFeatureTest, ListsFeatureWords)
{
    const FeatureCase& c = GetParam();
    // Filled by position, so the order here must follow the members of CpuIdFacts.
    CpuIdFacts facts = {c.vendor, c.nMaxBasic, c.nMaxExtended, c.nEcx1, c.nEdx1, c.nExtEdx1};
    EXPECT_EQ(BuildCpuFeatureList(facts), c.pszExpected);
}

// Leaf 1 EDX: bit 0 is FPU, 23 MMX, 25 SSE, 26 SSE2 and 28 HTT.
const unsigned kAllEdx = 1u | (1u << 23) | (1u << 25) | (1u << 26) | (1u << 28);
// Leaf 1 ECX: bit 0 is SSE3, 7 EST and 9 SSSE3.
const unsigned kAllEcx = 1u | (1u << 7) | (1u << 9);
// Extended EDX: bit 31 is 3DNow!, 30 Ex3DNow! and 22 MmxExt.
const unsigned kAmdExt = (1u << 31) | (1u << 30) | (1u << 22);

// The first two rows give both vendors identical registers: SSSE3 and EST are listed for Intel
// alone, the three extended words for AMD alone. With a highest extended leaf of 0x80000000, one
// short of 0x80000001, the extended bits are ignored although set. With a highest basic leaf of 0
// the list is empty despite all the bits. Each word is followed by a space, the last one too.
INSTANTIATE_TEST_SUITE_P(
    Vendors, CpuFeatureTest,
    testing::Values(
        FeatureCase{"Intel", CpuVendor::Intel, 13, 0x80000008, kAllEcx, kAllEdx, kAmdExt,
                    "FPU MMX SSE SSE2 SSE3 SSSE3 EST HTT "},
        FeatureCase{"Amd", CpuVendor::Amd, 13, 0x80000008, kAllEcx, kAllEdx, kAmdExt,
                    "FPU MMX SSE SSE2 SSE3 HTT 3DNow! Ex3DNow! MmxExt "},
        FeatureCase{"AmdWithoutExtendedLeaf", CpuVendor::Amd, 1, 0x80000000, 0, 1u << 26, kAmdExt, "SSE2 "},
        FeatureCase{"Other", CpuVendor::Other, 1, 0x80000008, kAllEcx, 1u, kAmdExt, "FPU SSE3 "},
        FeatureCase{"NoLeafOne", CpuVendor::Intel, 0, 0x80000008, kAllEcx, kAllEdx, 0, ""}),
    [](const testing::TestParamInfo<FeatureCase>& info) { return info.param.name; });

TEST(SystemReport, WritesItsLinesInOrder)
{
    // Taken before the report is written. Only the date is compared with it below, so the time
    // that passes in between does not matter.
    SYSTEMTIME now;
    GetLocalTime(&now);
    LogCapture log;
    LogSystemInfo();
    const std::string text = log.Text();
    // The CPU speed part has two accepted forms: one line per core, or the error line followed by
    // an estimated speed. The feature list may be empty, and either screensaver line may be
    // missing, but the order is fixed.
    static const std::regex kReport(
        "Local date/time: \\d\\d\\.\\d\\d\\.\\d{4} 0\\d \\d\\d:\\d\\d:\\d\\d\n"
        "CPU: [^\n]+\n"
        " features: (\\S+ )*\n"
        "(( core \\d+ frequency: current \\d+ Mhz, maximum \\d+ Mhz\n)+"
        "|CallNtPowerInformation call failed \\(error: [0-9a-f]+\\)\\.\nCPU ~ -?\\d+ Mhz\\.\n)"
        "(Microsoft Windows [^\n]* \\(build \\d+\\)[^\n]*|Unsupported Windows version)\n"
        "User has administrative rights: (yes|no)\n"
        "(Screensaver active: (yes|no)\n)?"
        "(Screensaver timeout: \\d+\n)?");
    // regex_match has to cover the whole text, so an extra or unknown line anywhere fails the
    // test.
    EXPECT_TRUE(std::regex_match(text, kReport)) << text;
    char szDate[32];
    std::snprintf(szDate, sizeof(szDate), "%02u.%02u.%02u", now.wDay, now.wMonth, now.wYear);
    // "Local date/time: " is 17 characters long, so the date must start right behind it. This
    // catches day and month swapped, which the pattern alone would let through.
    EXPECT_EQ(text.find(szDate), 17u) << text;
}

// This program carries the programs' compatibility manifest: with it the
// ordinary version call tells the truth too (without it Windows 8.1 and
// later say Windows 8).
TEST(SystemReport, TheCompatibilityManifestLetsTheVersionCallTellTheTruth)
{
    OSVERSIONINFOA nt = {};
    ASSERT_TRUE(GetNtVersion(nt));
    OSVERSIONINFOA reported = {};
    // GetVersionExA tells the structure's layout by this size and fails if it is not set
    // beforehand.
    reported.dwOSVersionInfoSize = sizeof(reported);
    ASSERT_TRUE(GetVersionExA(&reported));
    // All three numbers are compared, because neighbouring Windows versions may share the major
    // number and differ only in the minor or the build.
    EXPECT_EQ(reported.dwMajorVersion, nt.dwMajorVersion);
    EXPECT_EQ(reported.dwMinorVersion, nt.dwMinorVersion);
    EXPECT_EQ(reported.dwBuildNumber, nt.dwBuildNumber);
}

TEST(SystemReport, NtVersionIsTheRealOne)
{
    OSVERSIONINFOA version = {};
    ASSERT_TRUE(GetNtVersion(version));
    EXPECT_EQ(version.dwOSVersionInfoSize, 156u);
    EXPECT_EQ(version.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
    // Lower bounds instead of exact numbers, as the test has to pass on whatever version it runs
    // on.
    EXPECT_GE(version.dwMajorVersion, 5u);
    EXPECT_GT(version.dwBuildNumber, 0u);
    // The edition text carries the same build number.
    EXPECT_NE(GetWindowsVersionName().find("(build " + std::to_string(version.dwBuildNumber) + ")"),
              std::string::npos);
}
} // namespace
