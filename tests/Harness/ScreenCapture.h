// What the test display shows, read from outside the program: Wine's
// GetFrontBufferData gives black, so tests of what reached the screen ask the
// X server itself (xwd and ImageMagick's convert on the host).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TestEnv
{
struct Rgb
{
    uint8_t r, g, b;
};

// Starts a host (Unix) command line through /bin/sh without waiting: Wine
// gives no handle to wait on for a host program. False when it cannot start.
bool StartHostCommand(const std::string& shellCommand);

// The pixels of a rectangle of the X screen, row by row; empty when the
// capture failed or took longer than the time-out.
std::vector<Rgb> CaptureScreen(int x, int y, int width, int height, unsigned timeoutMs = 20000);

// Captures the rectangle again and again until the picture satisfies the
// check or the deadline passes: what reaches the X screen does so some time
// after the program presented it (Wine draws on a thread of its own). Returns
// whether the check held; *pLast receives the last capture either way, so a
// failing test can say what it saw.
bool CaptureScreenUntil(int x, int y, int width, int height,
                        const std::function<bool(const std::vector<Rgb>&)>& check, std::vector<Rgb>* pLast,
                        unsigned deadlineMs = 20000);

// The mean colour of a block of pixels of a capture of the given width.
Rgb MeanColour(const std::vector<Rgb>& pixels, int width, int x, int y, int blockWidth, int blockHeight);
} // namespace TestEnv
