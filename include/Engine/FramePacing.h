// The rules that decide how often a frame is shown, and how a finished frame
// is fitted onto a head of another shape. They are kept apart from the
// application object so that they can be checked without a window or device.
#pragma once

#include <windows.h>

#include <string>

// Presents per second for a monitor: 25 when its refresh rate is a multiple
// of 25 (a rate of 0, which the system reports when it does not know, counts
// as one), else 30.
float GetFrameRateLimitForRefresh(UINT nRefreshRate);

// The limit when the user set a custom one: the custom number when it is
// positive, else the refresh rate; a refresh rate that is not known either
// gives the monitor rule above, so that frames are always shown.
float GetCustomFrameRateLimit(float fCustomLimit, float fRefreshRate);

// Decides when the next frame is due. The overshoot past a due moment is
// carried into the next period so that presents keep an even rhythm; whole
// periods that passed unnoticed are dropped.
class CFrameLimiter
{
public:
    // dwNow: milliseconds of the clock the caller reads.
    bool IsFrameDue(DWORD dwNow, float fFrameRateLimit);

private:
    bool m_bStarted = false;
    DWORD m_dwStartTick = 0;
    double m_BaseTime = 0.0; // milliseconds into the period at the start tick
};

// The part of a source picture that fills a head of another shape: the
// centred band of the head's aspect ratio, cropped, never distorted.
RECT GetHeadCopyRect(UINT nSourceWidth, UINT nSourceHeight, UINT nTargetWidth, UINT nTargetHeight);

// The testing switch "/TESTINGMODE=" with three decimal numbers (screenshots,
// first delay and interval in seconds), anywhere in the command line.
struct TestingSwitch
{
    unsigned nShots = 0;
    unsigned nFirstDelay = 0;
    unsigned nInterval = 0;
};
// False when the switch is absent or a number does not fit 32 bits.
bool ParseTestingSwitch(const std::string& commandLine, TestingSwitch* pSwitch);
