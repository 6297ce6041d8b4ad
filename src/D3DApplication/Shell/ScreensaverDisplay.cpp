// The display side of the shell: windowed or full screen, the mode of each
// head, the device's standard filtering and blending, the monitor's aspect
// ratio as the user set it, and the help font.
#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/StringUtils.h"

namespace
{
// Adapters whose linear mip filtering is too slow to use: point filtering
// looks nearly the same there.
const DWORD kNoLinearMipDeviceIds[] = {0x0020, 0x0028, 0x0029, 0x002C, 0x002D, 0x00A0};

// The MonitorAspectRatio setting is the index: 0 is 5:4, 1 is 4:3, 2 is 16:9 and 3 is 16:10.
// Stored settings hold these numbers, so the order must stay.
const float kAspectRatios[] = {1.25f, 4.0f / 3.0f, 16.0f / 9.0f, 1.6f};
// Doubles as the length of the table above: GetMonitorAspectRatio indexes the table only below
// this value. A ratio appended to the table would need the number 4, which already means the ratio
// taken from the desktop.
const int kAspectFromMode = 4;
const int kAspect21By9 = 5;

// The best of the three filters the caps allow; false when none.
bool ChooseFilter(DWORD dwCaps, bool bAnisotropy, DWORD dwAnisotropic, DWORD dwLinear, DWORD dwPoint,
                  DWORD* pdwFilter)
{
    // When no case matches, *pdwFilter is left as it was, so callers have to test the result
    // before they use the filter.
    if (bAnisotropy && (dwCaps & dwAnisotropic))
        *pdwFilter = D3DTEXF_ANISOTROPIC;
    else if (dwCaps & dwLinear)
        *pdwFilter = D3DTEXF_LINEAR;
    else if (dwCaps & dwPoint)
        *pdwFilter = D3DTEXF_POINT;
    else
        return false;
    return true;
}
} // namespace

// A missing value and a value of another type both read as 0, so callers can't tell them from a
// stored 0. A "Disable..." switch that is absent therefore counts as not set.
int CScreensaverApp::GetIntSetting(const char* pszName)
{
    return m_Settings.HasValueOfType(pszName, NodeValue::TypeInt) ? m_Settings.GetValue(pszName).GetInt() : 0;
}

UINT CScreensaverApp::GetSettingsMonitor()
{
    // The value comes from the registry: the monitors may have changed since
    // it was written.
    const int nMonitor = GetIntSetting("CurMonitor");
    // The sign is tested before the cast, which would turn -1 into a huge index. With two monitors
    // 1 stays 1, while 2 and -1 both give 0. An empty monitor table gives 0 too, so the result
    // alone doesn't prove that a monitor exists.
    return nMonitor >= 0 && static_cast<UINT>(nMonitor) < m_Display.m_nMonitorCount ? static_cast<UINT>(nMonitor)
                                                                                     : 0;
}

HRESULT CScreensaverApp::InitApplication()
{
    // Comes first because SelectDisplayMode below looks up the resolution and format in the
    // settings tree this fills.
    ReadSettings();
    if (m_Settings.HasValueOfType("GraphicsQuality", NodeValue::TypeInt))
        LogPrintf(&g_Log, "Setting graphics quality: %i\n", m_Settings.GetValue("GraphicsQuality").GetInt());
    // The tuning value is cut to a whole number: 0.9 counts as full screen, 1.0 as windowed.
    m_bWindowedMode = static_cast<int>(m_TuningControl.GetValue("Windowed", 0.0f)) != 0;
    if (m_bWallpaperMode)
    {
        LogPrintf(&g_Log, "Switching to windowed mode\n");
        m_bWindowedMode = true;
    }
    SelectDisplayMode(m_nMainAdapter);
    return S_OK;
}

// Turns the settings of one head into an index into its mode list and stores that in device 0 of
// the adapter's record, then logs the formats. A head beyond the adapter table is ignored, which
// matters because m_nMainAdapter comes straight from the settings.
void CScreensaverApp::SelectDisplayMode(UINT nHead)
{
    if (nHead >= m_Display.m_nAdapterCount)
        return;
    AdapterRecord& adapter = m_Display.m_Adapters[nHead];
    adapter.m_bDesktopMode = false;

    // Asks for the head's own value first and for the common one as fallback: for head 1 that is
    // "ModeWidth1", then "ModeWidth". Anything but an integer reads as 0.
    auto readInt = [&](const char* pszName) {
        const NodeValue& value = m_Settings.GetValueOrFallback(FormatString("%s%i", pszName, static_cast<int>(nHead)),
                                                               pszName);
        return value.GetType() == NodeValue::TypeInt ? value.GetInt() : 0;
    };
    const int nUseDesktop = readInt("UseDesktopRes");
    D3DDISPLAYMODE mode = {};
    mode.Width = static_cast<UINT>(readInt("ModeWidth"));
    mode.Height = static_cast<UINT>(readInt("ModeHeight"));
    mode.Format = static_cast<D3DFORMAT>(readInt("ModeFormat"));
    // The wallpaper takes the desktop's mode whatever the settings say. The mode in force now is
    // preferred; the one recorded in the adapter table serves when Direct3D is absent or the query
    // fails.
    if (nUseDesktop != 0 || m_bWallpaperMode)
    {
        if (!m_pD3D || FAILED(m_pD3D->GetAdapterDisplayMode(adapter.m_nOrdinal, &mode)))
            mode = adapter.m_DesktopMode;
        // Settings carry no refresh rate and leave the zeroed field alone, so dropping the
        // desktop's rate here makes both paths search with the same 0.
        mode.RefreshRate = 0;
    }
    adapter.m_nCurrentDevice = 0;
    adapter.m_Devices[0].m_nCurrentMode = FindDisplayModeIndex(nHead, mode);

    const char* pszMonitor = "(no monitor)";
    for (UINT i = 0; i < m_Display.m_nMonitorCount; ++i)
        if (m_Display.m_Monitors[i].m_nAdapter == static_cast<int>(nHead))
        {
            pszMonitor = m_Display.m_Monitors[i].m_szMonitorDescription;
            break;
        }
    const char* pszFormat = GetD3DFormatName(mode.Format);
    LogPrintf(&g_Log, "Monitor %s:\n", pszMonitor);
    LogPrintf(&g_Log, nUseDesktop ? "Setting desktop resolution: %ux%ux%s\n" : "Setting video mode: %ux%ux%s\n",
              mode.Width, mode.Height, pszFormat);
    const D3DFORMAT displayFormat = adapter.m_DesktopMode.Format;
    LogPrintf(&g_Log, "Supported texture formats for %s:\n", pszFormat);
    ListBackBufferFormats(0, displayFormat);
    LogPrintf(&g_Log, "Supported depth/stencil buffer formats for %s:\n", pszFormat);
    ListDepthFormats(displayFormat);
    LogPrintf(&g_Log, "Supported render target texture formats for %s:\n", pszFormat);
    ListBackBufferFormats(D3DUSAGE_RENDERTARGET, displayFormat);
    LogPrintf(&g_Log, "\n");
}

// Sends the standard sampler and render states through the state manager, choosing filters from
// m_DeviceCaps, so the caps have to be filled in before the call. Where the caps offer no filter
// of a kind, that sampler state is left untouched.
void CScreensaverApp::ApplyTextureQuality()
{
    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    const bool bAnisotropy = GetIntSetting("DisableAnisotropicFiltering") == 0;
    const DWORD dwFilterCaps = m_DeviceCaps.TextureFilterCaps;
    DWORD dwMag = 0, dwMin = 0;
    const bool bMag = ChooseFilter(dwFilterCaps, bAnisotropy, D3DPTFILTERCAPS_MAGFANISOTROPIC,
                                   D3DPTFILTERCAPS_MAGFLINEAR, D3DPTFILTERCAPS_MAGFPOINT, &dwMag);
    const bool bMin = ChooseFilter(dwFilterCaps, bAnisotropy, D3DPTFILTERCAPS_MINFANISOTROPIC,
                                   D3DPTFILTERCAPS_MINFLINEAR, D3DPTFILTERCAPS_MINFPOINT, &dwMin);
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        if (bMag)
            pStates->SetSamplerState(stage, D3DSAMP_MAGFILTER, dwMag);
        if (bMin)
            pStates->SetSamplerState(stage, D3DSAMP_MINFILTER, dwMin);
    }

    if (m_DeviceCaps.TextureCaps & D3DPTEXTURECAPS_MIPMAP)
    {
        bool bSlowLinearMips = false;
        if (m_Display.m_nAdapterCount > 0)
            for (DWORD dwId : kNoLinearMipDeviceIds)
                bSlowLinearMips |= m_Display.m_Adapters[0].m_Identifier.DeviceId == dwId;
        DWORD dwMip = 0;
        if ((dwFilterCaps & D3DPTFILTERCAPS_MIPFLINEAR) && !bSlowLinearMips)
            dwMip = D3DTEXF_LINEAR;
        else if (dwFilterCaps & D3DPTFILTERCAPS_MIPFPOINT)
            dwMip = D3DTEXF_POINT;
        // Zero is D3DTEXF_NONE, so it can mark here that neither mip filter was chosen.
        if (dwMip)
            for (DWORD stage = 0; stage < 8; ++stage)
                pStates->SetSamplerState(stage, D3DSAMP_MIPFILTER, dwMip);
    }

    // Source-alpha blending is on together with an alpha test of "greater than 0": fully
    // transparent pixels are dropped before they can write depth, and the rest are blended.
    const std::pair<D3DRENDERSTATETYPE, DWORD> kStates[] = {
        {D3DRS_NORMALIZENORMALS, TRUE},    {D3DRS_DITHERENABLE, FALSE},
        {D3DRS_SPECULARENABLE, FALSE},     {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_LIGHTING, TRUE},            {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
        {D3DRS_ALPHABLENDENABLE, TRUE},    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA}, {D3DRS_FOGENABLE, FALSE},
        {D3DRS_CLIPPING, TRUE},            {D3DRS_RANGEFOGENABLE, TRUE},
        {D3DRS_ALPHATESTENABLE, TRUE},     {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ALPHAREF, 0},
    };
    for (const auto& state : kStates)
        pStates->SetRenderState(state.first, state.second);

    // The step through int keeps a negative tuning value defined; a negative float cast straight
    // to unsigned is not.
    const unsigned nMipLevels = static_cast<unsigned>(static_cast<int>(m_TuningControl.GetValue("MipMapNumber")));
    g_DiffuseMapMipLevels = nMipLevels;
    g_DiffuseAlphaMapMipLevels = nMipLevels;
    g_LightMapMipLevels = nMipLevels;
    g_AlphaMapMipLevels = nMipLevels;
}

// Settings 0 to 3 come from the table, 5 is 21:9 and 4 measures the desktop. Other numbers, or 4
// without a usable monitor rectangle, keep the present m_fSceneAspect.
float CScreensaverApp::GetMonitorAspectRatio()
{
    const int nChoice = GetIntSetting("MonitorAspectRatio");
    if (nChoice >= 0 && nChoice < kAspectFromMode)
        return kAspectRatios[nChoice];
    if (nChoice == kAspect21By9)
        return 7.0f / 3.0f;
    if (nChoice == kAspectFromMode && m_Display.m_nMonitorCount > 0)
    {
        const UINT nMonitor = m_nMainAdapter < m_Display.m_nMonitorCount ? m_nMainAdapter : 0;
        const RECT& rc = m_Display.m_Monitors[nMonitor].m_rcDesktop;
        // Rules out a division by zero for an empty rectangle. A desktop of 1920 by 1080 gives
        // about 1.78.
        if (rc.bottom > rc.top)
            return static_cast<float>(rc.right - rc.left) / static_cast<float>(rc.bottom - rc.top);
    }
    return m_fSceneAspect;
}

void CScreensaverApp::LoadFonts()
{
    bool bLoaded = false;
    if (GetLanguage() == "ru")
        bLoaded = m_HelpFont.LoadFromResource("rusfont.fnt");
    else
        bLoaded = m_HelpFont.LoadFromFile("newfont.fnt") || m_HelpFont.LoadFromResource("newfont.fnt");
    if (!bLoaded)
        LogPrintf(&g_Log, "Help font not loaded\n");
    const int nLineHeight = m_HelpFont.GetLineHeight();
    // Brings a line of text to 15 units times the display scale, whatever the font's own height.
    // With a line height of 30, a display scale of 2 and a font scale of 1 the result is 2 * 15 /
    // 30 = 1. The test for a positive height covers a font that reports none and would otherwise
    // divide by zero.
    m_fFontScale = nLineHeight > 0 ? m_fDisplayScale * 15.0f / static_cast<float>(nLineHeight) * GetFontScale() : 1.0f;
    m_TextCache.SetFont(&m_HelpFont);
}
