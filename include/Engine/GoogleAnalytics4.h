// The usage-statistics client: anonymous events in the measurement protocol
// (version 2, "collect" hits), each one HTTPS POST whose query string is the
// whole hit. It keeps the installation's client id, the session, a hit
// counter, user properties and the page location, and sends "end" when it is
// destroyed, waiting a little for that last hit to leave.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <windows.h>

class CHttpClient;

// Where the hits go. The host, port and web-site origin are REG_SZ values of
// the maker key ("AnalyticsHost", "AnalyticsPort", "AnalyticsOrigin"); the
// defaults stand when they are missing or unusable. Hits always go over
// HTTPS, except in tests that switch it off below.
struct StatisticsEndpoint
{
    std::string host = "www.google-analytics.com";
    unsigned port = 443;
    std::string origin = "https://www.zorvane.com";
    bool secure = true;
};
StatisticsEndpoint LoadStatisticsEndpoint();
// For tests only, and no setting leads here: the endpoint loaded from then on
// speaks plain HTTP, so that tests of what is sent do not depend on the TLS
// layer of the system they run on.
void SetPlainHttpStatisticsForTesting(bool bPlain);

// Every byte but ASCII letters, digits and "-._~" as %XX (upper case).
std::string UrlEncode(const std::string& text);

class GoogleAnalytics4
{
public:
    typedef std::map<std::string, std::string> Parameters;

    static const char* const MeasurementId;
    // How long the destructor waits for its "end" hit to leave.
    static const DWORD EndWaitMs = 3000;

    GoogleAnalytics4(int nSessionCount, bool bFirstVisit, const std::string& clientId,
                     const StatisticsEndpoint& endpoint = LoadStatisticsEndpoint());
    virtual ~GoogleAnalytics4();
    GoogleAnalytics4(const GoogleAnalytics4&) = delete;
    GoogleAnalytics4& operator=(const GoogleAnalytics4&) = delete;

    std::string GetUserAgent() const;
    void UpdateHeaders();
    void SetUserProperty(const std::string& name, const std::string& value);
    void SetAppName(const std::string& name);
    void SetAppVersion(const std::string& version);
    void SetScreenResolution(const std::string& resolution);
    void SetUserLanguage(const std::string& language);

    void SendEvent(const std::string& name, Parameters parameters);
    // "supportSession" goes out as "page_view" (without a location).
    void SendSimpleEvent(const std::string& name);
    void SendPageView(const std::string& location);
    void SendTiming(int nValue);

    // The request path of an event, with the side effects of sending it
    // (hit counter, first-visit flag, page location, last hit time).
    std::string BuildEventPath(const std::string& name, Parameters parameters);

    const std::string& GetPageLocation() const { return m_PageLocation; }
    const std::string& GetHeaders() const { return m_Headers; }
    CHttpClient& GetHttpClient() { return *m_pHttpClient; }

protected:
    void Post(const std::string& path);

private:
    CHttpClient* m_pHttpClient;
    std::string m_ClientId;
    std::string m_BaseQuery;
    std::string m_ScreenResolution;
    std::string m_UserLanguage;
    std::string m_AppVersion;
    std::string m_AppName;
    DWORD m_dwLastHitTime;
    std::string m_PageLocation;
    int m_nSessionCount;
    int m_nSessionId;
    int m_nHitCounter = 0;
    bool m_bFirstVisit;
    std::map<std::string, std::string> m_UserProperties;
    std::string m_Origin;
    std::string m_Headers;
};
