// The usage-statistics client as far as the framework uses it: page views and
// keep-alive events. Nothing is sent yet: the client records what it was asked
// to send, so that the callers can already be checked.
#pragma once

#include <string>
#include <vector>

class GoogleAnalytics4
{
public:
    void SetProperties(const std::string& buildHash, const std::string& name, const std::string& version);
    void SendSimpleEvent(std::string name);
    void SendPageView(std::string location);

    std::string m_BuildHash;
    std::string m_AppName;
    std::string m_AppVersion;
    // "event:<name>" or "page_view:<location>", oldest first.
    std::vector<std::string> m_Sent;
};
