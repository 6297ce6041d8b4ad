/* Stand-in for the optional audio library: exports the entry points the music
   player binds and records every call, so that tests can see what the player
   asked for. A "stream" is any data or file that begins with "STUB" followed
   by its length in seconds; it plays in wall-clock time. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef unsigned long long QWORD;

#define MAX_STREAMS 16
static char g_Calls[16384];
static int g_InitFails;
static int g_Error;
static DWORD g_Volume = 10000;
static struct
{
    int used;
    double seconds;
    DWORD start;
    int playing;
    DWORD flags;
} g_Streams[MAX_STREAMS + 1];

static void Record(const char* format, ...)
{
    char line[600];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    strncat(g_Calls, line, sizeof(g_Calls) - strlen(g_Calls) - 2);
    strcat(g_Calls, "\n");
}

__declspec(dllexport) const char* BassStub_GetCalls(void) { return g_Calls; }
__declspec(dllexport) void BassStub_ClearCalls(void) { g_Calls[0] = 0; }
__declspec(dllexport) void BassStub_SetInitFails(int fails) { g_InitFails = fails; }

__declspec(dllexport) BOOL WINAPI BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const GUID* guid)
{
    Record("BASS_Init %d %lu %lu %d %d", device, (unsigned long)freq, (unsigned long)flags, win != NULL, guid != NULL);
    if (g_InitFails)
    {
        g_Error = 8;
        return FALSE;
    }
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI BASS_Free(void) { Record("BASS_Free"); return TRUE; }
__declspec(dllexport) BOOL WINAPI BASS_SetConfig(DWORD option, DWORD value)
{
    Record("BASS_SetConfig %lu %lu", (unsigned long)option, (unsigned long)value);
    if (option == 5)
        g_Volume = value;
    return TRUE;
}
__declspec(dllexport) DWORD WINAPI BASS_GetConfig(DWORD option)
{
    Record("BASS_GetConfig %lu", (unsigned long)option);
    return option == 5 ? g_Volume : 0;
}
__declspec(dllexport) DWORD WINAPI BASS_GetVersion(void) { return 0x02041100; }
__declspec(dllexport) int WINAPI BASS_ErrorGetCode(void) { return g_Error; }

static double ParseStub(const char* data, size_t size)
{
    char text[32] = {0};
    if (size < 5 || memcmp(data, "STUB", 4) != 0)
        return -1.0;
    memcpy(text, data + 4, size - 4 < 31 ? size - 4 : 31);
    return atof(text);
}

__declspec(dllexport) DWORD WINAPI BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                                         DWORD flags)
{
    double seconds = -1.0;
    if (mem)
    {
        Record("BASS_StreamCreateFile memory %llu %llu %lu", offset, length, (unsigned long)flags);
        seconds = ParseStub((const char*)file, (size_t)length);
    }
    else
    {
        char data[32] = {0};
        FILE* f = fopen((const char*)file, "rb");
        size_t n = f ? fread(data, 1, sizeof(data) - 1, f) : 0;
        if (f)
            fclose(f);
        Record("BASS_StreamCreateFile file %s %llu %llu %lu", (const char*)file, offset, length, (unsigned long)flags);
        seconds = ParseStub(data, n);
    }
    if (seconds <= 0.0)
    {
        g_Error = 2;
        return 0;
    }
    for (DWORD h = 1; h <= MAX_STREAMS; ++h)
        if (!g_Streams[h].used)
        {
            g_Streams[h].used = 1;
            g_Streams[h].seconds = seconds;
            g_Streams[h].playing = 0;
            return h;
        }
    g_Error = 1;
    return 0;
}

static int Valid(DWORD h) { return h >= 1 && h <= MAX_STREAMS && g_Streams[h].used; }

static double Elapsed(DWORD h)
{
    double t = (GetTickCount() - g_Streams[h].start) / 1000.0;
    if (g_Streams[h].flags & 4)
        return t - g_Streams[h].seconds * (int)(t / g_Streams[h].seconds);
    return t < g_Streams[h].seconds ? t : g_Streams[h].seconds;
}

__declspec(dllexport) BOOL WINAPI BASS_StreamFree(DWORD h)
{
    Record("BASS_StreamFree %lu", (unsigned long)h);
    if (!Valid(h))
        return FALSE;
    g_Streams[h].used = 0;
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI BASS_ChannelPlay(DWORD h, BOOL restart)
{
    Record("BASS_ChannelPlay %lu %d", (unsigned long)h, restart);
    if (!Valid(h))
        return FALSE;
    g_Streams[h].start = GetTickCount();
    g_Streams[h].playing = 1;
    return TRUE;
}
__declspec(dllexport) BOOL WINAPI BASS_ChannelStop(DWORD h)
{
    Record("BASS_ChannelStop %lu", (unsigned long)h);
    if (!Valid(h))
        return FALSE;
    g_Streams[h].playing = 0;
    return TRUE;
}
__declspec(dllexport) DWORD WINAPI BASS_ChannelIsActive(DWORD h)
{
    if (!Valid(h) || !g_Streams[h].playing)
        return 0;
    if (!(g_Streams[h].flags & 4) && (GetTickCount() - g_Streams[h].start) / 1000.0 >= g_Streams[h].seconds)
        return 0;
    return 1;
}
__declspec(dllexport) DWORD WINAPI BASS_ChannelFlags(DWORD h, DWORD flags, DWORD mask)
{
    Record("BASS_ChannelFlags %lu %lu %lu", (unsigned long)h, (unsigned long)flags, (unsigned long)mask);
    if (!Valid(h))
        return (DWORD)-1;
    g_Streams[h].flags = (g_Streams[h].flags & ~mask) | (flags & mask);
    return g_Streams[h].flags;
}
__declspec(dllexport) DWORD WINAPI BASS_PluginLoad(const char* file, DWORD flags)
{
    Record("BASS_PluginLoad %s %lu", file, (unsigned long)flags);
    if (GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES)
    {
        g_Error = 2;
        return 0;
    }
    return 1;
}
__declspec(dllexport) QWORD WINAPI BASS_ChannelGetPosition(DWORD h, DWORD mode)
{
    if (!Valid(h) || mode != 0)
        return (QWORD)-1;
    return g_Streams[h].playing ? (QWORD)(Elapsed(h) * 176400.0) : 0;
}
__declspec(dllexport) double WINAPI BASS_ChannelBytes2Seconds(DWORD h, QWORD pos)
{
    return Valid(h) ? (double)pos / 176400.0 : -1.0;
}
__declspec(dllexport) QWORD WINAPI BASS_ChannelGetLength(DWORD h, DWORD mode)
{
    if (!Valid(h) || mode != 0)
        return (QWORD)-1;
    return (QWORD)(g_Streams[h].seconds * 176400.0);
}
