#include "D3DApplication/ScreensaverApp.h"

#include "Engine/EffectManager.h"
#include "Engine/Log.h"
#include "Engine/MaterialEffect.h"
#include "Engine/TextureLoading.h"

void CScreensaverApp::SelectDisplayMode(UINT nHead)
{
    if (nHead >= m_Display.m_nAdapterCount)
        return;
    AdapterRecord& adapter = m_Display.m_Adapters[nHead];
    adapter.m_nCurrentDevice = 0;
    DeviceRecord& device = adapter.m_Devices[0];
    device.m_nCurrentMode = FindDisplayModeIndex(nHead, adapter.m_DesktopMode);
    ListBackBufferFormats(0, adapter.m_DesktopMode.Format);
    ListBackBufferFormats(D3DUSAGE_RENDERTARGET, adapter.m_DesktopMode.Format);
    ListDepthFormats(adapter.m_DesktopMode.Format);
}

HRESULT CScreensaverApp::DestroyResources()
{
    ReleaseManagers();
    return S_OK;
}

void CScreensaverApp::ReleaseManagers()
{
    LogPrintf(&g_Log, "Releasing managers\n");
    EffectManager::DestroyInstance();
    // Textures kept for the whole run belong to the device that goes now.
    ReleaseNormalizationCubeMap();
    ReleaseTextureLoaderResources();
}
