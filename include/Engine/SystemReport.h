// The description of the machine that opens the log at every start, so that a
// log sent with a crash report tells what the program ran on.
#pragma once

#include <string>

#include <windows.h>

// Writes the system lines: local date and time, processor, clock, Windows
// edition, administrator rights and the screensaver settings.
void LogSystemInfo();

// The Windows edition text, or "Unsupported Windows version".
std::string GetWindowsVersionName();
// Builds the edition text into the buffer (at most 255 characters).
bool GetWindowsProductName(char szBuffer[256]);
// The true version from ntdll, which no compatibility setting alters.
bool GetNtVersion(OSVERSIONINFOA& out);

// What the edition text is made from, gathered from the system by
// GetWindowsProductName; separate so that every edition can be tested.
struct WindowsVersionFacts
{
    OSVERSIONINFOEXA version;
    WORD wProcessorArchitecture;
    DWORD dwProductType; // GetProductInfo; 0 when unknown
    bool bServerR2;      // GetSystemMetrics(SM_SERVERR2)
};
bool BuildWindowsProductName(const WindowsVersionFacts& facts, char szBuffer[256]);

// What CPUID says, and the feature words made of it.
enum class CpuVendor
{
    Other,
    Intel,
    Amd,
};
struct CpuIdFacts
{
    CpuVendor vendor;
    unsigned nMaxBasicLeaf;
    unsigned nMaxExtendedLeaf;
    unsigned nEcx1, nEdx1; // leaf 1
    unsigned nExtEdx1;     // leaf 0x80000001
};
std::string BuildCpuFeatureList(const CpuIdFacts& facts);
