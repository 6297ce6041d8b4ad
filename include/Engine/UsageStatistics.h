// The installation's statistics identity in the maker key (the opt-out
// switch, the client id, the run counter), the machine description both
// programs give their statistics client, the keep-alive rule of a running
// session, and the settings program's usage event.
#pragma once

#include "Engine/GoogleAnalytics4.h"

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

// True when the maker key holds a REG_SZ "DisableAnalytics", whatever it says.
bool IsAnalyticsDisabled();

struct ClientIdentity
{
    std::string id;      // empty when none could be stored
    bool created = false; // made just now: the first run of the installation
};
// "ClientGuid" of the maker key, made and stored when missing. An existing
// empty value stays and gives an empty id.
ClientIdentity GetClientGuid();
// "SessionCount" + 1 (1 when missing or not a number), stored back.
int IncrementSessionCount();
// A new GUID as "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X".
std::string CreateGuidString();

// The Windows version as the registry gives it: "major.minor" from the DWORD
// values "CurrentMajorVersionNumber" and "CurrentMinorVersionNumber" of
// HKLM "Software\Microsoft\Windows NT\CurrentVersion", else its text value
// "CurrentVersion" (an empty one included), else "Unknown".
std::string GetOSVersionString();
// The same read from another key.
std::string GetOSVersionStringFrom(HKEY hRoot, const char* pszSubKey);

// The client of this run with the stored identity, or null when there is no
// client id. Does not look at the opt-out switch.
std::shared_ptr<GoogleAnalytics4> CreateStatisticsClient();

// User properties of the machine: "os_version", "screen_count", "screen_size"
// and "screen_size2".., "country", "os_language". Properties whose source is
// missing are left out.
void SetSystemProperties(GoogleAnalytics4& client, const std::vector<RECT>& monitors);

// Seconds without a hit after which a running session sends a keep-alive,
// and after which it counts as a new visit (a page view).
const float StatisticsKeepAliveSeconds = 300.0f;
const float StatisticsRevisitSeconds = 1800.0f;
// Applies the rule at time fNow (seconds); *pfLastHit is the time of the
// last hit and moves to fNow when something was sent.
void KeepStatisticsSessionAlive(GoogleAnalytics4& client, const std::string& pageLocation, float fNow,
                                float* pfLastHit);

// The settings program's event at each opening of its dialog: a page view of
// "Torvella/Settings" with the machine's description, through a client that
// lives until the program ends (or the event is built again). Nothing when
// statistics are off or there is no client id.
void SendSettingsUsageEvent(const std::vector<RECT>& monitors, const std::string& language);
// The settings program's client (null until the event was sent), for the
// web-site button's "VisitWebsiteClicked".
std::shared_ptr<GoogleAnalytics4> GetSettingsStatisticsClient();
// Ends the settings program's client now, which sends its "end".
void ReleaseSettingsStatisticsClient();
