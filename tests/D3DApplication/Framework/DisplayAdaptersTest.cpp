/*
 * Checks the listing of adapters, display modes, monitors and video memory, first against scripted
 * fakes and then against the machine's real Direct3D. A test describes the hardware in a fake,
 * sets the requirements on the tables, runs EnumerateAdapters and reads the records it filled. The
 * requirements have to be set before that call, since they decide which devices and modes are
 * kept. Monitors are listed afterwards, because they are matched to the adapters already found.
 */
#include "Engine/DisplayAdapters.h"
#include "Engine/FrameworkErrors.h"

#include "D3DApplication/Framework/FakeDirect3D9.h"
#include "D3DApplication/Framework/FakeDisplayDevices.h"
#include "Harness/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <tuple>

namespace
{
D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f, UINT hz = 60)
{
    // D3DDISPLAYMODE holds the refresh rate before the format; the helper takes it last so that it
    // can default to 60.
    return {w, h, hz, f};
}

// Puts the whole mode list into one string, so that a single comparison checks content, order and
// count. The refresh rate is left out.
std::string Describe(const DeviceRecord& device)
{
    std::ostringstream out;
    for (UINT i = 0; i < device.m_nModeCount; ++i)
    {
        const DisplayModeEntry& m = device.m_Modes[i];
        out << m.m_nWidth << "x" << m.m_nHeight << " " << GetD3DFormatName(m.m_Format) << ";";
    }
    return out.str();
}

class AdapterEnumerationTest : public testing::Test
{
protected:
    std::unique_ptr<CDisplayAdapters> m_pTables = std::make_unique<CDisplayAdapters>();
    FakeDirect3D9 m_D3D;
};

// Of the eight modes, 639x480 and 640x479 fall short of 640x480, and 800x600 at 75 Hz repeats the
// one at 60 Hz, which leaves five.
TEST_F(AdapterEnumerationTest, ListsLargeEnoughModesOnceSortedBySizeThenFormat)
{
    FakeAdapter a;
    a.desktop = Mode(800, 600, D3DFMT_X8R8G8B8);
    a.modes = {Mode(1024, 768, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_X8R8G8B8, 60),
               Mode(800, 600, D3DFMT_X8R8G8B8, 75), Mode(639, 480, D3DFMT_X8R8G8B8),
               Mode(640, 479, D3DFMT_X8R8G8B8),   Mode(640, 480, D3DFMT_X8R8G8B8),
               Mode(800, 600, D3DFMT_R5G6B5),     Mode(1024, 600, D3DFMT_R5G6B5)};
    m_D3D.adapters = {a};

    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    ASSERT_EQ(m_pTables->m_nAdapterCount, 1u);
    const AdapterRecord& adapter = m_pTables->m_Adapters[0];
    ASSERT_EQ(adapter.m_nDeviceCount, 1u);
    EXPECT_EQ(Describe(adapter.m_Devices[0]), "640x480 D3DFMT_X8R8G8B8;800x600 D3DFMT_R5G6B5;800x600 D3DFMT_X8R8G8B8;"
                                              "1024x600 D3DFMT_R5G6B5;1024x768 D3DFMT_X8R8G8B8;");
    // The default choice is the desktop's own mode.
    EXPECT_EQ(adapter.m_nCurrentDevice, 0u);
    // Index 1 is 800x600 as well, but in R5G6B5. The desktop's X8R8G8B8 makes it index 2, so the
    // format counts in the choice and not just the size.
    EXPECT_EQ(adapter.m_Devices[0].m_nCurrentMode, 2u);
    EXPECT_EQ(adapter.m_Devices[0].m_Modes[0].m_DepthStencilFormat, D3DFMT_D24S8);
}

// Enumerates three times with the same tables, changing the fake or the requirements in between,
// so each run must replace what the one before it left.
TEST_F(AdapterEnumerationTest, UnusableFormatLeavesItsModesOut)
{
    FakeAdapter a;
    a.modes = {Mode(800, 600, D3DFMT_X8R8G8B8), Mode(800, 600, D3DFMT_R5G6B5)};
    a.displayFormats = {D3DFMT_X8R8G8B8};
    m_D3D.adapters = {a};
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    EXPECT_EQ(Describe(m_pTables->m_Adapters[0].m_Devices[0]), "800x600 D3DFMT_X8R8G8B8;");

    // Without any depth format the device is of no use when one is needed...
    m_D3D.adapters[0].depthFormats.clear();
    EXPECT_EQ(m_pTables->EnumerateAdapters(&m_D3D), D3DAPPERR_NOCOMPATIBLEDEVICES);
    // ...and fine when none is.
    m_pTables->m_bNeedDepthBuffer = false;
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    EXPECT_EQ(m_pTables->m_Adapters[0].m_Devices[0].m_Modes[0].m_DepthStencilFormat, D3DFMT_UNKNOWN);
}

struct VertexProcessingCase
{
    bool bHardwareTnL;
    DWORD dwVertexShader;
    // When set, hardware vertex processing also requires the device to have vertex shaders.
    bool bVertexShaderForHWVP;
    // Makes the application's own device check turn down hardware vertex processing.
    bool bRefuseHardware;
    DWORD dwExpected;
};

class VertexProcessingTest : public testing::TestWithParam<VertexProcessingCase>
{
};

TEST_P(VertexProcessingTest, ChoosesBehaviour)
{
    const VertexProcessingCase& c = GetParam();
    FakeDirect3D9 d3d;
    FakeAdapter a;
    a.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    a.caps = FakeAdapter::MakeCaps(c.bHardwareTnL, c.dwVertexShader, 0x0200);
    d3d.adapters = {a};
    auto pTables = std::make_unique<CDisplayAdapters>();
    pTables->m_bVertexShaderForHWVP = c.bVertexShaderForHWVP;
    // The check turns down hardware behaviour only, so the enumeration can ask again with software
    // and keep the mode. The lambda holds c by reference, which is enough because it is called
    // within this test.
    pTables->m_CheckDevice = [&](const D3DCAPS9*, DWORD dwBehavior, D3DFORMAT) {
        return c.bRefuseHardware && dwBehavior == D3DCREATE_HARDWARE_VERTEXPROCESSING ? E_FAIL : S_OK;
    };
    ASSERT_EQ(pTables->EnumerateAdapters(&d3d), S_OK);
    EXPECT_EQ(pTables->m_Adapters[0].m_Devices[0].m_Modes[0].m_dwBehavior, c.dwExpected);
}

// The first device has hardware T&L and vertex shader 2.0 and gets hardware processing. The second
// lacks T&L and the third lacks vertex shaders, so both get software. The fourth is the third
// device with the shader requirement off, which brings hardware back. The fifth is the first
// device again, but the device check refuses hardware.
INSTANTIATE_TEST_SUITE_P(
    Choices, VertexProcessingTest,
    testing::Values(VertexProcessingCase{true, 0x0200, true, false, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                    VertexProcessingCase{false, 0x0200, true, false, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                    VertexProcessingCase{true, 0x0000, true, false, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
                    VertexProcessingCase{true, 0x0000, false, false, D3DCREATE_HARDWARE_VERTEXPROCESSING},
                    VertexProcessingCase{true, 0x0200, true, true, D3DCREATE_SOFTWARE_VERTEXPROCESSING}));

TEST_F(AdapterEnumerationTest, MinimumPixelShaderVersionRejectsOlderDevices)
{
    FakeAdapter a;
    a.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    a.caps = FakeAdapter::MakeCaps(true, 0x0101, 0x0104);
    m_D3D.adapters = {a};
    // The minimum is written as two digits, so 14 means version 1.4. The device's 0x0104 is
    // exactly that and passes, while 20 asks for 2.0 and rejects it.
    m_pTables->m_nMinPixelShaderVersion = 14;
    EXPECT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    m_pTables->m_nMinPixelShaderVersion = 20;
    EXPECT_EQ(m_pTables->EnumerateAdapters(&m_D3D), D3DAPPERR_NOCOMPATIBLEDEVICES);
    // The failed run must also clear the adapter that the successful run above had listed.
    EXPECT_EQ(m_pTables->m_nAdapterCount, 0u);
}

// The middle adapter of three is dropped and the table closes up, so entry 1 holds ordinal 2.
// Direct3D must be given m_nOrdinal, never the index in the table.
TEST_F(AdapterEnumerationTest, RejectedAdapterLeavesOthersTheirOwnOrdinals)
{
    FakeAdapter a;
    a.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    m_D3D.adapters = {a, a, a};
    m_D3D.adapters[1].bCapsFail = true;
    m_D3D.adapters[2].deviceName = "\\\\.\\DISPLAY3";
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    ASSERT_EQ(m_pTables->m_nAdapterCount, 2u);
    EXPECT_EQ(m_pTables->m_Adapters[0].m_nOrdinal, 0u);
    EXPECT_EQ(m_pTables->m_Adapters[1].m_nOrdinal, 2u);
    EXPECT_STREQ(m_pTables->m_Adapters[1].m_Identifier.DeviceName, "\\\\.\\DISPLAY3");
}

// Offers 12 adapters with 200 modes each, more than either table holds. The surplus must be
// dropped with a warning, and the enumeration still succeeds.
TEST_F(AdapterEnumerationTest, TablesAreBounded)
{
    FakeAdapter a;
    for (UINT w = 0; w < 200; ++w)
        a.modes.push_back(Mode(640 + w, 480, D3DFMT_X8R8G8B8));
    m_D3D.adapters.assign(12, a);
    LogCapture log;
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    EXPECT_EQ(m_pTables->m_nAdapterCount, MaxAdapters);
    EXPECT_EQ(m_pTables->m_Adapters[9].m_nOrdinal, 9u);
    const DeviceRecord& device = m_pTables->m_Adapters[9].m_Devices[0];
    EXPECT_EQ(device.m_nModeCount, MaxDisplayModes);
    // The widths rise by one from 640, so this value shows that the first MaxDisplayModes modes
    // were kept, without gaps.
    EXPECT_EQ(device.m_Modes[MaxDisplayModes - 1].m_nWidth, 640u + MaxDisplayModes - 1);
    EXPECT_TRUE(log.Contains("WARNING: more than 10 adapters"));
}

struct DepthCase
{
    UINT nDepthBits;
    UINT nStencilBits;
    std::set<D3DFORMAT> supported;
    D3DFORMAT expected; // D3DFMT_UNKNOWN: none found
};

class DepthFormatTest : public testing::TestWithParam<DepthCase>
{
};

TEST_P(DepthFormatTest, TakesFirstFittingFormat)
{
    const DepthCase& c = GetParam();
    FakeDirect3D9 d3d;
    FakeAdapter a;
    a.depthFormats = c.supported;
    d3d.adapters = {a};
    auto pTables = std::make_unique<CDisplayAdapters>();
    pTables->m_nMinDepthBits = c.nDepthBits;
    pTables->m_nMinStencilBits = c.nStencilBits;
    D3DFORMAT found = D3DFMT_UNKNOWN;
    // The return value says whether a format was found. On failure the output must read
    // D3DFMT_UNKNOWN, its value before the call.
    EXPECT_EQ(pTables->FindDepthStencilFormat(&d3d, 0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, &found),
              c.expected != D3DFMT_UNKNOWN);
    EXPECT_EQ(found, c.expected);
}

const std::set<D3DFORMAT> kAllDepth = {D3DFMT_D32, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D16,
                                       D3DFMT_D15S1};

// With every format on offer, 16 depth bits alone take D32, and asking for a stencil bit moves on
// to D24S8. D24X4S4 has 4 stencil bits, too few for 8, and D15S1 fails as well. D16 has no
// stencil, so 15 and 1 bits give D15S1. D16 meets a demand for 16 exactly, while D24X8 cannot give
// 32.
INSTANTIATE_TEST_SUITE_P(Requirements, DepthFormatTest,
                         testing::Values(DepthCase{16, 0, kAllDepth, D3DFMT_D32},
                                         DepthCase{16, 1, kAllDepth, D3DFMT_D24S8},
                                         DepthCase{24, 8, {D3DFMT_D24X4S4, D3DFMT_D15S1}, D3DFMT_UNKNOWN},
                                         DepthCase{15, 1, {D3DFMT_D16, D3DFMT_D15S1}, D3DFMT_D15S1},
                                         DepthCase{16, 0, {D3DFMT_D16}, D3DFMT_D16},
                                         DepthCase{32, 0, {D3DFMT_D24X8}, D3DFMT_UNKNOWN}));

TEST_F(AdapterEnumerationTest, FindsModeIndices)
{
    FakeAdapter a;
    a.desktop = Mode(1280, 1024, D3DFMT_X8R8G8B8);
    a.modes = {Mode(640, 480, D3DFMT_X8R8G8B8), Mode(1280, 720, D3DFMT_X8R8G8B8), Mode(1024, 768, D3DFMT_X8R8G8B8),
               Mode(1280, 1024, D3DFMT_R5G6B5)};
    m_D3D.adapters = {a};
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);
    // 640x480, 1024x768, 1280x720, 1280x1024 R5G6B5
    EXPECT_EQ(m_pTables->FindDisplayModeIndex(0, Mode(1024, 768, D3DFMT_X8R8G8B8, 85)), 1u);
    // The size is listed only in R5G6B5, so nothing matches. The answer 0 means either the first
    // mode or no match, and a caller cannot tell them apart.
    EXPECT_EQ(m_pTables->FindDisplayModeIndex(0, Mode(1280, 1024, D3DFMT_X8R8G8B8)), 0u);
    // An adapter index beyond the table gives 0 as well, instead of reading past the records.
    EXPECT_EQ(m_pTables->FindDisplayModeIndex(5, Mode(1024, 768, D3DFMT_X8R8G8B8)), 0u);
    // 1280x720 is wider than 1024x768 but not taller: the largest is 1280x1024.
    EXPECT_EQ(m_pTables->FindLargestDisplayModeIndex(0), 3u);
    // The desktop mode is not listed in its format: the first mode is chosen.
    EXPECT_EQ(m_pTables->m_Adapters[0].m_Devices[0].m_nCurrentMode, 0u);
}

TEST(FormatName, NamesDirect3DFormats)
{
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_UNKNOWN), "D3DFMT_UNKNOWN");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_X8R8G8B8), "D3DFMT_X8R8G8B8");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_DXT5), "D3DFMT_DXT5");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_D24S8), "D3DFMT_D24S8");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_MULTI2_ARGB8), "D3DFMT_MULTI2_ARGB8");
    // A real Direct3D format can lack a name too. The result is then a fixed text and not null, so
    // it can go straight into a log line.
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_A2R10G10B10), "UNKNOWN FORMAT");
    EXPECT_STREQ(GetD3DFormatName(D3DFMT_D24FS8), "UNKNOWN FORMAT");
    EXPECT_STREQ(GetD3DFormatName(static_cast<D3DFORMAT>(12345)), "UNKNOWN FORMAT");
}

const DWORD kAttached = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
const DWORD kPrimary = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | DISPLAY_DEVICE_PRIMARY_DEVICE;

TEST_F(AdapterEnumerationTest, MonitorsFollowTheDesktopLayout)
{
    FakeAdapter a;
    a.modes = {Mode(800, 600, D3DFMT_X8R8G8B8)};
    // The adapters are named in the opposite order to the monitors, so matching by position
    // instead of by name would give the wrong indices below.
    m_D3D.adapters = {a, a};
    m_D3D.adapters[0].deviceName = "\\\\.\\DISPLAY2";
    m_D3D.adapters[1].deviceName = "\\\\.\\DISPLAY1";
    ASSERT_EQ(m_pTables->EnumerateAdapters(&m_D3D), S_OK);

    FakeDisplayDevices desktop;
    // Four devices give two monitors: the mirroring driver is skipped although it is attached, and
    // DISPLAY3 because it is not attached.
    desktop.devices = {{"\\\\.\\DISPLAY1", kPrimary, {500, 500}, 1920, 1080, 60},
                       {"\\\\.\\DISPLAYV1", kAttached | DISPLAY_DEVICE_MIRRORING_DRIVER, {0, 0}, 1920, 1080, 60},
                       {"\\\\.\\DISPLAY3", 0, {0, 0}, 800, 600, 60},
                       {"\\\\.\\DISPLAY2", kAttached, {-1920, 0}, 1920, 1200, 75}};
    LogCapture log;
    m_pTables->EnumerateMonitors(desktop);
    ASSERT_EQ(m_pTables->m_nMonitorCount, 2u);
    const MonitorRecord& primary = m_pTables->m_Monitors[0];
    // The fake puts the primary display at 500, 500, yet its rectangle must start at 0, since the
    // primary monitor is the origin of the desktop.
    EXPECT_EQ(primary.m_rcDesktop.left, 0);
    EXPECT_EQ(primary.m_rcDesktop.right, 1920);
    EXPECT_EQ(primary.m_nAdapter, 1);
    EXPECT_STREQ(primary.m_szMonitorDescription, "Monitor of \\\\.\\DISPLAY1");
    const MonitorRecord& left = m_pTables->m_Monitors[1];
    EXPECT_EQ(left.m_rcDesktop.left, -1920);
    EXPECT_EQ(left.m_rcDesktop.bottom, 1200);
    EXPECT_EQ(left.m_nAdapter, 0);
    EXPECT_EQ(left.m_nRefreshRate, 75u);
    // The expected handle encodes the left edge, 4096 - 1920 = 2176, so it shows that this monitor
    // was looked up at its own position.
    EXPECT_EQ(left.m_hMonitor, reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(0x1000 - 1920)));
    EXPECT_TRUE(log.HasLine("Monitor 0 found. l: 0 r: 1920 t: 0 b: 1080 60 Hz")) << log.Text();
    EXPECT_TRUE(log.HasLine("Monitor 1 found. l: -1920 r: 0 t: 0 b: 1200 75 Hz")) << log.Text();
}

// Eleven attached displays overrun the table, and the walk stops when it is full. The last entry
// kept is index 8, at 8 * 800 = 6400.
TEST_F(AdapterEnumerationTest, MonitorWalkStopsAtNine)
{
    FakeDisplayDevices desktop;
    static const char* kNames[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K"};
    for (LONG i = 0; i < 11; ++i)
        desktop.devices.push_back({kNames[i], kAttached, {i * 800, 0}, 800, 600, 60});
    m_pTables->EnumerateMonitors(desktop);
    EXPECT_EQ(m_pTables->m_nMonitorCount, MaxMonitors);
    EXPECT_EQ(m_pTables->m_Monitors[8].m_rcDesktop.left, 8 * 800);
    // No adapters were enumerated here, so no name matches and the index is -1.
    EXPECT_EQ(m_pTables->m_Monitors[8].m_nAdapter, -1);
}

// Scripts both sources of the memory size. WMI gives a result code beside its value, whereas
// DirectDraw gives bytes alone.
class FakeMemoryProbes : public IVideoMemoryProbes
{
public:
    HRESULT hrWmi = E_FAIL;
    UINT64 nWmiBytes = 0;
    UINT64 nDirectDrawBytes = 0;
    HRESULT GetAdapterMemoryFromWmi(HMONITOR, UINT64* p) override
    {
        *p = nWmiBytes;
        return hrWmi;
    }
    UINT64 GetDirectDrawVideoMemory() override { return nDirectDrawBytes; }
};

TEST_F(AdapterEnumerationTest, VideoMemoryPrefersWmiThenDirectDraw)
{
    FakeMemoryProbes probes;
    probes.nDirectDrawBytes = 256u << 20;
    m_pTables->m_pMemoryProbes = &probes;
    // Not asked yet, failed, and a zero answer all fall back to DirectDraw.
    EXPECT_EQ(m_pTables->GetTotalVideoMemory(), 256u << 20);
    // The WMI answer is fetched here and kept, and GetTotalVideoMemory only reads it. Each change
    // to the probes therefore needs a new query before it can show.
    m_pTables->QueryAdapterMemory(nullptr);
    EXPECT_EQ(m_pTables->GetTotalVideoMemory(), 256u << 20);
    // WMI now reports success but still with 0 bytes, which must not count as an answer.
    probes.hrWmi = S_OK;
    m_pTables->QueryAdapterMemory(nullptr);
    EXPECT_EQ(m_pTables->GetTotalVideoMemory(), 256u << 20);
    // Three gigabytes: above the signed 32-bit range WMI's value travels in.
    probes.nWmiBytes = 0xC0000000ull;
    m_pTables->QueryAdapterMemory(nullptr);
    // The value is 3221225472, which a signed 32-bit number would show as -1073741824. It must
    // come through unsigned and take the place of DirectDraw's 256 MB.
    EXPECT_EQ(m_pTables->GetTotalVideoMemory(), 0xC0000000ull);
}

// The same on the real Direct3D of the test display.
class RealAdapterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(m_pD3D, nullptr);
    }
    void TearDown() override
    {
        // TearDown runs even when the assertion in SetUp failed, so the pointer may be null here.
        if (m_pD3D)
            m_pD3D->Release();
    }
    IDirect3D9* m_pD3D = nullptr;
    std::unique_ptr<CDisplayAdapters> m_pTables = std::make_unique<CDisplayAdapters>();
};

TEST_F(RealAdapterTest, EnumeratesAdaptersAndMonitors)
{
    ASSERT_EQ(m_pTables->EnumerateAdapters(m_pD3D), S_OK);
    ASSERT_GE(m_pTables->m_nAdapterCount, 1u);
    const AdapterRecord& adapter = m_pTables->m_Adapters[0];
    EXPECT_EQ(adapter.m_nOrdinal, 0u);
    ASSERT_EQ(adapter.m_nDeviceCount, 1u);
    const DeviceRecord& device = adapter.m_Devices[0];
    ASSERT_GT(device.m_nModeCount, 0u);
    const DisplayModeEntry& current = device.m_Modes[device.m_nCurrentMode];
    EXPECT_EQ(current.m_nWidth, adapter.m_DesktopMode.Width);
    EXPECT_EQ(current.m_nHeight, adapter.m_DesktopMode.Height);
    // A depth buffer is required by default, so a mode without a depth format would not have been
    // listed.
    EXPECT_NE(current.m_DepthStencilFormat, D3DFMT_UNKNOWN);

    LogCapture log;
    // Without an argument the machine's own display devices are walked.
    m_pTables->EnumerateMonitors();
    ASSERT_GE(m_pTables->m_nMonitorCount, 1u);
    const MonitorRecord& primary = m_pTables->m_Monitors[0];
    EXPECT_EQ(primary.m_rcDesktop.left, 0);
    EXPECT_EQ(primary.m_rcDesktop.top, 0);
    EXPECT_EQ(static_cast<UINT>(primary.m_rcDesktop.right), adapter.m_DesktopMode.Width);
    EXPECT_EQ(static_cast<UINT>(primary.m_rcDesktop.bottom), adapter.m_DesktopMode.Height);
    EXPECT_EQ(primary.m_nAdapter, 0);
    EXPECT_NE(primary.m_hMonitor, nullptr);
    EXPECT_TRUE(log.Contains("Monitor 0 found. l: 0 r: "));
}

TEST_F(RealAdapterTest, ListsFormatsAndLogsCapabilities)
{
    LogCapture textures;
    UINT nTextures = ListBackBufferFormats(m_pD3D, 0, D3DFMT_X8R8G8B8);
    EXPECT_GT(nTextures, 0u);
    EXPECT_TRUE(textures.Contains("D3DFMT_A8R8G8B8\n"));
    LogCapture renderTargets;
    EXPECT_GT(ListBackBufferFormats(m_pD3D, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8), 0u);
    // Block-compressed formats cannot be render targets, so this shows that the usage reaches the
    // format check.
    EXPECT_FALSE(renderTargets.Contains("D3DFMT_DXT1\n"));
    LogCapture depth;
    EXPECT_GT(ListDepthFormats(m_pD3D, D3DFMT_X8R8G8B8), 0u);
    EXPECT_TRUE(depth.Contains("D3DFMT_D24S8\n"));
    EXPECT_TRUE(IsDepthFormatSupported(m_pD3D, D3DFMT_X8R8G8B8, D3DFMT_D24S8));
    // A colour format asked for as a depth format must be refused; a check that always agreed
    // would fail here.
    EXPECT_FALSE(IsDepthFormatSupported(m_pD3D, D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8));
    EXPECT_TRUE(IsTextureFormatSupported(m_pD3D, 0, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8));

    D3DCAPS9 caps;
    ASSERT_EQ(m_pD3D->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    LogCapture dump;
    LogDeviceCapabilities(caps);
    // The values a reader looks up, each on a line of its own and in the
    // form the caps give; the device type is left to the adapter's lines.
    const std::string lines[] = {
        "MaxPointSize = " + std::to_string(static_cast<unsigned>(caps.MaxPointSize)),
        "PixelShaderVersion = " + std::to_string((caps.PixelShaderVersion >> 8) & 0xFF) + "." +
            std::to_string(caps.PixelShaderVersion & 0xFF),
        "MaxPixelShader30InstructionSlots = " + std::to_string(caps.MaxPixelShader30InstructionSlots)};
    // The expected texts are built from the device's own caps, so the test holds on any card. A
    // version of 0xFFFF0300 gives 3 and 0, hence 3.0, and the masks drop the upper half, which
    // marks a pixel shader.
    for (const std::string& line : lines)
        EXPECT_TRUE(dump.HasLine(line)) << line << " in\n" << dump.Text();
    // The leading line break requires the entry to begin a line.
    EXPECT_TRUE(dump.Contains("\nGuardBand Left,Top,Right,Botton = "));
    EXPECT_TRUE(dump.Contains("\nVS20Caps.NumTemps = "));
    EXPECT_FALSE(dump.Contains("DeviceType"));
}

TEST_F(RealAdapterTest, IdentifierLinesCarryVersionParts)
{
    D3DADAPTER_IDENTIFIER9 id = {};
    std::strcpy(id.Description, "Card");
    std::strcpy(id.Driver, "card.dll");
    id.VendorId = 0x10DE;
    // Each half of the driver version holds two 16-bit numbers, the first argument being the low
    // word. Version 21 and product 9 come from the high part, build 4567 and the 13 of 21.13 from
    // the low part. The four differ, so a swapped pair would show.
    id.DriverVersion.HighPart = MAKELONG(21, 9);
    id.DriverVersion.LowPart = MAKELONG(4567, 13);
    LogCapture log;
    // 3 << 30 bytes are 3072 MB.
    LogAdapterIdentifier(id, 3ull << 30);
    for (const char* pszLine : {"Adapter description: Card", "Free video memory: 3072MB",
                                "Chipset VendorId: 4318(10de)", "Driver description: card.dll", "Product ID: 9",
                                "Version: 21.13", "Build: 4567"})
        EXPECT_TRUE(log.HasLine(pszLine)) << pszLine << " in\n" << log.Text();
}

TEST_F(RealAdapterTest, SystemVideoMemoryProbesAnswer)
{
    // DirectDraw answers under Wine and on Windows; WMI and DxDiag may be
    // stubbed, but when they answer the value must be plausible.
    EXPECT_GT(GetDirectDrawVideoMemory(), 0u);
    HMONITOR hMonitor = MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY);
    // Starts at 1, so that a failing call must be seen to write 0 and not just leave the variable
    // alone.
    UINT64 nBytes = 1;
    if (SUCCEEDED(GetAdapterMemoryFromWmi(hMonitor, &nBytes)))
        EXPECT_GT(nBytes, 1u << 20);
    else
        EXPECT_EQ(nBytes, 0u);
    nBytes = 1;
    if (SUCCEEDED(GetAdapterMemoryFromDxDiag(hMonitor, &nBytes)))
        EXPECT_GT(nBytes, 1u << 20);
    else
        EXPECT_EQ(nBytes, 0u);
    m_pTables->QueryAdapterMemory(hMonitor);
    // Holds even where WMI gives nothing, because the total then falls back to the DirectDraw
    // figure checked above.
    EXPECT_GT(m_pTables->GetTotalVideoMemory(), 0u);
}
} // namespace
