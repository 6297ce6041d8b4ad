// Registry and system access shared by the renderer and the settings program.
// Registry functions return S_OK or E_FAIL, never log, and leave their output
// untouched on failure: callers put the default into the output first.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The maker's key under HKLM, shared by both programs: the plain switches of
// the framework and the statistics identity.
extern const char* const MakerKey;
// The product's key under HKLM: the maker key, a backslash and the product's
// full name. It holds the typed settings and a few raw texts.
std::string ProductSettingsKey(const std::string& fullName);

// True when this is a 32-bit process on 64-bit Windows: values under HKLM are
// then read from and written to the 64-bit view.
bool Is64BitWindows();

// REG_DWORD value under HKLM, or under another root (always the 64-bit view
// when there is one).
HRESULT ReadRegistryDword(const char* pszSubKey, const char* pszValueName, DWORD* pdwOut);
HRESULT ReadRegistryDword(HKEY hRoot, const char* pszSubKey, const char* pszValueName, DWORD* pdwOut);

// REG_SZ value; REG_EXPAND_SZ and other types fail. A value of zero bytes
// succeeds and leaves the output as it was.
HRESULT ReadRegistryString(HKEY hRoot, const char* pszSubKey, const char* pszValueName, std::string* pOut,
                           bool bUse64BitView);

// Writes a REG_SZ value (without a terminating zero), creating the key.
HRESULT WriteRegistryString(HKEY hRoot, const char* pszSubKey, const char* pszValueName, const std::string& value,
                            bool bUse64BitView);

// Processor clock in MHz, measured over a 50 ms busy delay; -1 when the
// performance counter is missing.
int64_t GetCpuSpeed();

struct CpuSpeed
{
    CpuSpeed();

    int m_nMhz = -1;
};

// Reads a text through the main storage and replaces the list by its lines,
// split at every '\n' and every '\r' (a CR LF pair leaves an empty entry).
// A missing or empty file is logged and leaves the list as it was.
void LoadStringsFile(const std::string& fileName, std::vector<std::string>* pLines);

// Size of a file in bytes; 0 with *pbExists false when it cannot be opened.
long GetFileSizeByName(const char* pszPath, bool* pbExists);

// Starts a program. With the secure screensaver on, the start is first offered
// to the optional system library that handles it.
bool RunProcess(const std::string& program, const std::string& arguments, bool bUseShellExecute);

bool Is24HourTime();
bool IsUserAdmin();
// False when the user's location is one of the two regions the statistics
// leave out, true otherwise (also when it cannot be read).
bool CheckUserGeoId();
