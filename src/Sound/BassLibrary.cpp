/*
 * Loads the BASS sound library at run time and binds its functions to member pointers, so the
 * program can start without it. The constructor goes through loading, binding, initialising and
 * plugins, and stops at the first of the first three that fails. m_bInUse tells whether BASS is
 * initialised, and the destructor undoes just what was reached.
 */
#include "Engine/BassLibrary.h"

#include "Engine/Log.h"

namespace
{
template <class T> bool BindEntry(HMODULE hModule, const char* pszName, T& entry)
{
    // A missing export leaves the entry null, which callers test before using the optional
    // functions.
    entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(hModule, pszName)));
    return entry != nullptr;
}

const char* const kPlugins[] = {"basswma.dll", "bassmidi.dll", "bassflac.dll", "bass_aac.dll"};
} // namespace

std::string CBassLibrary::GetProgramFolder()
{
    char szPath[MAX_PATH];
    DWORD dwLength = GetModuleFileNameA(nullptr, szPath, MAX_PATH);
    if (dwLength == 0 || dwLength >= MAX_PATH)
        return std::string();
    std::string path(szPath, dwLength);
    size_t nSlash = path.find_last_of("\\/");
    return nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
}

// An empty folderIn means the program's own folder. A given folder should be absolute, as the
// altered search path is defined for absolute paths only.
CBassLibrary::CBassLibrary(const std::string& folderIn)
{
    std::string folder = folderIn.empty() ? GetProgramFolder() : folderIn;
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/')
        folder += '\\';
    // Only the library beside the program: a bare name would let any folder
    // on the search path supply code. The altered search path lets it find
    // its own dependencies in its folder.
    if (!folder.empty())
        m_hModule = LoadLibraryExA((folder + "bass.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_hModule)
    {
        LogPrintf(&g_Log, "Loading bass library FAILED!\n");
        return;
    }
    if (!Bind())
    {
        // Binding can fail on another function while the version function was found, so the
        // version can still be logged.
        if (GetVersion)
            LogPrintf(&g_Log, "Can't use bass library %x\n", static_cast<unsigned>(GetVersion()));
        return;
    }
    m_bInUse = true;
    LogPrintf(&g_Log, "Using bass library %x\n", static_cast<unsigned>(GetVersion()));
    // Device -1 is the default output, at 44100 Hz.
    if (!Init(-1, 44100, 0, nullptr, nullptr))
    {
        LogPrintf(&g_Log, "Bass init FAILED with error: %d!\n", GetErrorCode());
        // Cleared so that the destructor does not call Free on a library that was not initialised.
        m_bInUse = false;
        return;
    }
    LoadPlugins(folder);
}

CBassLibrary::~CBassLibrary()
{
    // Has to come before FreeLibrary, which unloads the code that Free points to.
    if (m_bInUse && Free)
        Free();
    if (m_hModule)
        FreeLibrary(m_hModule);
}

void CBassLibrary::SetStreamVolume(int nPercent)
{
    // BASS counts stream volume from 0 to 10000, so 50 percent becomes 5000.
    m_StreamMute.SetVolume(nPercent * 100, [this](int nVolume) { return ApplyStreamVolume(nVolume); });
}

void CBassLibrary::ToggleStreamMute()
{
    // Hands over three steps: read the current volume, silence the streams, and set a given volume
    // again.
    m_StreamMute.Toggle([this] { return static_cast<int>(GetConfig(ConfigGVolStream)); },
                        [this] { SetConfig(ConfigGVolStream, 0); },
                        [this](int nVolume) { return ApplyStreamVolume(nVolume); });
}

bool CBassLibrary::ApplyStreamVolume(int nVolume)
{
    return SetConfig(ConfigGVolStream, static_cast<DWORD>(nVolume)) != FALSE;
}

bool CBassLibrary::Bind()
{
    // The &= form does not stop at the first miss, so each entry is tried. The results for the
    // error code and plugin functions are left out, which makes those two optional.
    bool bAll = true;
    bAll &= BindEntry(m_hModule, "BASS_Init", Init);
    bAll &= BindEntry(m_hModule, "BASS_Free", Free);
    bAll &= BindEntry(m_hModule, "BASS_SetConfig", SetConfig);
    bAll &= BindEntry(m_hModule, "BASS_GetConfig", GetConfig);
    bAll &= BindEntry(m_hModule, "BASS_GetVersion", GetVersion);
    bAll &= BindEntry(m_hModule, "BASS_StreamCreateFile", StreamCreateFile);
    bAll &= BindEntry(m_hModule, "BASS_StreamFree", StreamFree);
    bAll &= BindEntry(m_hModule, "BASS_ChannelPlay", ChannelPlay);
    bAll &= BindEntry(m_hModule, "BASS_ChannelStop", ChannelStop);
    BindEntry(m_hModule, "BASS_ErrorGetCode", ErrorGetCode);
    bAll &= BindEntry(m_hModule, "BASS_ChannelIsActive", ChannelIsActive);
    bAll &= BindEntry(m_hModule, "BASS_ChannelFlags", ChannelFlags);
    BindEntry(m_hModule, "BASS_PluginLoad", PluginLoad);
    bAll &= BindEntry(m_hModule, "BASS_ChannelGetPosition", ChannelGetPosition);
    bAll &= BindEntry(m_hModule, "BASS_ChannelBytes2Seconds", ChannelBytes2Seconds);
    bAll &= BindEntry(m_hModule, "BASS_ChannelGetLength", ChannelGetLength);
    return bAll;
}

void CBassLibrary::LoadPlugins(const std::string& folder)
{
    if (!PluginLoad)
    {
        LogPrintf(&g_Log, "Bass: no BASS_PluginLoad function found!\n");
        return;
    }
    // A plugin that fails to load is logged and the loop goes on. The folder already ends with a
    // separator, added by the constructor.
    for (const char* pszPlugin : kPlugins)
        if (!PluginLoad((folder + pszPlugin).c_str(), 0))
            LogPrintf(&g_Log, "Bass: FAILED to load %s with error: %d!\n", pszPlugin, GetErrorCode());
}

// Returns -1 when the library does not export the error function.
int CBassLibrary::GetErrorCode() const
{
    return ErrorGetCode ? ErrorGetCode() : -1;
}
