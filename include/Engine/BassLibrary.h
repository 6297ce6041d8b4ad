// The optional BASS audio library: loaded at run time from one folder (the
// program's own by default) by full path, never through the DLL search path,
// together with its format plug-ins. Holds the entry points the music player
// calls; everything is absent when the library is missing or incomplete.
#pragma once

#include "Engine/MuteState.h"

#include <windows.h>

#include <string>

class CBassLibrary
{
public:
    typedef DWORD HSTREAM;
    typedef unsigned long long QWORD;

    static const DWORD SampleLoop = 4;        // channel flag: loop
    static const DWORD PosByte = 0;           // position mode: bytes
    static const DWORD ActivePlaying = 1;     // channel state: playing
    static const DWORD ConfigGVolStream = 5;  // global stream volume, 0..10000
    static const QWORD BadPosition = ~0ull;   // failing position or length

    // Loads "bass.dll" from the folder (empty: the program's folder), binds
    // the entry points, initialises the library on the default device and
    // loads the plug-ins beside it. Each failure is logged; IsInUse says
    // whether the library can be used.
    explicit CBassLibrary(const std::string& folder = std::string());
    ~CBassLibrary();
    CBassLibrary(const CBassLibrary&) = delete;
    CBassLibrary& operator=(const CBassLibrary&) = delete;

    bool IsInUse() const { return m_bInUse; }
    HMODULE GetModule() const { return m_hModule; }
    // The program's folder, ending with a backslash.
    static std::string GetProgramFolder();

    // The entry points (null when the library is not in use).
    BOOL(WINAPI* Init)(int nDevice, DWORD dwFrequency, DWORD dwFlags, HWND hWnd, const GUID* pGuid) = nullptr;
    BOOL(WINAPI* Free)() = nullptr;
    BOOL(WINAPI* SetConfig)(DWORD dwOption, DWORD dwValue) = nullptr;
    DWORD(WINAPI* GetConfig)(DWORD dwOption) = nullptr;
    DWORD(WINAPI* GetVersion)() = nullptr;
    HSTREAM(WINAPI* StreamCreateFile)(BOOL bMemory, const void* pFile, QWORD offset, QWORD length,
                                      DWORD dwFlags) = nullptr;
    BOOL(WINAPI* StreamFree)(HSTREAM hStream) = nullptr;
    BOOL(WINAPI* ChannelPlay)(DWORD dwHandle, BOOL bRestart) = nullptr;
    BOOL(WINAPI* ChannelStop)(DWORD dwHandle) = nullptr;
    int(WINAPI* ErrorGetCode)() = nullptr;
    DWORD(WINAPI* ChannelIsActive)(DWORD dwHandle) = nullptr;
    DWORD(WINAPI* ChannelFlags)(DWORD dwHandle, DWORD dwFlags, DWORD dwMask) = nullptr;
    DWORD(WINAPI* PluginLoad)(const char* pszFile, DWORD dwFlags) = nullptr;
    QWORD(WINAPI* ChannelGetPosition)(DWORD dwHandle, DWORD dwMode) = nullptr;
    double(WINAPI* ChannelBytes2Seconds)(DWORD dwHandle, QWORD position) = nullptr;
    QWORD(WINAPI* ChannelGetLength)(DWORD dwHandle, DWORD dwMode) = nullptr;

    // The last error code, or -1 when the library cannot tell.
    int GetErrorCode() const;

    // The global stream volume, one for every stream of the library (percent).
    // While muted a volume set is kept and applied when unmuted. Muting is the
    // library's, not a stream's: muting once per stream would save the
    // silence of the first and restore that.
    void SetStreamVolume(int nPercent);
    void ToggleStreamMute();

private:
    bool Bind();
    bool ApplyStreamVolume(int nVolume);
    void LoadPlugins(const std::string& folder);

    HMODULE m_hModule = nullptr;
    bool m_bInUse = false;
    // In the library's own units, 0..10000.
    CMuteState m_StreamMute;
};
