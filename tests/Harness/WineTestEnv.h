// What the test run's Wine environment tells a test program: where played
// sound lands and where screen captures go.
#pragma once

#include <functional>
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

// Reads the capture file again and again until its samples satisfy the check
// or the deadline passes: the sound system writes what was played some time
// after it was played. Returns the last samples read either way.
std::vector<float> WaitForAudioCapture(const std::function<bool(const std::vector<float>&)>& check,
                                       unsigned deadlineMs = 20000);

// Folder for screenshots and other pictures a test leaves for people to see.
std::string ScreensFolder();

// A folder of this process's own under the temporary folder (Windows path,
// ending without a separator), made on first use and removed with everything
// in it when the process ends. Test programs that run side by side never
// share a file through it.
std::string RunFolder();

// RunFolder() + "\\" + name.
std::string RunPath(const std::string& name);
} // namespace TestEnv
