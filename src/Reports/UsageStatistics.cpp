/*
 * Gathers what a usage report says about the machine and hands it to a GoogleAnalytics4 client.
 * SendSettingsUsageEvent runs the whole path: opt-out check, client creation from the identity and
 * session count in the registry, properties, then one page view. The client is kept in a
 * file-level shared pointer, which GetSettingsStatisticsClient hands out and
 * ReleaseSettingsStatisticsClient empties. The registry values lie under HKEY_LOCAL_MACHINE, so
 * they belong to the machine and not to one user.
 */
#include "Engine/UsageStatistics.h"

#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/SystemReport.h"

#include <objbase.h>

#include <cerrno>
#include <cstdlib>

namespace
{
std::shared_ptr<GoogleAnalytics4> g_pSettingsClient;

// GetGeoInfoA and GetLocaleInfoA: first the size, then the text.
std::string CountryCode()
{
    const GEOID geo = GetUserGeoID(GEOCLASS_NATION);
    const int nSize = GetGeoInfoA(geo, GEO_ISO2, nullptr, 0, 0);
    if (nSize <= 0)
        return std::string();
    std::string text(static_cast<size_t>(nSize), '\0');
    if (GetGeoInfoA(geo, GEO_ISO2, &text[0], nSize, 0) <= 0)
        return std::string();
    // The size counts the closing null, so the buffer is one character too long. Going through
    // c_str() drops it: "US" is reported as 3 and returned with length 2.
    return text.c_str();
}

std::string InterfaceLanguage()
{
    const LANGID language = GetUserDefaultUILanguage();
    // This value says only that the interface language is a custom one; there is no language name
    // to ask for.
    if (language == LOCALE_CUSTOM_UI_DEFAULT)
        return std::string();
    const LCID locale = MAKELCID(language, SORT_DEFAULT);
    const int nSize = GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, nullptr, 0);
    if (nSize <= 0)
        return std::string();
    std::string text(static_cast<size_t>(nSize), '\0');
    if (GetLocaleInfoA(locale, LOCALE_SISO639LANGNAME, &text[0], nSize) <= 0)
        return std::string();
    return text.c_str();
}

} // namespace

bool IsAnalyticsDisabled()
{
    // Whatever the value holds, even nothing: its presence is the user's
    // choice. Only a text value counts.
    std::string text;
    return SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "DisableAnalytics", &text, true));
}

std::string GetOSVersionString()
{
    return GetOSVersionStringFrom(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows NT\\CurrentVersion");
}

std::string GetOSVersionStringFrom(HKEY hRoot, const char* pszSubKey)
{
    // Windows 10 and later keep "CurrentVersion" at 6.3 for old programs.
    DWORD dwMajor = 0, dwMinor = 0;
    // Both numbers must be readable, or the text value below is used. 10 and 0 give "10.0".
    if (SUCCEEDED(ReadRegistryDword(hRoot, pszSubKey, "CurrentMajorVersionNumber", &dwMajor)) &&
        SUCCEEDED(ReadRegistryDword(hRoot, pszSubKey, "CurrentMinorVersionNumber", &dwMinor)))
        return FormatString("%u.%u", static_cast<unsigned>(dwMajor), static_cast<unsigned>(dwMinor));
    std::string text;
    // A value that is there but empty is given as it is.
    if (SUCCEEDED(ReadRegistryString(hRoot, pszSubKey, "CurrentVersion", &text, true)))
        return text;
    return "Unknown";
}

std::string CreateGuidString()
{
    GUID guid = {};
    if (FAILED(CoCreateGuid(&guid)))
        return std::string();
    // Groups of 8, 4, 4, 4 and 12 digits without braces. Data4 supplies the last two groups, its
    // first two bytes standing before the final dash.
    return FormatString("%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(guid.Data1),
                        guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3],
                        guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
}

// An empty id in the result means there is no usable identity. The flag "created" is true only on
// the run that made and stored the id.
ClientIdentity GetClientGuid()
{
    ClientIdentity identity;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "ClientGuid", &identity.id, true)))
        return identity;
    const std::string id = CreateGuidString();
    // The new id is given out only once it is stored. Otherwise each run would make another one
    // and look like a new client.
    if (id.empty() || FAILED(WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "ClientGuid", id, true)))
        return identity;
    identity.id = id;
    identity.created = true;
    return identity;
}

// Returns the number of this session, starting at 1, and stores it for the next one. Text with
// anything but digits, such as a sign or a space, restarts the count. The number is returned even
// if it could not be written.
int IncrementSessionCount()
{
    std::string text;
    int nCount = 1;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "SessionCount", &text, true)) && !text.empty() &&
        text.find_first_not_of("0123456789") == std::string::npos)
    {
        // strtoll sets errno on overflow but never clears it, so an older error must be wiped
        // first. The limit below leaves room for the + 1: 2147483646 becomes 2147483647, while
        // 2147483647 restarts at 1.
        errno = 0;
        const long long nStored = std::strtoll(text.c_str(), nullptr, 10);
        // A number past the 32-bit range counts as absent.
        if (errno == 0 && nStored < 0x7FFFFFFF)
            nCount = static_cast<int>(nStored) + 1;
    }
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "SessionCount", FormatString("%d", nCount), true);
    return nCount;
}

std::shared_ptr<GoogleAnalytics4> CreateStatisticsClient()
{
    const ClientIdentity identity = GetClientGuid();
    if (identity.id.empty())
        return nullptr;
    // Counted only once there is an id, so a failed identity leaves the stored count alone.
    const int nCount = IncrementSessionCount();
    return std::make_shared<GoogleAnalytics4>(nCount, identity.created, identity.id);
}

void SetSystemProperties(GoogleAnalytics4& client, const std::vector<RECT>& monitors)
{
    // The true version: without the compatibility manifest the other calls
    // would say Windows 8.
    OSVERSIONINFOA version = {};
    if (GetNtVersion(version))
        client.SetUserProperty("os_version", FormatString("%i.%i.%i", static_cast<int>(version.dwMajorVersion),
                                                          static_cast<int>(version.dwMinorVersion),
                                                          static_cast<int>(version.dwBuildNumber)));
    client.SetUserProperty("screen_count", FormatString("%u", static_cast<unsigned>(monitors.size())));
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        const RECT& rc = monitors[i];
        // The first monitor has no number and the second is "screen_size2". If that one spans x
        // 1920 to 3840 and y 0 to 1080, its value is "1920x1080".
        const std::string name = i == 0 ? std::string("screen_size") : FormatString("screen_size%i", static_cast<int>(i + 1));
        client.SetUserProperty(name, FormatString("%ix%i", static_cast<int>(rc.right - rc.left),
                                                  static_cast<int>(rc.bottom - rc.top)));
    }
    const std::string country = CountryCode();
    if (!country.empty())
        client.SetUserProperty("country", country);
    const std::string language = InterfaceLanguage();
    if (!language.empty())
        client.SetUserProperty("os_language", language);
}

// Meant to be called again and again with the same clock as *pfLastHit. Up to
// StatisticsKeepAliveSeconds nothing is sent; after that a small event goes out, or a page view
// once the gap exceeds StatisticsRevisitSeconds. The last hit moves only when something was sent,
// so quiet calls add up.
void KeepStatisticsSessionAlive(GoogleAnalytics4& client, const std::string& pageLocation, float fNow,
                                float* pfLastHit)
{
    const float fSince = fNow - *pfLastHit;
    if (fSince <= StatisticsKeepAliveSeconds)
        return;
    if (fSince > StatisticsRevisitSeconds)
        client.SendPageView(pageLocation);
    else
        client.SendSimpleEvent("supportSession");
    *pfLastHit = fNow;
}

void SendSettingsUsageEvent(const std::vector<RECT>& monitors, const std::string& language)
{
    // Comes before the client is made, because making it already writes the id and the session
    // count to the registry.
    if (IsAnalyticsDisabled())
        return;
    std::shared_ptr<GoogleAnalytics4> pClient = CreateStatisticsClient();
    if (!pClient)
        return;
    // Keeps the client alive after this function returns; an earlier client loses this reference.
    g_pSettingsClient = pClient;
    const std::string appName = "Torvella";
    pClient->SetAppName(appName);
    pClient->SetAppVersion("3.2.23");
    pClient->SetScreenResolution(FormatString("%ux%u", static_cast<unsigned>(GetSystemMetrics(SM_CXSCREEN)),
                                              static_cast<unsigned>(GetSystemMetrics(SM_CYSCREEN))));
    pClient->SetUserLanguage(language);
    pClient->SetUserProperty("language", language);
    SetSystemProperties(*pClient, monitors);
    // Goes last, after the properties are set. The page is "Torvella/Settings".
    pClient->SendPageView(FormatString("%s/%s", appName.c_str(), "Settings"));
}

// The caller gets a share in the client, which then outlives a release for as long as that share
// is held. Null if none was made.
std::shared_ptr<GoogleAnalytics4> GetSettingsStatisticsClient()
{
    return g_pSettingsClient;
}

void ReleaseSettingsStatisticsClient()
{
    g_pSettingsClient.reset();
}
