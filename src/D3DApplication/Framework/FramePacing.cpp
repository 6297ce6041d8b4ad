/*
 * Decides when a frame may be shown, which part of a picture fits another screen, and what a
 * testing switch on the command line asks for. The rate helpers give a limit in frames per second,
 * which CFrameLimiter::IsFrameDue turns into a period in milliseconds. The limiter alone keeps
 * state between calls; the other functions depend on their arguments only.
 */
#include "Engine/FramePacing.h"

#include <cmath>
#include <cstdint>
#include <regex>

float GetFrameRateLimitForRefresh(UINT nRefreshRate)
{
    // 50, 75 and 100 Hz give 25, 60 Hz gives 30. A rate of 0 leaves no remainder either, so it
    // gives 25.
    return nRefreshRate % 25 == 0 ? 25.0f : 30.0f;
}

float GetCustomFrameRateLimit(float fCustomLimit, float fRefreshRate)
{
    if (fCustomLimit > 0.0f)
        return fCustomLimit;
    // A refresh rate of 0 as the limit would never let a frame through.
    if (fRefreshRate >= 1.0f)
        return fRefreshRate;
    return GetFrameRateLimitForRefresh(0);
}

bool CFrameLimiter::IsFrameDue(DWORD dwNow, float fFrameRateLimit)
{
    if (!m_bStarted)
    {
        m_bStarted = true;
        m_dwStartTick = dwNow;
        m_BaseTime = 0.0;
    }
    // Whole milliseconds are exact in a double, so a due moment on a mark is
    // never missed by rounding. Unsigned difference: the tick count may wrap.
    const double t = m_BaseTime + static_cast<double>(dwNow - m_dwStartTick);
    const double period = 1000.0 / static_cast<double>(fFrameRateLimit);
    if (t < period)
        return false;
    m_dwStartTick = dwNow;
    // Carries the time past the due moment into the next period. At 25 frames per second t = 47
    // leaves 7, so the next frame is due 33 ms later; t = 130 leaves 10 and the missed periods are
    // dropped.
    m_BaseTime = std::fmod(t, period);
    return true;
}

RECT GetHeadCopyRect(UINT nSourceWidth, UINT nSourceHeight, UINT nTargetWidth, UINT nTargetHeight)
{
    RECT rc = {0, 0, static_cast<LONG>(nSourceWidth), static_cast<LONG>(nSourceHeight)};
    if (nTargetWidth == 0 || nTargetHeight == 0)
        return rc;
    const double sw = nSourceWidth, sh = nSourceHeight;
    // Source width that has the target's shape at full source height: 1920x1080 for a 1024x768
    // target gives 1440, so columns 240 to 1680 are kept.
    const double w = sh / nTargetHeight * nTargetWidth;
    if (sw > w)
    {
        rc.left = static_cast<LONG>((sw - w) / 2);
        rc.right = static_cast<LONG>(rc.left + w);
    }
    else
    {
        const double h = sw / nTargetWidth * nTargetHeight;
        rc.top = static_cast<LONG>((sh - h) / 2);
        rc.bottom = static_cast<LONG>(rc.top + h);
    }
    return rc;
}

bool ParseTestingSwitch(const std::string& commandLine, TestingSwitch* pSwitch)
{
    static const std::regex kSwitch("/TESTINGMODE=(\\d+),(\\d+),(\\d+)");
    std::smatch match;
    if (!std::regex_search(commandLine, match, kSwitch))
        return false;
    unsigned values[3];
    for (int i = 0; i < 3; ++i)
    {
        const std::string digits = match[i + 1].str();
        uint64_t value = 0;
        for (char c : digits)
        {
            value = value * 10 + static_cast<unsigned>(c - '0');
            // Tested after each digit, so the 64-bit value cannot overflow however long the number
            // is. pSwitch is still untouched here.
            if (value > UINT32_MAX)
                return false;
        }
        values[i] = static_cast<unsigned>(value);
    }
    pSwitch->nShots = values[0];
    pSwitch->nFirstDelay = values[1];
    pSwitch->nInterval = values[2];
    return true;
}
