#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/FakeDirect3D9.h"
#include "Engine/EffectManager.h"
#include "Engine/Storage.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

namespace
{
TEST(ScreensaverAppDisplayMode, HeadGetsItsDesktopModeAndItsFormatsAreLogged)
{
    FakeDirect3D9 d3d;
    FakeAdapter head;
    head.modes = {{640, 480, 60, D3DFMT_X8R8G8B8}, {1024, 768, 60, D3DFMT_X8R8G8B8}, {1280, 1024, 60, D3DFMT_X8R8G8B8}};
    head.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    d3d.adapters = {head, head};
    d3d.adapters[1].deviceName = "\\\\.\\DISPLAY2";

    CScreensaverApp app("");
    app.m_pD3D = &d3d;
    ASSERT_EQ(app.m_Display.EnumerateAdapters(&d3d), S_OK);
    AdapterRecord& second = app.m_Display.m_Adapters[1];
    second.m_nCurrentDevice = 3;
    second.m_Devices[0].m_nCurrentMode = 2;

    LogCapture log;
    app.SelectDisplayMode(1);
    EXPECT_EQ(second.m_nCurrentDevice, 0u);
    const DisplayModeEntry& mode = second.m_Devices[0].m_Modes[second.m_Devices[0].m_nCurrentMode];
    EXPECT_EQ(mode.m_nWidth, 1024u);
    EXPECT_EQ(mode.m_nHeight, 768u);
    EXPECT_TRUE(log.Contains("D3DFMT_A8R8G8B8\n"));
    EXPECT_TRUE(log.Contains("D3DFMT_D24S8\n"));
    app.m_pD3D = nullptr;
}

TEST(ScreensaverAppTeardown, TheFrameworksCleanUpDeletesTheEffectManagerBeforeTheDevice)
{
    ASSERT_NE(EffectManager::GetInstance(Storage::CMainStorage::GetInstance()), nullptr);
    CScreensaverApp app("");
    app.m_pd3dDevice = new TestHarness::CRecordingDevice;
    LogCapture log;
    app.Cleanup();
    EXPECT_EQ(EffectManager::PeekInstance(), nullptr);
    const std::string text = log.Text();
    EXPECT_LT(text.find("Releasing managers\n"), text.find("Release m_pd3dDevice\n")) << text;
}
} // namespace
