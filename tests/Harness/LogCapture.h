// What a piece of code wrote to the global log, with the time stamps taken
// out. Tests look for the lines a reader of the log needs (an error, what was
// found) rather than compare whole texts, whose progress lines may change
// with no fault.
#pragma once

#include "Engine/Log.h"

#include <regex>
#include <sstream>
#include <string>
#include <vector>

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

    // The logged lines, without their line ends.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::istringstream text(Text());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    // How many logged lines are exactly this one.
    int CountLine(const std::string& line) const
    {
        int nCount = 0;
        for (const std::string& logged : Lines())
            nCount += logged == line ? 1 : 0;
        return nCount;
    }

    bool HasLine(const std::string& line) const
    {
        return CountLine(line) > 0;
    }

private:
    size_t m_nStart;
};
