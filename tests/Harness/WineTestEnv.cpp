#include "Harness/WineTestEnv.h"

#include <windows.h>

#include <cstdio>

namespace TestEnv
{
std::string GetVar(const char* pszName)
{
    char szValue[MAX_PATH * 2];
    DWORD dwLength = GetEnvironmentVariableA(pszName, szValue, sizeof(szValue));
    if (dwLength == 0 || dwLength >= sizeof(szValue))
        return std::string();
    return std::string(szValue, dwLength);
}

std::string AudioCaptureFile()
{
    return GetVar("TORVELLA_AUDIO_FILE_WIN");
}

std::vector<float> ReadAudioCapture()
{
    std::vector<float> samples;
    std::string path = AudioCaptureFile();
    if (path.empty())
        return samples;
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
        return samples;
    float buffer[4096];
    size_t count;
    while ((count = std::fread(buffer, sizeof(float), 4096, pFile)) > 0)
        samples.insert(samples.end(), buffer, buffer + count);
    std::fclose(pFile);
    return samples;
}

std::string ScreensFolder()
{
    std::string folder = GetVar("TORVELLA_SCREENS_DIR_WIN");
    return folder.empty() ? std::string(".") : folder;
}
} // namespace TestEnv
