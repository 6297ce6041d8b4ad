// Where the hearth's start-up time goes: marks taken by the measured program
// (its own hooks, and the stamps of known lines of its log) on one clock,
// the local time of day, since the log stamps its lines with it.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Bench
{
// Seconds of the local day of a system time.
inline double LocalDaySeconds(const FILETIME& utc)
{
    FILETIME local;
    FileTimeToLocalFileTime(&utc, &local);
    const unsigned long long t = (static_cast<unsigned long long>(local.dwHighDateTime) << 32) | local.dwLowDateTime;
    return std::fmod(static_cast<double>(t) * 1e-7, 86400.0);
}

inline double NowDaySeconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return LocalDaySeconds(now);
}

inline double ProcessStartDaySeconds()
{
    FILETIME creation, exit, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user);
    return LocalDaySeconds(creation);
}

// The stamp of the first log line holding the text, -1 when there is none.
// Lines are stamped "hh:mm:ss:mmmm - ".
inline double LogLineDaySeconds(const std::string& log, const char* pszText)
{
    const size_t at = log.find(pszText);
    if (at == std::string::npos)
        return -1.0;
    const size_t lineStart = log.rfind('\n', at);
    const size_t start = lineStart == std::string::npos ? 0 : lineStart + 1;
    int h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(log.c_str() + start, "%d:%d:%d:%d", &h, &m, &s, &ms) != 4)
        return -1.0;
    return h * 3600.0 + m * 60.0 + s + ms * 1e-3;
}

// Named phases, each from the mark before it; one whose marks are missing
// shows as -1.
class CStartupPhases
{
public:
    void Mark(const std::string& name, double daySeconds) { m_Marks.push_back({name, daySeconds}); }

    void Write(FILE* pFile) const
    {
        double last = m_Marks.empty() ? 0.0 : m_Marks.front().second;
        for (size_t i = 1; i < m_Marks.size(); ++i)
        {
            const double at = m_Marks[i].second;
            std::fprintf(pFile, "%.4f %s\n", at < 0.0 || last < 0.0 ? -1.0 : at - last, m_Marks[i].first.c_str());
            if (at >= 0.0)
                last = at;
        }
    }

private:
    std::vector<std::pair<std::string, double>> m_Marks;
};
} // namespace Bench
