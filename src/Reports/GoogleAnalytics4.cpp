#include "Engine/GoogleAnalytics4.h"

void GoogleAnalytics4::SetProperties(const std::string& buildHash, const std::string& name,
                                     const std::string& version)
{
    m_BuildHash = buildHash;
    m_AppName = name;
    m_AppVersion = version;
}

void GoogleAnalytics4::SendSimpleEvent(std::string name)
{
    m_Sent.push_back("event:" + name);
}

void GoogleAnalytics4::SendPageView(std::string location)
{
    m_Sent.push_back("page_view:" + location);
}
