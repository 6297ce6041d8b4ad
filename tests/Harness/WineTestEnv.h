// What the test run's Wine environment tells a test program: where played
// sound lands and where screen captures go.
#pragma once

#include <string>
#include <vector>

namespace TestEnv
{
// Value of an environment variable, empty when unset.
std::string GetVar(const char* pszName);

// Windows path of the file that receives everything this process plays:
// raw 32-bit float, stereo, 48 kHz.
std::string AudioCaptureFile();

// Samples of the capture file (interleaved stereo), empty when missing.
std::vector<float> ReadAudioCapture();

// Folder for screenshots and other pictures a test leaves for people to see.
std::string ScreensFolder();
} // namespace TestEnv
