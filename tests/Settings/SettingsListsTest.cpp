// The monitor and video-mode lists built from adapters a test lays out, the
// bounds of their tables, a stored monitor index that names none, and the
// usage event of a complete list.
#include "Settings/SettingsTestSupport.h"

#include "D3DApplication/Framework/FakeDirect3D9.h"
#include "Engine/UsageStatistics.h"
#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

namespace
{
using namespace SettingsTest;

D3DDISPLAYMODE Mode(UINT w, UINT h, D3DFORMAT f = D3DFMT_X8R8G8B8, UINT hz = 60)
{
    // D3DDISPLAYMODE holds the refresh rate before the format, the reverse of the parameter order
    // here.
    return {w, h, hz, f};
}

// Runs the dialog against a fake Direct3D whose adapters the test fills in. They have to be laid
// out before Open, because the lists are built while the dialog opens.
class SettingsLists : public DialogFixture
{
protected:
    void Prepare(CSettingsDlg& dialog) override
    {
        DialogFixture::Prepare(dialog);
        // The lambda reads the members when it is called, so a test can change the adapters or
        // switch Direct3D off between two dialogs. It hands out the address of a member, which
        // therefore has to outlive the dialog.
        dialog.m_CreateDirect3D = [this]() -> IDirect3D9* { return m_bNoDirect3D ? nullptr : &m_D3D; };
    }

    FakeAdapter Adapter(UINT nGroup = 1)
    {
        FakeAdapter adapter;
        adapter.desktop = Mode(1280, 1024);
        // Seven modes of which four are to be listed: 1920 x 1080 appears at two refresh rates and
        // counts once, 640 x 400 is too small, and 1024 x 768 is 16-bit. They are out of order so
        // that the sorting shows.
        adapter.modes = {Mode(800, 600), Mode(1920, 1080, D3DFMT_X8R8G8B8, 60), Mode(1920, 1080, D3DFMT_X8R8G8B8, 75),
                         Mode(1280, 1024), Mode(640, 400), Mode(640, 480), Mode(1024, 768, D3DFMT_R5G6B5)};
        // A group of 1 is an adapter on its own, and 2 makes it one head of a dual-head card,
        // which adds the multi-monitor items. The gamma capability below is what lets the gamma
        // control be enabled.
        adapter.caps.NumberOfAdaptersInGroup = nGroup;
        adapter.caps.Caps2 = D3DCAPS2_FULLSCREENGAMMA;
        return adapter;
    }

    FakeDirect3D9 m_D3D;
    bool m_bNoDirect3D = false;
};

TEST_F(SettingsLists, ModesAreListedLargestFirstWithoutSmallOrSixteenBitOnes)
{
    m_D3D.adapters = {Adapter()};
    Open();
    EXPECT_EQ(Items(IDC_VIDEO_MODE),
              (std::vector<std::string>{"1920 x 1080", "1280 x 1024", "800 x 600", "640 x 480"}));
    // The desktop's mode is selected, and the box keeps the list closed.
    EXPECT_EQ(Selected(IDC_VIDEO_MODE), 1);
    EXPECT_TRUE(Checked(IDC_USE_DESKTOP));
    EXPECT_FALSE(Enabled(IDC_VIDEO_MODE));
    EXPECT_TRUE(Enabled(IDC_GAMMA));
    // One monitor: its combo and the blank-screens box are of no use.
    EXPECT_EQ(Items(IDC_MONITOR).size(), 1u);
    EXPECT_FALSE(Enabled(IDC_MONITOR));
    EXPECT_FALSE(Enabled(IDC_BLACK_SCREENS));
    // 1280 x 1024 is narrower than 1.59: the emulation may be chosen.
    EXPECT_TRUE(Enabled(IDC_WIDESCREEN));

    // The box starts out checked, so this click clears it and opens the mode list.
    Click(IDC_USE_DESKTOP);
    EXPECT_TRUE(Enabled(IDC_VIDEO_MODE));
    Pick(IDC_VIDEO_MODE, 0);
    Click(IDOK);
    // The size is stored together with the cleared box. 22 is the value of D3DFMT_X8R8G8B8, the
    // format of the mode picked.
    EXPECT_EQ(ReadMachine("UseDesktopRes"), "2: 0");
    EXPECT_EQ(ReadMachine("ModeWidth"), "2: 1920");
    EXPECT_EQ(ReadMachine("ModeHeight"), "2: 1080");
    EXPECT_EQ(ReadMachine("ModeFormat"), "2: 22");
}

TEST_F(SettingsLists, SixteenBitModesServeOnlyWhenThereAreNoOthers)
{
    FakeAdapter adapter = Adapter();
    // The desktop is 16-bit too, so no 32-bit mode is left anywhere, and the modes dropped in the
    // test above now fill the list.
    adapter.desktop = Mode(1024, 768, D3DFMT_R5G6B5);
    adapter.modes = {Mode(1024, 768, D3DFMT_R5G6B5), Mode(800, 600, D3DFMT_R5G6B5)};
    m_D3D.adapters = {adapter};
    Open();
    EXPECT_EQ(Items(IDC_VIDEO_MODE), (std::vector<std::string>{"1024 x 768", "800 x 600"}));
}

TEST_F(SettingsLists, ADualHeadAdapterOffersEachMonitorAsMaster)
{
    m_D3D.adapters = {Adapter(2), Adapter(2)};
    m_D3D.adapters[1].deviceName = "\\\\.\\DISPLAY2";
    m_D3D.adapters[1].desktop = Mode(1920, 1080);
    Open();
    const std::vector<std::string> items = Items(IDC_MONITOR);
    // Two items for the single monitors come first, then one for each monitor as master. The item
    // data of a master is 1000 plus its monitor's index, so 1001 is the second one.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(ItemData(IDC_MONITOR, 2), 1000);
    EXPECT_EQ(ItemData(IDC_MONITOR, 3), 1001);
    EXPECT_EQ(items[2].find("Multi-monitor: "), 0u);
    // The defaults (multi-monitor on, monitor 0): the first master item.
    EXPECT_EQ(Selected(IDC_MONITOR), 2);
    // With a multi-monitor item chosen the box is disabled. Picking a single monitor below enables
    // it.
    EXPECT_FALSE(Enabled(IDC_BLACK_SCREENS));

    Pick(IDC_MONITOR, 1);
    EXPECT_TRUE(Enabled(IDC_BLACK_SCREENS));
    Click(IDC_USE_DESKTOP);
    // The second adapter has the same modes, so index 2 of its sorted list is 800 x 600, which is
    // the ModeWidth1 expected below.
    Pick(IDC_VIDEO_MODE, 2);
    Click(IDOK);
    EXPECT_EQ(ReadMachine("CurMonitor"), "2: 1");
    EXPECT_EQ(ReadMachine("EnableMultiMonitorMode"), "2: 0");
    // The first monitor's values have no suffix and the second one's end in 1. OK stores the mode
    // of the monitor that was picked, and for the first one no ModeWidth appears.
    EXPECT_EQ(ReadMachine("UseDesktopRes1"), "2: 0");
    EXPECT_EQ(ReadMachine("ModeWidth1"), "2: 800");
    EXPECT_EQ(ReadMachine("UseDesktopRes"), "2: 1") << "the first monitor's own value stays";
    EXPECT_FALSE(HasMachineValue("ModeWidth"));
}

// Two separate adapters: the blank-screens box is there to be used, shows the
// stored choice and OK writes what it was changed to, whichever way.
TEST_F(SettingsLists, TheBlankScreensBoxIsWrittenOnOk)
{
    struct Case
    {
        const char* pszStored; // null: no value, the default
        bool bShown;
        const char* pszWritten;
    };
    // The case without a stored value comes first, before an earlier round has written one. It
    // behaves as if the box were on: shown checked, and one click makes OK write 0.
    for (const Case& c : {Case{nullptr, true, "2: 0"}, Case{"2: 0", false, "2: 1"}, Case{"2: 1", true, "2: 0"}})
    {
        SCOPED_TRACE(c.pszStored ? c.pszStored : "default");
        m_D3D.adapters = {Adapter(), Adapter()};
        m_D3D.adapters[1].deviceName = "\\\\.\\DISPLAY2";
        if (c.pszStored)
            WriteMachine("ShowBlackScreens", c.pszStored);
        Open();
        ASSERT_TRUE(Enabled(IDC_BLACK_SCREENS));
        EXPECT_EQ(Checked(IDC_BLACK_SCREENS), c.bShown);
        Click(IDC_BLACK_SCREENS);
        EXPECT_NE(Checked(IDC_BLACK_SCREENS), c.bShown);
        // Without a stored value there is nothing to compare before OK.
        if (c.pszStored)
        {
            EXPECT_EQ(ReadMachine("ShowBlackScreens"), c.pszStored) << "written before OK";
        }
        Click(IDOK);
        EXPECT_EQ(ReadMachine("ShowBlackScreens"), c.pszWritten);
    }
}

TEST_F(SettingsLists, AStoredMonitorIndexThatNamesNoMonitorBecomesTheFirst)
{
    struct Case
    {
        const char* pszStored;
        bool bNoDirect3D;
    };
    // Of two monitors only 0 and 1 are valid, so 5 is past the end and -1 before the start. In the
    // last case there is no Direct3D, and so no monitor that the 3 could name.
    for (const Case& c : {Case{"2: 5", false}, Case{"2: -1", false}, Case{"2: 3", true}})
    {
        m_bNoDirect3D = c.bNoDirect3D;
        m_D3D.adapters = {Adapter(), Adapter()};
        WriteMachine("CurMonitor", c.pszStored);
        WriteMachine("UseDesktopRes", "2: 0");
        Open();
        // Four modes mean that the first adapter's list was filled, rather than one looked up with
        // the stored index.
        if (!c.bNoDirect3D)
            EXPECT_EQ(Items(IDC_VIDEO_MODE).size(), 4u) << c.pszStored;
        else
        {
            EXPECT_TRUE(Items(IDC_MONITOR).empty());
            EXPECT_TRUE(Items(IDC_VIDEO_MODE).empty());
            EXPECT_FALSE(Enabled(IDC_GAMMA)) << "no capabilities, no gamma";
        }
        // The same steps are taken with empty lists, where the pick has nothing to select. OK must
        // still get through and store monitor 0.
        Click(IDC_USE_DESKTOP);
        Pick(IDC_VIDEO_MODE, 0);
        Click(IDOK);
        EXPECT_EQ(ReadMachine("CurMonitor"), "2: 0") << c.pszStored;
    }
}

TEST_F(SettingsLists, OnlyACompleteListIsReportedAndOnceWithTheWebsiteClick)
{
    struct Case
    {
        const char* pszName;
        bool bNoDirect3D;
        bool bUsableModes;
        bool bReported;
    };
    const Case kCases[] = {{"one-adapter", false, true, true},
                           {"no-Direct3D", true, true, false},
                           {"no-usable-adapter", false, false, false}};
    for (const Case& c : kCases)
    {
        // Each case has a server of its own, so requests from one round cannot be counted in the
        // next.
        const ReportTest::CStatisticsSink sink(std::string("statistics-") + c.pszName);
        const ReportTest::CTestServer& server = sink.Server();
        ASSERT_NE(server.Port(), 0u);
        // A known start makes the session count a second witness: it goes from 5 to 6 when the
        // list is reported and stays at 5 otherwise.
        WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "SessionCount", "5", true);
        m_bNoDirect3D = c.bNoDirect3D;
        FakeAdapter adapter = Adapter();
        // 320 x 240 is below the smallest size listed, so the adapter is there but offers no mode.
        if (!c.bUsableModes)
            adapter.modes = {Mode(320, 240)};
        m_D3D.adapters = {adapter};

        Open();
        EXPECT_EQ(GetSettingsStatisticsClient() != nullptr, c.bReported) << c.pszName;
        Click(IDC_VISIT_WEBSITE);
        EXPECT_EQ(m_Opened.size(), 1u) << "the site opens either way";
        // Emptied so that the next round again expects exactly one opened site.
        m_Opened.clear();
        // The window goes first, then the client. A client left over would make the next round's
        // check for null fail.
        DestroyWindow(m_pDialog->m_hWnd);
        ReleaseSettingsStatisticsClient();

        std::string count;
        ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "SessionCount", &count, true);
        if (!c.bReported)
        {
            EXPECT_EQ(count, "5") << c.pszName;
            EXPECT_TRUE(server.Requests().empty()) << c.pszName;
            continue;
        }
        EXPECT_EQ(count, "6");
        // The requests arrive from outside this thread, so the test waits for all four before it
        // compares their order.
        const std::vector<nlohmann::json> requests = server.WaitForRequests(4);
        EXPECT_EQ(ReportTest::EventNames(requests),
                  (std::vector<std::string>{"ScreenView", "VisitWebsiteClicked", "end", "page_view"}));
        for (const nlohmann::json& request : requests)
        {
            std::map<std::string, std::string> values =
                ReportTest::MapOf(ReportTest::QueryOf(request["path"].get<std::string>()));
            EXPECT_EQ(values["dl"], "Torvella/Settings");
            // The count sent is the raised one, 6, and not the 5 that was stored when the dialog
            // opened.
            EXPECT_EQ(values["sct"], "6");
            EXPECT_EQ(values["up.language"], "en");
            EXPECT_EQ(values["upn.screen_count"], "1");
        }
    }
}

TEST_F(SettingsLists, TheTablesStopAtTheirBounds)
{
    // More adapters and modes than the tables hold.
    FakeAdapter many = Adapter();
    many.modes.clear();
    // The sizes run from 640 x 480 to 1912 x 1116. All 160 differ and none is too small, so only
    // the table's bound can shorten the list.
    for (UINT i = 0; i < 160; ++i)
        many.modes.push_back(Mode(640 + 8 * i, 480 + 4 * i));
    m_D3D.adapters.assign(12, many);
    Open();
    EXPECT_EQ(m_pDialog->m_nAdapterCount, CSettingsDlg::MaxMonitors);
    EXPECT_EQ(m_pDialog->m_nMonitorCount, CSettingsDlg::MaxMonitors);
    // Each adapter is checked, as modes written past the end of one table could spoil the count of
    // the next.
    for (UINT a = 0; a < m_pDialog->m_nAdapterCount; ++a)
        EXPECT_EQ(m_pDialog->m_Adapters[a].m_Devices[0].m_nModeCount, CSettingsDlg::MaxCollectedModes) << a;
    // These adapters each have a group of 1, so no master items are added and the combo has just
    // one item per monitor.
    EXPECT_EQ(Items(IDC_MONITOR).size(), size_t(CSettingsDlg::MaxMonitors));
}
} // namespace
