#include "Engine/GoogleAnalytics4.h"

#include "Engine/HttpClient.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/UniqueRandom.h"

#include <urlmon.h>

#include <cstdlib>

const char* const GoogleAnalytics4::MeasurementId = "G-QW7RTX2MN4";

namespace
{
bool g_bPlainHttpForTesting = false;

bool IsNumeric(const std::string& value)
{
    return !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
}

bool IsHostName(const std::string& text)
{
    return !text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-") ==
                                std::string::npos;
}
} // namespace

StatisticsEndpoint LoadStatisticsEndpoint()
{
    StatisticsEndpoint endpoint;
    std::string text;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsHost", &text, true)) && IsHostName(text))
        endpoint.host = text;
    text.clear();
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsPort", &text, true)) &&
        IsNumeric(text) && text.size() <= 5)
    {
        const unsigned long nPort = std::strtoul(text.c_str(), nullptr, 10);
        if (nPort > 0 && nPort <= 65535)
            endpoint.port = static_cast<unsigned>(nPort);
    }
    text.clear();
    // The origin becomes a header line: no line breaks.
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsOrigin", &text, true)) &&
        text.find_first_of("\r\n") == std::string::npos)
        endpoint.origin = text;
    endpoint.secure = !g_bPlainHttpForTesting;
    return endpoint;
}

void SetPlainHttpStatisticsForTesting(bool bPlain)
{
    g_bPlainHttpForTesting = bPlain;
}

std::string UrlEncode(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (char c : text)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.' ||
            b == '_' || b == '~')
        {
            encoded += c;
        }
        else
        {
            encoded += '%';
            encoded += kHex[b >> 4];
            encoded += kHex[b & 15];
        }
    }
    return encoded;
}

GoogleAnalytics4::GoogleAnalytics4(int nSessionCount, bool bFirstVisit, const std::string& clientId,
                                   const StatisticsEndpoint& endpoint)
    : m_pHttpClient(nullptr), m_ClientId(clientId), m_dwLastHitTime(timeGetTime()), m_nSessionCount(nSessionCount),
      m_nSessionId(static_cast<int>(UniqueRandom64() % 1000000001)), m_bFirstVisit(bFirstVisit),
      m_Origin(endpoint.origin)
{
    m_pHttpClient = new CHttpClient(GetUserAgent());
    m_pHttpClient->SetHost(endpoint.host.c_str());
    m_pHttpClient->SetPort(static_cast<INTERNET_PORT>(endpoint.port));
    m_pHttpClient->SetSecure(endpoint.secure);
    m_AppName = "undefined";
    m_BaseQuery = std::string("v=2") + "&tid=" + MeasurementId + "&cid=" + clientId + "&seg=1";
}

GoogleAnalytics4::~GoogleAnalytics4()
{
    SendSimpleEvent("end");
    // The program ends right after this: without the wait the last hit
    // would normally be lost. A client with a request still out stays
    // alive for its callback; the process end takes it.
    if (m_pHttpClient->WaitForPendingRequests(EndWaitMs))
        delete m_pHttpClient;
}

std::string GoogleAnalytics4::GetUserAgent() const
{
    char szAgent[1024] = {};
    DWORD dwSize = sizeof(szAgent);
    if (SUCCEEDED(ObtainUserAgentString(0, szAgent, &dwSize)))
        return szAgent;
    return m_AppName + "/" + m_AppVersion;
}

void GoogleAnalytics4::UpdateHeaders()
{
    // No Connection line: the transport keeps its one connection open for
    // the client's life, and WinINet would send its own Keep-Alive anyway.
    m_Headers = "User-Agent: " + GetUserAgent() + "\n" + "Content-Length: 0\n" +
                "Content-Type: text/plain; charset=utf-8\n" + "Origin: " + m_Origin + "\n" +
                "sec-fetch-site: cross-site\n" + "sec-fetch-mode: no-cors\n" + "sec-fetch-dest: empty\n";
    m_pHttpClient->SetHeaders(m_Headers.c_str());
}

void GoogleAnalytics4::SetUserProperty(const std::string& name, const std::string& value)
{
    m_UserProperties[name] = value;
}

void GoogleAnalytics4::SetAppName(const std::string& name)
{
    m_AppName = name;
    SetUserProperty("app_name", name);
    UpdateHeaders();
}

void GoogleAnalytics4::SetAppVersion(const std::string& version)
{
    m_AppVersion = version;
    SetUserProperty("app_version", version);
    UpdateHeaders();
}

void GoogleAnalytics4::SetScreenResolution(const std::string& resolution)
{
    m_ScreenResolution = resolution;
    m_BaseQuery += "&sr=" + resolution;
}

void GoogleAnalytics4::SetUserLanguage(const std::string& language)
{
    m_UserLanguage = language;
    m_BaseQuery += "&ul=" + language;
}

std::string GoogleAnalytics4::BuildEventPath(const std::string& name, Parameters parameters)
{
    const DWORD dwNow = timeGetTime();
    parameters["session_id"] = FormatString("%d", m_nSessionId);
    parameters["engagement_time_msec"] = FormatString("%lu", static_cast<unsigned long>(dwNow - m_dwLastHitTime));
    m_dwLastHitTime = dwNow;

    std::map<std::string, std::string> output;
    if (m_bFirstVisit)
    {
        output["_fv"] = "1";
        m_bFirstVisit = false;
    }
    if (m_nHitCounter == 0)
    {
        output["_ss"] = "1";
        m_nHitCounter = 1;
    }
    else
    {
        ++m_nHitCounter;
    }
    output["sct"] = FormatString("%d", m_nSessionCount);
    output["_s"] = FormatString("%d", m_nHitCounter);
    output["_p"] = FormatString("%d", static_cast<int>(UniqueRandom64() & 0x7FFFFFFF));
    output["en"] = name;

    if (name == "page_view")
    {
        const auto location = parameters.find("page_location");
        if (location != parameters.end())
            m_PageLocation = location->second;
    }
    else
    {
        for (const auto& parameter : parameters)
        {
            if (parameter.first == "engagement_time_msec")
                output["_et"] = parameter.second;
            else if (parameter.first == "session_id")
                output["sid"] = parameter.second;
            else if (parameter.first == "debug_mode")
                output["_dbg"] = "1";
            else if (IsNumeric(parameter.second))
                output["epn." + parameter.first] = parameter.second;
            else
                output["ep." + parameter.first] = parameter.second;
        }
    }
    if (!m_PageLocation.empty())
    {
        output["dl"] = m_PageLocation;
        output["dt"] = m_PageLocation;
    }
    for (const auto& property : m_UserProperties)
        output[(IsNumeric(property.second) ? "upn." : "up.") + property.first] = property.second;

    std::string query = m_BaseQuery;
    for (const auto& entry : output)
        query += "&" + entry.first + "=" + UrlEncode(entry.second);
    return "/g/collect?" + query;
}

void GoogleAnalytics4::SendEvent(const std::string& name, Parameters parameters)
{
    Post(BuildEventPath(name, std::move(parameters)));
}

void GoogleAnalytics4::SendSimpleEvent(const std::string& name)
{
    SendEvent(name == "supportSession" ? "page_view" : name, Parameters());
}

void GoogleAnalytics4::SendPageView(const std::string& location)
{
    const Parameters parameters = {{"page_location", location}, {"page_title", location}};
    SendEvent("page_view", parameters);
    SendEvent("ScreenView", parameters);
}

void GoogleAnalytics4::SendTiming(int nValue)
{
    SendEvent("timing", {{"value", FormatString("%d", nValue)}});
}

void GoogleAnalytics4::Post(const std::string& path)
{
    m_pHttpClient->SendRequest("POST", path.c_str(), "", "Application");
}
