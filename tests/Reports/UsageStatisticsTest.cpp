// The usage statistics: the hits' query strings, what reaches a server of the
// test's own, the identity in the maker key, the keep-alive rule on a clock
// the test drives, the settings program's event and the renderer's start.
// What is sent is checked over plain HTTP (the transport's certificate checks
// have a test program of their own), so that no verdict here rests on the
// TLS layer of the system. The maker key is shared with every program of the
// prefix: this program takes the desktop lock (it opens no window) so that no
// renderer runs meanwhile.
#include "Engine/D3DApplication.h"
#include "Engine/GoogleAnalytics4.h"
#include "Engine/HttpClient.h"
#include "Engine/Registry.h"
#include "Engine/UsageStatistics.h"

#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>

using namespace ReportTest;

namespace
{
// Keeps the order in which the query yields its entries, repeats included. MapOf sorts by key, so
// a check of the order has to go through this list.
std::vector<std::string> KeysOf(const Query& query)
{
    std::vector<std::string> keys;
    for (const auto& entry : query)
        keys.push_back(entry.first);
    return keys;
}

// Nothing listens there: hits of clients built only for their queries fail
// at once.
StatisticsEndpoint Nowhere()
{
    StatisticsEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = 9;
    return endpoint;
}

// Plain HTTP to the test's own server. The origin set here is what the test of the arriving hits
// expects in the Origin header. A port of 0 means the server did not start, so the tests check the
// port before they use the endpoint.
StatisticsEndpoint EndpointOf(const CTestServer& server)
{
    StatisticsEndpoint endpoint;
    endpoint.host = "127.0.0.1";
    endpoint.port = server.Port();
    endpoint.origin = "https://www.example.test";
    endpoint.secure = false;
    return endpoint;
}

// Looks at the maker key directly, so that a test sees what was stored and not only what the code
// under test returned. The outcome of the read is dropped: a failure shows only in the value that
// the test compares.
std::string Read(const char* pszName)
{
    std::string value;
    ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, pszName, &value, true);
    return value;
}

// Stores a text value and drops the outcome; a write without the rights for HKEY_LOCAL_MACHINE
// shows only in the expectation after it. Call it only while a CMakerKeySnapshot or a
// CStatisticsSink of the test is alive, because the key is shared.
void Write(const char* pszName, const std::string& value)
{
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, pszName, value, true);
}

} // namespace

TEST(UrlEncodeTest, KeepsUnreservedCharactersAndEncodesEveryOtherByte)
{
    EXPECT_EQ(UrlEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(UrlEncode("a b/c&d=e"), "a%20b%2Fc%26d%3De");
    // The two bytes of one UTF-8 letter are encoded one by one, in upper-case hex. Both are
    // negative where char is signed, so the encoder has to treat them as unsigned. The percent
    // sign is encoded too: text that is already encoded would be encoded twice.
    EXPECT_EQ(UrlEncode("\xc3\xa9%"), "%C3%A9%25");
}

TEST(GoogleAnalytics4Test, TheFirstHitsOfAFirstRunCarryTheSessionMarkers)
{
    // The three values come back in the query: 7 as sct, true as the _fv marker of a first run,
    // and the id as cid.
    GoogleAnalytics4 client(7, true, "CLIENT-ID", Nowhere());
    client.SetScreenResolution("1920x1080");
    client.SetUserLanguage("de");
    client.SetUserProperty("screen_count", "2");
    client.SetUserProperty("country", "DE");

    const Query first = QueryOf(client.BuildEventPath("page_view", {{"page_location", "Torvella/Screensaver"},
                                                                    {"page_title", "Torvella/Screensaver"}}));
    // The order is part of the check. The country property is set after screen_count but expected
    // before it, so the order of the setter calls does not decide. "2" is a number and goes under
    // upn., "DE" is text and goes under up. There is no sid yet: the first hit of a first run goes
    // without it.
    const std::vector<std::string> expectedKeys = {"v",   "tid", "cid",        "seg",          "sr", "ul", "_fv", "_p",
                                                   "_s",  "_ss", "dl",         "dt",           "en", "sct",
                                                   "up.country", "upn.screen_count"};
    EXPECT_EQ(KeysOf(first), expectedKeys);
    // Reading a missing key with [] yields an empty string and also inserts the key. A check for
    // absence must therefore use count, and before any [] on the same key.
    std::map<std::string, std::string> values = MapOf(first);
    EXPECT_EQ(values["v"], "2");
    EXPECT_EQ(values["tid"], "G-QW7RTX2MN4");
    EXPECT_EQ(values["cid"], "CLIENT-ID");
    EXPECT_EQ(values["seg"], "1");
    EXPECT_EQ(values["sr"], "1920x1080");
    EXPECT_EQ(values["_fv"], "1");
    EXPECT_EQ(values["_ss"], "1");
    EXPECT_EQ(values["_s"], "1");
    EXPECT_EQ(values["sct"], "7");
    EXPECT_EQ(values["en"], "page_view");
    EXPECT_EQ(values["dl"], "Torvella/Screensaver");
    EXPECT_EQ(values["upn.screen_count"], "2");

    // One parameter for each rule: "12" is wholly digits and becomes epn.count, "12a" stays text
    // as ep.mixed, an empty value is still sent, and debug_mode turns into _dbg=1 although its
    // value is "0".
    const Query second = QueryOf(
        client.BuildEventPath("custom", {{"count", "12"}, {"mixed", "12a"}, {"empty", ""}, {"debug_mode", "0"}}));
    values = MapOf(second);
    // The session markers belong to the first hit alone, while the hit counter _s goes on from 1
    // to 2 and sid and _et now appear.
    EXPECT_EQ(values.count("_fv"), 0u);
    EXPECT_EQ(values.count("_ss"), 0u);
    EXPECT_EQ(values["_s"], "2");
    EXPECT_EQ(values["epn.count"], "12");
    EXPECT_EQ(values["ep.mixed"], "12a");
    EXPECT_EQ(values.count("ep.empty"), 1u);
    EXPECT_EQ(values["_dbg"], "1");
    EXPECT_EQ(values.count("sid"), 1u);
    EXPECT_EQ(values.count("_et"), 1u);
    // The location of the last page view goes with every later hit.
    EXPECT_EQ(values["dl"], "Torvella/Screensaver");
    EXPECT_EQ(values["dt"], "Torvella/Screensaver");
}

TEST(GoogleAnalytics4Test, HitsReachTheServerAndTheLastOneIsWaitedFor)
{
    CTestServer server("http", "collect", "");
    ASSERT_NE(server.Port(), 0u);
    DWORD dwEnding = 0;
    {
        GoogleAnalytics4 client(1, false, "ID", EndpointOf(server));
        client.SetAppName("Torvella 3D");
        client.SetAppVersion("3.2.abc");
        client.SendTiming(1500);
        client.SendPageView("Torvella_3D/Screensaver");
        // Taken as the last step before the client's destructor runs, so that the difference
        // measures the destructor alone. The unsigned subtraction stays right when the tick count
        // wraps.
        dwEnding = GetTickCount();
    }
    // A destructor that came back before its time was up had every hit
    // answered, so all of them are there at once. One that used its whole
    // time (a machine too busy) proves nothing about the wait; then the hits
    // are only waited for.
    const bool bReturnedEarly = GetTickCount() - dwEnding < GoogleAnalytics4::EndWaitMs;
    const std::vector<nlohmann::json> requests = bReturnedEarly ? server.Requests() : server.WaitForRequests(4);
    // The test sends two hits, and the client adds ScreenView and end by itself, which makes four.
    // The names are compared in byte order, not in the order of sending: timing goes out first and
    // stands last.
    EXPECT_EQ(EventNames(requests), (std::vector<std::string>{"ScreenView", "end", "page_view", "timing"}));
    for (const nlohmann::json& request : requests)
    {
        EXPECT_EQ(request["method"], "POST");
        // The whole hit travels in the query string of the path, so the body of the POST stays
        // empty.
        EXPECT_EQ(request["body"], "");
        EXPECT_EQ(request["headers"]["Origin"], "https://www.example.test");
        EXPECT_EQ(request["headers"]["sec-fetch-mode"], "no-cors");
        std::map<std::string, std::string> values = MapOf(QueryOf(request["path"].get<std::string>()));
        EXPECT_EQ(values["up.app_name"], "Torvella 3D");
        if (values["en"] == "timing")
        {
            EXPECT_EQ(values["epn.value"], "1500");
        }
    }
}

TEST(GoogleAnalytics4Test, EveryClientHasASessionAndHitIdsOfItsOwnWhateverTheCRuntimeGeneratorHolds)
{
    // Two programs that never seed the C library's generator, or seed it in
    // the same second, hold the same sequence.
    std::map<std::string, std::string> hits[2];
    for (auto& values : hits)
    {
        // Puts rand() at the same point before each client. Ids drawn from it would be equal in
        // both rounds, and the comparisons below would fail.
        std::srand(1);
        GoogleAnalytics4 client(1, false, "ID", Nowhere());
        // This client is not on its first run, so even its first hit carries a sid.
        values = MapOf(QueryOf(client.BuildEventPath("custom", {})));
    }
    EXPECT_NE(hits[0]["sid"], hits[1]["sid"]);
    EXPECT_NE(hits[0]["_p"], hits[1]["_p"]);
    for (auto& values : hits)
    {
        EXPECT_TRUE(std::regex_match(values["sid"], std::regex("[0-9]{1,10}"))) << values["sid"];
        // Ten digits alone would allow 9999999999, so the value is bounded as well. The bound for
        // _p below, 0x7FFFFFFF, is 2147483647, which also has ten digits.
        EXPECT_LE(std::stoll(values["sid"]), 1000000000ll);
        EXPECT_TRUE(std::regex_match(values["_p"], std::regex("[0-9]{1,10}"))) << values["_p"];
        EXPECT_LE(std::stoll(values["_p"]), 0x7FFFFFFFll);
    }
}

TEST(GoogleAnalytics4Test, TheHitsLeaveTheirConnectionToTheTransport)
{
    CTestServer server("http", "connection", "");
    ASSERT_NE(server.Port(), 0u);
    {
        GoogleAnalytics4 client(1, false, "ID", EndpointOf(server));
        client.SetAppName("Torvella");
        std::istringstream block(client.GetHeaders());
        for (std::string line; std::getline(block, line);)
        {
            // Header names do not depend on case, so the line is lowered before the comparison.
            // The cast to unsigned char is needed because tolower is undefined for negative values
            // other than EOF.
            std::transform(line.begin(), line.end(), line.begin(),
                           [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
            // 11 is the length of "connection:". Only the start of the line is compared, so a
            // carriage return that getline leaves at the end does not matter.
            EXPECT_NE(line.compare(0, 11, "connection:"), 0) << line;
        }
        // One hit after the other: the second finds the first one's
        // connection open.
        client.SendTiming(1);
        // Without this wait both hits could be under way together and take a connection each, and
        // the comparison of the ports below would prove nothing.
        ASSERT_TRUE(client.GetHttpClient().WaitForPendingRequests(120000));
        client.SendSimpleEvent("supportSession");
        ASSERT_TRUE(client.GetHttpClient().WaitForPendingRequests(120000));
    }
    const std::vector<nlohmann::json> requests = server.WaitForRequests(2);
    ASSERT_GE(requests.size(), 2u);
    // The port on the client's side identifies the TCP connection: two hits with the same port
    // used the same one. The size is asserted first because both elements are indexed here.
    EXPECT_EQ(requests[0]["client_port"], requests[1]["client_port"]);
    for (const nlohmann::json& request : requests)
        for (const auto& header : request["headers"].items())
            if (header.key() == "Connection")
            {
                // A missing Connection header passes too, since an HTTP/1.1 connection stays open
                // by default.
                EXPECT_NE(header.value(), "close");
            }
}

TEST(KeepAliveTest, ARunWithoutGapsSendsKeepAlivesAndALongGapAPageView)
{
    CTestServer server("http", "keepalive", "");
    ASSERT_NE(server.Port(), 0u);
    {
        GoogleAnalytics4 client(1, false, "ID", EndpointOf(server));
        float fLastHit = 0.0f;
        // Twenty minutes of a loop that passes every second.
        for (int t = 0; t <= 1200; ++t)
            KeepStatisticsSessionAlive(client, "Torvella/Screensaver", static_cast<float>(t), &fLastHit);
        // A hit falls due once more than 300 seconds have passed since the last one. With a step
        // of one second that is at 301, 602 and 903; the next would come at 1204, after the loop's
        // end at 1200.
        EXPECT_EQ(fLastHit, 903.0f);
        // A machine that slept for an hour comes back as a new visit.
        KeepStatisticsSessionAlive(client, "Torvella/Screensaver", 1200.0f + 3600.0f, &fLastHit);
        // The gap since the last hit is 3897 seconds, enough for twelve steps of 301, yet it
        // brings a single page view. Together with the three hits of the loop that gives the four
        // page views expected below.
        EXPECT_EQ(fLastHit, 4800.0f);
    }
    const std::vector<nlohmann::json> requests = server.WaitForRequests(6);
    EXPECT_EQ(EventNames(requests),
              (std::vector<std::string>{"ScreenView", "end", "page_view", "page_view", "page_view", "page_view"}));
}

TEST(UsageIdentityTest, TheIdentityIsMadeOnceAndTheRunsAreCounted)
{
    // Must stand before the two deletes, which change values that other programs of the prefix
    // use.
    CMakerKeySnapshot snapshot;
    CMakerKeySnapshot::Delete("ClientGuid");
    CMakerKeySnapshot::Delete("SessionCount");

    const ClientIdentity first = GetClientGuid();
    EXPECT_TRUE(first.created);
    // Upper-case hex in groups of 8, 4, 4, 4 and 12, without the braces that Windows puts around a
    // GUID's text.
    EXPECT_TRUE(std::regex_match(first.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << first.id;
    EXPECT_EQ(Read("ClientGuid"), first.id);
    const ClientIdentity again = GetClientGuid();
    EXPECT_FALSE(again.created);
    EXPECT_EQ(again.id, first.id);

    EXPECT_EQ(IncrementSessionCount(), 1);
    EXPECT_EQ(IncrementSessionCount(), 2);
    EXPECT_EQ(Read("SessionCount"), "2");
    // Only a plain count that fits an int is continued, as 41 becomes 42. Anything else starts
    // again at 1: a lenient parser would make 13 of "12ab" and -2 of "-3", and 99999999999 is
    // beyond 2147483647.
    const struct
    {
        const char* pszStored;
        int nExpected;
    } kCounts[] = {{"41", 42}, {"12ab", 1}, {"-3", 1}, {"99999999999", 1}, {"", 1}};
    for (const auto& c : kCounts)
    {
        Write("SessionCount", c.pszStored);
        EXPECT_EQ(IncrementSessionCount(), c.nExpected) << c.pszStored;
    }

    // An empty id stays empty and means no statistics for the run.
    Write("ClientGuid", "");
    EXPECT_EQ(CreateStatisticsClient(), nullptr);
    // Read after the attempt to create a client, so an id made up on the way would be seen here.
    EXPECT_EQ(Read("ClientGuid"), "");
}

TEST(UsageIdentityTest, OnlyATextValueSwitchesStatisticsOff)
{
    CMakerKeySnapshot snapshot;
    CMakerKeySnapshot::Delete("DisableAnalytics");
    EXPECT_FALSE(IsAnalyticsDisabled());
    HKEY hKey = nullptr;
    // Opened with the system's own call because Write can store text only. KEY_WOW64_64KEY names
    // the 64-bit view, so that a 32-bit process is not redirected to another key.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, MakerKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr,
                              &hKey, nullptr),
              ERROR_SUCCESS);
    const DWORD dwOne = 1;
    RegSetValueExA(hKey, "DisableAnalytics", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwOne), sizeof(dwOne));
    EXPECT_FALSE(IsAnalyticsDisabled());
    // Replaces the number under the same name by a text of zero bytes. The type REG_SZ is what
    // counts: an empty text switches statistics off, while the number 1 did not.
    RegSetValueExA(hKey, "DisableAnalytics", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0);
    EXPECT_TRUE(IsAnalyticsDisabled());
    RegCloseKey(hKey);
}

TEST(UsageIdentityTest, TheWindowsVersionIsItsNumbersElseItsTextElseUnknown)
{
    // Under the user's key, in a key of this process's own.
    const std::string key = "Software\\TorvellaTest\\Version" + std::to_string(GetCurrentProcessId());
    // The flags say which of the two numbers is written. A null pszText leaves the text value out,
    // which is a different case from "", written as a text of its terminator alone.
    struct Case
    {
        const char* pszName;
        bool bMajor, bMinor;
        const char* pszText;
        const char* pszExpected;
    };
    // The numbers win only as a pair: with 10 and 0 present the result is "10.0" despite the text
    // "6.3", and with the major number alone the text is used. An empty text is returned as it is;
    // "Unknown" needs both kinds to be absent.
    const Case kCases[] = {
        {"both numbers", true, true, "6.3", "10.0"},
        {"one number", true, false, "6.3", "6.3"},
        {"the text alone", false, false, "6.1", "6.1"},
        {"an empty text", false, false, "", ""},
        {"nothing", false, false, nullptr, "Unknown"},
    };
    for (const Case& c : kCases)
    {
        // Each case starts from an empty key. Otherwise the second case would still find the minor
        // number that the first one wrote.
        RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                                  nullptr),
                  ERROR_SUCCESS);
        const DWORD dwMajor = 10, dwMinor = 0;
        if (c.bMajor)
            RegSetValueExA(hKey, "CurrentMajorVersionNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwMajor),
                           sizeof(DWORD));
        if (c.bMinor)
            RegSetValueExA(hKey, "CurrentMinorVersionNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwMinor),
                           sizeof(DWORD));
        // The size of a REG_SZ value includes the terminating null, hence the + 1.
        if (c.pszText)
            RegSetValueExA(hKey, "CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(c.pszText),
                           static_cast<DWORD>(std::strlen(c.pszText) + 1));
        RegCloseKey(hKey);
        EXPECT_EQ(GetOSVersionStringFrom(HKEY_CURRENT_USER, key.c_str()), c.pszExpected) << c.pszName;
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, key.c_str());
    // The system's own key has one or the other.
    EXPECT_NE(GetOSVersionString(), "Unknown");
}

TEST(SettingsUsageEventTest, TheOpeningOfTheDialogIsReportedWithTheMachine)
{
    const CStatisticsSink sink("settings");
    const CTestServer& server = sink.Server();
    ASSERT_NE(server.Port(), 0u);
    // Without a stored id and count the event comes from a first run: this is why _fv and sct are
    // both expected to be 1 below.
    CMakerKeySnapshot::Delete("ClientGuid");
    CMakerKeySnapshot::Delete("SessionCount");

    // The second monitor starts at x = 1920, so its width is 3200 - 1920 = 1280. A size taken from
    // the right edge alone would read 3200x1024.
    const std::vector<RECT> monitors = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    SendSettingsUsageEvent(monitors, "de");
    ASSERT_NE(GetSettingsStatisticsClient(), nullptr);
    // The client outlives the call that sent the event and is released before the hits are
    // counted. One page view and the client's own two hits make the three expected.
    ReleaseSettingsStatisticsClient();

    const std::vector<nlohmann::json> requests = server.WaitForRequests(3);
    EXPECT_EQ(EventNames(requests), (std::vector<std::string>{"ScreenView", "end", "page_view"}));
    for (const nlohmann::json& request : requests)
    {
        std::map<std::string, std::string> values = MapOf(QueryOf(request["path"].get<std::string>()));
        if (values["en"] != "page_view")
            continue;
        EXPECT_EQ(values["dl"], "Torvella/Settings");
        EXPECT_EQ(values["ul"], "de");
        EXPECT_EQ(values["_fv"], "1");
        EXPECT_EQ(values["sct"], "1");
        EXPECT_EQ(values["up.app_name"], "Torvella");
        EXPECT_EQ(values["up.app_version"], "3.2.23");
        EXPECT_EQ(values["up.language"], "de");
        EXPECT_EQ(values["upn.screen_count"], "2");
        EXPECT_EQ(values["up.screen_size"], "1920x1080");
        EXPECT_EQ(values["up.screen_size2"], "1280x1024");
        EXPECT_TRUE(std::regex_match(values["up.os_version"], std::regex("[0-9]+\\.[0-9]+\\.[0-9]+")));
    }
}

TEST(SettingsUsageEventTest, NothingIsSentOrCountedWhenStatisticsAreOff)
{
    const CStatisticsSink sink("disabled");
    const CTestServer& server = sink.Server();
    ASSERT_NE(server.Port(), 0u);
    Write("DisableAnalytics", "yes");
    Write("SessionCount", "5");
    SendSettingsUsageEvent({{0, 0, 800, 600}}, "en");
    EXPECT_EQ(GetSettingsStatisticsClient(), nullptr);
    // The count is still 5, so the switch is looked at before the run is counted.
    EXPECT_EQ(Read("SessionCount"), "5");
    // No waiting is needed, as no client was created that could still have a hit under way.
    EXPECT_TRUE(server.Requests().empty());
}

namespace
{
// Supplies the texts that StartAnalytics reads from the application. They are chosen to show the
// conversions: the spaces of the name become underscores, and of "main_1f2e3d" only the part after
// the underscore joins the version, as 3.2.1f2e3d.
class CStatisticsApp : public CD3DApplication
{
public:
    CStatisticsApp() : CD3DApplication("") {}
    std::string GetName() override { return "Torvella 3D Screensaver"; }
    std::string GetVersion() override { return "3.2"; }
    std::string GetBuildHash() override { return "main_1f2e3d"; }
    std::string GetLanguage() override { return "fr"; }
};
} // namespace

TEST(StartAnalyticsTest, TheRendererDescribesItsRunAndSendsItsStartEvents)
{
    const CStatisticsSink sink("renderer");
    const CTestServer& server = sink.Server();
    ASSERT_NE(server.Port(), 0u);
    Write("SessionCount", "9");
    {
        CStatisticsApp app;
        // The mode, the back buffer and the monitor must be set before StartAnalytics, which reads
        // them. The back buffer's 720 lines differ from the monitor's 1024, so sr and screen_size
        // cannot be mixed up unnoticed.
        app.m_bWallpaperMode = true;
        app.m_PresentParams.BackBufferWidth = 1280;
        app.m_PresentParams.BackBufferHeight = 720;
        app.m_Display.m_nMonitorCount = 1;
        app.m_Display.m_Monitors[0].m_rcDesktop = {0, 0, 1280, 1024};
        StartAnalytics(&app);
        ASSERT_NE(app.m_pAnalytics, nullptr);
        EXPECT_EQ(app.m_PageLocation, "Torvella_3D_Screensaver/Wallpaper");
    }
    const std::vector<nlohmann::json> requests = server.WaitForRequests(4);
    EXPECT_EQ(EventNames(requests), (std::vector<std::string>{"ScreenView", "end", "page_view", "timing"}));
    // The description of the run goes with every hit, the client's own ScreenView and end
    // included; only the location is checked on the page view alone.
    for (const nlohmann::json& request : requests)
    {
        std::map<std::string, std::string> values = MapOf(QueryOf(request["path"].get<std::string>()));
        // The stored 9 plus this run.
        EXPECT_EQ(values["sct"], "10");
        EXPECT_EQ(values["sr"], "1280x720");
        EXPECT_EQ(values["ul"], "fr");
        EXPECT_EQ(values["up.app_name"], "Torvella_3D_Screensaver");
        EXPECT_EQ(values["up.app_version"], "3.2.1f2e3d");
        EXPECT_EQ(values["up.is_wallpaper"], "True");
        EXPECT_EQ(values["up.screen_size"], "1280x1024");
        if (values["en"] == "page_view")
        {
            EXPECT_EQ(values["dl"], "Torvella_3D_Screensaver/Wallpaper");
        }
    }
}
