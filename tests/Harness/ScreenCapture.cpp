#include "Harness/ScreenCapture.h"

#include <windows.h>

#include <cstdio>

namespace TestEnv
{
bool StartHostCommand(const std::string& shellCommand)
{
    std::string escaped;
    for (char c : shellCommand)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    std::string commandLine = "/bin/sh -c \"" + escaped + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Wine starts a host program as a plain fork and exec: no process handle,
    // and whatever was on its stack in the thread handle. Closing that would
    // close a handle of this program's that happens to have the value.
    if (pi.hProcess)
    {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return true;
}

std::vector<Rgb> CaptureScreen(int x, int y, int width, int height, unsigned timeoutMs)
{
    std::vector<Rgb> pixels;
    // /tmp on the host is Z:\tmp here. The file appears under its final
    // name only when it is whole; "<name>.failed" appears instead when every
    // try failed. xwd walks the window tree of the screen and gives up when
    // a window closes under it (programs come and go beside the test), so a
    // failed try is repeated; the errors of the last one are kept.
    const std::string name = "torvella-capture-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(GetTickCount());
    const std::string hostPath = "/tmp/" + name + ".rgb";
    const std::string winPath = "Z:\\tmp\\" + name + ".rgb";
    char szGeometry[64];
    std::snprintf(szGeometry, sizeof(szGeometry), "%dx%d+%d+%d", width, height, x, y);
    if (!StartHostCommand("for i in 1 2 3 4 5 6 7 8 9 10; do (xwd -root -silent | convert xwd:- -crop " +
                          std::string(szGeometry) + " -depth 8 rgb:" + hostPath + ".part) 2>" + hostPath +
                          ".err && mv " + hostPath + ".part " + hostPath + " && rm -f " + hostPath +
                          ".err && exit 0; sleep 0.2; done; rm -f " + hostPath + ".part; mv " + hostPath +
                          ".err " + hostPath + ".failed"))
        return pixels;
    const size_t nBytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
    const std::string failedPath = winPath + ".failed";
    for (unsigned waited = 0; waited < timeoutMs; waited += 50)
    {
        FILE* pFile = std::fopen(winPath.c_str(), "rb");
        if (pFile)
        {
            pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
            const size_t nRead = std::fread(pixels.data(), 1, nBytes, pFile);
            std::fclose(pFile);
            DeleteFileA(winPath.c_str());
            if (nRead != nBytes)
                pixels.clear();
            return pixels;
        }
        if ((pFile = std::fopen(failedPath.c_str(), "rb")) != nullptr)
        {
            char szErrors[1024] = {};
            std::fread(szErrors, 1, sizeof(szErrors) - 1, pFile);
            std::fclose(pFile);
            DeleteFileA(failedPath.c_str());
            std::fprintf(stderr, "screen capture failed: %s\n", szErrors);
            return pixels;
        }
        Sleep(50);
    }
    return pixels;
}

bool CaptureScreenUntil(int x, int y, int width, int height,
                        const std::function<bool(const std::vector<Rgb>&)>& check, std::vector<Rgb>* pLast,
                        unsigned deadlineMs)
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        const DWORD dwElapsed = GetTickCount() - dwStart;
        const unsigned remaining = dwElapsed < deadlineMs ? deadlineMs - dwElapsed : 0;
        std::vector<Rgb> pixels = CaptureScreen(x, y, width, height, remaining > 1000 ? remaining : 1000);
        const bool bHeld = !pixels.empty() && check(pixels);
        if (pLast)
            *pLast = std::move(pixels);
        if (bHeld)
            return true;
        if (GetTickCount() - dwStart >= deadlineMs)
            return false;
        Sleep(100);
    }
}

Rgb MeanColour(const std::vector<Rgb>& pixels, int width, int x, int y, int blockWidth, int blockHeight)
{
    unsigned long r = 0, g = 0, b = 0, n = 0;
    for (int j = y; j < y + blockHeight; ++j)
        for (int i = x; i < x + blockWidth; ++i)
        {
            const size_t k = static_cast<size_t>(j) * static_cast<size_t>(width) + static_cast<size_t>(i);
            if (k >= pixels.size())
                continue;
            r += pixels[k].r;
            g += pixels[k].g;
            b += pixels[k].b;
            ++n;
        }
    if (n == 0)
        return Rgb{0, 0, 0};
    return Rgb{static_cast<uint8_t>(r / n), static_cast<uint8_t>(g / n), static_cast<uint8_t>(b / n)};
}
} // namespace TestEnv
