// The ways device creation falls back, driven through a Direct3D that reports
// an adapter group of several heads (Wine shows one head per adapter) and
// scripts what CreateDevice answers. The devices it does create are real
// windowed devices behind a recording device, so that every path draws.
#include "Engine/D3DApplication.h"
#include "Engine/DirectInputMouse.h"

#include "D3DApplication/Framework/FakeDisplayDevices.h"
#include "Harness/LogCapture.h"
#include "Harness/RecordingDevice.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <vector>

namespace
{
using TestHarness::CRecordingDevice;

// Filled on entry to CreateDevice, before a scripted failure is returned, so refused attempts are
// listed as well. The parameters are a copy, because the caller may change its own structure for
// the next attempt.
struct CreateCall
{
    DWORD dwFlags;
    D3DPRESENT_PARAMETERS params; // the first (main head's) record
};

// Every adapter of this Direct3D is the real adapter 0 under another name,
// and all of them form one group.
class CGroupDirect3D : public IDirect3D9
{
public:
    CGroupDirect3D(IDirect3D9* pReal, UINT nHeads) : m_pReal(pReal), m_nHeads(nHeads) {}
    // The recording devices go first, whatever their reference counts, because they still use the
    // real devices inside them. Only then are the references to the real devices given up. The
    // application must have let go of its device before this runs.
    ~CGroupDirect3D()
    {
        for (CRecordingDevice* pDevice : m_Devices)
            delete pDevice;
        for (IDirect3DDevice9* pReal : m_RealDevices)
            pReal->Release();
    }

    // Each call takes one answer from the front. A failure is returned as it stands, while a
    // success code still goes on to create a device. With two failures queued, the third call is
    // the first to create one.
    std::deque<HRESULT> m_Results;              // CreateDevice answers; empty: create
    // Unlike m_Results this list is not used up: the whole of it is scripted again on every device
    // created.
    std::deque<HRESULT> m_ChainResults;         // CreateAdditionalSwapChain, scripted on each device
    std::vector<CreateCall> m_Calls;
    std::vector<CRecordingDevice*> m_Devices;   // owned here; the application holds a reference
    std::vector<IDirect3DDevice9*> m_RealDevices; // the devices inside them, also held

    STDMETHOD(QueryInterface)(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are fixed because the fixture's unique_ptr owns this object. A Release by the
    // application must not destroy it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(RegisterSoftwareDevice)(void*) override { return E_NOTIMPL; }
    STDMETHOD_(UINT, GetAdapterCount)() override { return m_nHeads; }
    STDMETHOD(GetAdapterIdentifier)(UINT a, DWORD f, D3DADAPTER_IDENTIFIER9* p) override
    {
        // The real adapter 0 answers for every head; only the name is replaced, so a = 1 becomes
        // \\.\DISPLAY2. Prepare gives its display devices the same names, which lets monitors be
        // matched to heads.
        HRESULT hr = m_pReal->GetAdapterIdentifier(0, f, p);
        std::snprintf(p->DeviceName, sizeof(p->DeviceName), "\\\\.\\DISPLAY%u", a + 1);
        return hr;
    }
    STDMETHOD_(UINT, GetAdapterModeCount)(UINT, D3DFORMAT f) override { return m_pReal->GetAdapterModeCount(0, f); }
    STDMETHOD(EnumAdapterModes)(UINT, D3DFORMAT f, UINT i, D3DDISPLAYMODE* p) override
    {
        return m_pReal->EnumAdapterModes(0, f, i, p);
    }
    STDMETHOD(GetAdapterDisplayMode)(UINT, D3DDISPLAYMODE* p) override { return m_pReal->GetAdapterDisplayMode(0, p); }
    STDMETHOD(CheckDeviceType)(UINT, D3DDEVTYPE t, D3DFORMAT a, D3DFORMAT b, BOOL w) override
    {
        return m_pReal->CheckDeviceType(0, t, a, b, w);
    }
    STDMETHOD(CheckDeviceFormat)(UINT, D3DDEVTYPE t, D3DFORMAT a, DWORD u, D3DRESOURCETYPE r, D3DFORMAT f) override
    {
        return m_pReal->CheckDeviceFormat(0, t, a, u, r, f);
    }
    STDMETHOD(CheckDeviceMultiSampleType)(UINT, D3DDEVTYPE t, D3DFORMAT f, BOOL w, D3DMULTISAMPLE_TYPE m,
                                          DWORD* q) override
    {
        return m_pReal->CheckDeviceMultiSampleType(0, t, f, w, m, q);
    }
    STDMETHOD(CheckDepthStencilMatch)(UINT, D3DDEVTYPE t, D3DFORMAT a, D3DFORMAT b, D3DFORMAT c) override
    {
        return m_pReal->CheckDepthStencilMatch(0, t, a, b, c);
    }
    STDMETHOD(CheckDeviceFormatConversion)(UINT, D3DDEVTYPE t, D3DFORMAT a, D3DFORMAT b) override
    {
        return m_pReal->CheckDeviceFormatConversion(0, t, a, b);
    }
    STDMETHOD(GetDeviceCaps)(UINT a, D3DDEVTYPE t, D3DCAPS9* p) override
    {
        HRESULT hr = m_pReal->GetDeviceCaps(0, t, p);
        // Only the master head reports the size of the group; Direct3D gives 0 for the subordinate
        // ones. With two heads, adapter 0 reports 2 heads and place 0, adapter 1 reports 0 heads
        // and place 1, and both name adapter 0 as master.
        p->AdapterOrdinal = a;
        p->NumberOfAdaptersInGroup = a == 0 ? m_nHeads : 0;
        p->MasterAdapterOrdinal = 0;
        p->AdapterOrdinalInGroup = a;
        return hr;
    }
    STDMETHOD_(HMONITOR, GetAdapterMonitor)(UINT) override { return m_pReal->GetAdapterMonitor(0); }
    STDMETHOD(CreateDevice)(UINT, D3DDEVTYPE t, HWND hFocus, DWORD dwFlags, D3DPRESENT_PARAMETERS* pp,
                            IDirect3DDevice9** ppDevice) override
    {
        // For a group device pp points to an array with one record per head, and this copies the
        // first. It has to come before the script is read, or failed attempts would be missing
        // from the count the tests check.
        m_Calls.push_back({dwFlags, *pp});
        *ppDevice = nullptr;
        if (!m_Results.empty())
        {
            HRESULT hr = m_Results.front();
            m_Results.pop_front();
            if (FAILED(hr))
                return hr;
        }
        // What is created is a small windowed device whatever was asked for:
        // the test checks what was asked.
        D3DPRESENT_PARAMETERS real = {};
        real.Windowed = TRUE;
        real.SwapEffect = D3DSWAPEFFECT_DISCARD;
        real.BackBufferWidth = 64;
        real.BackBufferHeight = 64;
        real.BackBufferFormat = D3DFMT_X8R8G8B8;
        real.hDeviceWindow = pp->hDeviceWindow;
        IDirect3DDevice9* pReal = nullptr;
        // The group flag is taken off because with it Direct3D would expect one parameter record
        // per head, and there is only one here. The flag as the application passed it is already
        // in m_Calls.
        HRESULT hr = m_pReal->CreateDevice(0, t, hFocus, dwFlags & ~D3DCREATE_ADAPTERGROUP_DEVICE, &real, &pReal);
        if (FAILED(hr))
            return hr;
        CRecordingDevice* pDevice = new CRecordingDevice(pReal);
        // The reference returned by CreateDevice is kept here until the destructor. It is
        // therefore part of every count the tests read from the real device.
        m_RealDevices.push_back(pReal);
        for (HRESULT chain : m_ChainResults)
            pDevice->Script("CreateAdditionalSwapChain", chain);
        // This is the group's own GetDeviceCaps, not the real one. The device thus reports the
        // same number of heads as the adapter did, where the real device would describe its single
        // head.
        GetDeviceCaps(0, t, &pDevice->m_Caps);
        pDevice->m_bOverrideCaps = true;
        // The index follows the devices created, not the calls. When the first call fails,
        // m_Devices[0] belongs to m_Calls[1].
        m_Devices.push_back(pDevice);
        *ppDevice = pDevice;
        return D3D_OK;
    }

private:
    // Borrowed without a reference, so the fixture must release the real Direct3D after this
    // object is gone.
    IDirect3D9* m_pReal;
    UINT m_nHeads;
};

const DWORD kOnDesktop = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;

// Builds an application by hand around the scripted Direct3D, so that InitializeDevice can be
// called alone and its fallback steps read from the recorded calls, the log and the application's
// own state.
class DeviceFallbackTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pReal = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pReal, nullptr);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = CD3DApplication::WndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "Direct3D Window";
        // The result is not checked: if the class is still registered from an earlier test, this
        // call fails and that class serves.
        RegisterClassA(&wc);
        g_hAppInstance = wc.hInstance;
    }
    void TearDown() override
    {
        // The order matters. The application holds devices and a plain pointer to the group
        // object, the group object holds devices made by the real Direct3D, so they go in that
        // order.
        m_pApp.reset();
        m_pD3D.reset();
        if (m_pReal)
            m_pReal->Release();
    }

    // An application with its tables filled as Create leaves them, over a
    // group of nHeads heads of 320 x 240 side by side.
    void Prepare(UINT nHeads, bool bMultiHead, bool bWindowed)
    {
        m_pD3D = std::make_unique<CGroupDirect3D>(m_pReal, nHeads);
        m_pApp = std::make_unique<CD3DApplication>("");
        CD3DApplication& app = *m_pApp;
        app.m_pD3D = m_pD3D.get();
        // The adapters must be listed before the monitors, since each monitor is given the index
        // of the adapter with its name.
        ASSERT_EQ(app.m_Display.EnumerateAdapters(m_pD3D.get()), S_OK);
        // Three names, so nHeads may be at most 3.
        static const char* const kNames[] = {"\\\\.\\DISPLAY1", "\\\\.\\DISPLAY2", "\\\\.\\DISPLAY3"};
        FakeDisplayDevices desktop;
        // Head i starts at x = 320 * i: three heads lie at 0, 320 and 640, and the first is the
        // primary one.
        for (UINT i = 0; i < nHeads; ++i)
            desktop.devices.push_back({kNames[i], kOnDesktop | (i == 0 ? DISPLAY_DEVICE_PRIMARY_DEVICE : 0u),
                                       {static_cast<LONG>(320 * i), 0}, 320, 240, 60});
        app.m_Display.EnumerateMonitors(desktop);
        ASSERT_EQ(app.m_Display.m_nMonitorCount, nHeads);
        // These caps come from the group object, so they carry nHeads as the number of adapters in
        // the group.
        app.m_DeviceCaps = app.m_Display.m_Adapters[0].m_Devices[0].m_Caps;
        app.m_bMultiHead = bMultiHead;
        app.m_bWindowedMode = bWindowed;
        app.m_bBlackScreens = false;
        app.m_dwWindowStyle = WS_POPUP;
        app.m_hMainWnd = CreateWindowExA(0, "Direct3D Window", "main", WS_POPUP, 0, 0, 320, 240, nullptr, nullptr,
                                         g_hAppInstance, nullptr);
        // Only the first monitor is given a window here. Windows for the others are left to
        // InitializeDevice, which the black window test relies on.
        app.m_Display.m_Monitors[0].m_hWnd = app.m_hMainWnd;
        app.m_hFocusWnd = app.m_hMainWnd;
        SetRect(&app.m_rcClient, 0, 0, 320, 240);
    }

    // AddRef returns the raised count, so one less is the count before the call: 2 becomes 3 and
    // gives 2. The object must survive a Release back to zero, as the recording devices do,
    // because the group object deletes them.
    static ULONG ReferenceCount(IUnknown* pObject)
    {
        const ULONG n = pObject->AddRef() - 1;
        pObject->Release();
        return n;
    }

    IDirect3D9* m_pReal = nullptr;
    std::unique_ptr<CGroupDirect3D> m_pD3D;
    std::unique_ptr<CD3DApplication> m_pApp;
};

// With no answers scripted the first attempt succeeds, so a single call is expected. The group
// device serves both heads itself and needs no extra swap chains.
TEST_F(DeviceFallbackTest, AdapterGroupDeviceSpansAllHeads)
{
    Prepare(2, true, true);
    ASSERT_EQ(m_pApp->InitializeDevice(), S_OK);
    ASSERT_EQ(m_pD3D->m_Calls.size(), 1u);
    EXPECT_TRUE(m_pD3D->m_Calls[0].dwFlags & D3DCREATE_ADAPTERGROUP_DEVICE);
    EXPECT_TRUE(m_pApp->m_bMultiHead);
    EXPECT_FALSE(m_pApp->m_bVSync) << "no waiting for one head's refresh on several";
    EXPECT_FALSE(m_pApp->m_PresentParams.EnableAutoDepthStencil) << "one depth buffer for all heads instead";
    EXPECT_EQ(m_pApp->m_ExtraSwapChains.m_nCount, 0u);
    EXPECT_TRUE(m_pApp->m_bRenderActive);
}

// The one scripted failure hits the group device, and the second call creates an ordinary one. The
// application asked for full screen but must end up windowed, still in multi-head mode.
TEST_F(DeviceFallbackTest, FailedGroupDeviceGivesExtraSwapChains)
{
    Prepare(2, true, false);
    m_pD3D->m_Results = {D3DERR_NOTAVAILABLE};
    LogCapture log;
    ASSERT_EQ(m_pApp->InitializeDevice(), S_OK);
    ASSERT_EQ(m_pD3D->m_Calls.size(), 2u);
    EXPECT_TRUE(m_pD3D->m_Calls[0].dwFlags & D3DCREATE_ADAPTERGROUP_DEVICE);
    EXPECT_FALSE(m_pD3D->m_Calls[1].dwFlags & D3DCREATE_ADAPTERGROUP_DEVICE);
    EXPECT_TRUE(m_pD3D->m_Calls[1].params.Windowed);
    EXPECT_TRUE(log.Contains("ERROR: Failed to create multihead device D3DERR_NOTAVAILABLE\n"));
    EXPECT_TRUE(m_pApp->m_bWindowedMode);
    EXPECT_TRUE(m_pApp->m_bMultiHead);
    // Two heads less the main one, which uses the device's own chain, leave one extra chain and so
    // one StretchRect per copied frame.
    EXPECT_EQ(m_pApp->m_ExtraSwapChains.m_nCount, 1u);
    // The frame reaches the other head through its chain.
    EXPECT_EQ(m_pApp->CopyToOtherHeads(), S_OK);
    EXPECT_EQ(m_pD3D->m_Devices[0]->CountCalls("StretchRect"), 1u);
    // A live chain holds its device: what the release check below relies on.
    EXPECT_EQ(ReferenceCount(m_pD3D->m_RealDevices[0]), 3u);
}

// Three heads need two extra chains; the first is really created and the second fails. Call 0 is
// the refused group device, call 1 makes the device whose chains fail, and call 2 makes the device
// for one head.
TEST_F(DeviceFallbackTest, FailedExtraSwapChainReleasesTheOthersAndFallsBackToOneHead)
{
    Prepare(3, true, true);
    m_pD3D->m_Results = {D3DERR_NOTAVAILABLE};
    m_pD3D->m_ChainResults = {CRecordingDevice::PassThrough, D3DERR_OUTOFVIDEOMEMORY};
    LogCapture log;
    ASSERT_EQ(m_pApp->InitializeDevice(), S_OK);
    ASSERT_EQ(m_pD3D->m_Calls.size(), 3u);
    EXPECT_TRUE(log.Contains("ERROR: Failed to create additional swap chain\n"));
    EXPECT_TRUE(log.Contains("       Trying to create device when multi head mode is disabled\n"));
    EXPECT_FALSE(m_pApp->m_bMultiHead);
    EXPECT_EQ(m_pApp->m_ExtraSwapChains.m_nCount, 0u);
    // The device of the abandoned step is gone, and so is the chain it made
    // (a chain keeps its device alive).
    EXPECT_EQ(ReferenceCount(m_pD3D->m_Devices[0]), 0u) << "the abandoned device was released";
    EXPECT_EQ(ReferenceCount(m_pD3D->m_RealDevices[0]), 2u) << "the test's and the recording device's";
    // Index 1 is the second device created, by the third call; the refused group call made none.
    EXPECT_EQ(m_pApp->m_pd3dDevice, m_pD3D->m_Devices[1]);
}

// Each scripted failure pushes the application one step on: call 0 asks for full screen, call 1
// for a window, and call 2, with the script empty, gets the small mode.
TEST_F(DeviceFallbackTest, FullScreenFailureTriesWindowedThenSmallMode)
{
    Prepare(1, false, false);
    m_pD3D->m_Results = {D3DERR_NOTAVAILABLE, D3DERR_NOTAVAILABLE};
    LogCapture log;
    ASSERT_EQ(m_pApp->InitializeDevice(), S_OK);
    ASSERT_EQ(m_pD3D->m_Calls.size(), 3u);
    EXPECT_FALSE(m_pD3D->m_Calls[0].params.Windowed);
    EXPECT_TRUE(m_pD3D->m_Calls[1].params.Windowed);
    const D3DPRESENT_PARAMETERS& small = m_pD3D->m_Calls[2].params;
    EXPECT_EQ(small.BackBufferWidth, 640u);
    EXPECT_EQ(small.BackBufferHeight, 480u);
    EXPECT_EQ(small.BackBufferFormat, D3DFMT_R5G6B5);
    EXPECT_EQ(small.SwapEffect, D3DSWAPEFFECT_COPY);
    EXPECT_TRUE(log.Contains("       Trying to create device in windowed mode\n"));
    EXPECT_TRUE(log.Contains("       Trying to create device in 640x480x16 mode\n"));
}

TEST_F(DeviceFallbackTest, WithoutMultiHeadOtherMonitorsGetBlackWindows)
{
    Prepare(2, false, true);
    // Set after Prepare, which turns the black windows off.
    m_pApp->m_bBlackScreens = true;
    ASSERT_EQ(m_pApp->InitializeDevice(), S_OK);
    ASSERT_EQ(m_pD3D->m_Calls.size(), 1u);
    EXPECT_FALSE(m_pD3D->m_Calls[0].dwFlags & D3DCREATE_ADAPTERGROUP_DEVICE);
    HWND hBlack = m_pApp->m_Display.m_Monitors[1].m_hWnd;
    ASSERT_NE(hBlack, nullptr);
    EXPECT_NE(hBlack, m_pApp->m_hMainWnd);
    EXPECT_TRUE(GetWindowLongPtrA(hBlack, GWL_EXSTYLE) & WS_EX_TOPMOST);
    // Shown maximised: it fills its monitor (here the only real one).
    EXPECT_TRUE(IsWindowVisible(hBlack));
    EXPECT_TRUE(IsZoomed(hBlack));
    DestroyWindow(hBlack);
}

// Only one failure is scripted, so a second attempt would succeed. A single call and a null device
// therefore show that a lost device ends the fallback instead of moving it on.
TEST_F(DeviceFallbackTest, LostDeviceStopsTheChainAtOnce)
{
    Prepare(2, true, false);
    m_pD3D->m_Results = {D3DERR_DEVICELOST};
    LogCapture log;
    EXPECT_EQ(m_pApp->InitializeDevice(), D3DERR_DEVICELOST);
    EXPECT_EQ(m_pD3D->m_Calls.size(), 1u);
    EXPECT_TRUE(log.Contains("Can't CreateDevice: D3DERR_DEVICELOST!\n"));
    EXPECT_EQ(m_pApp->m_pd3dDevice, nullptr);
}
} // namespace
