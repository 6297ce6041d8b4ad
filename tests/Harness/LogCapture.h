// What a piece of code wrote to the global log, with the time stamps taken
// out so that texts can be compared whole.
#pragma once

#include "Engine/Log.h"

#include <regex>
#include <string>

class LogCapture
{
public:
    LogCapture() : m_nStart(g_Log.GetText().size()) {}

    // Everything logged since construction, each stamp replaced by nothing.
    std::string Text() const
    {
        static const std::regex kStamp("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]:[0-9]{4} - ");
        return std::regex_replace(g_Log.GetText().substr(m_nStart), kStamp, "");
    }

    bool Contains(const std::string& text) const
    {
        return Text().find(text) != std::string::npos;
    }

private:
    size_t m_nStart;
};
