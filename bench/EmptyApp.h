// The smallest program on the application framework, for measuring the
// framework's own cost and as the baseline the hearth is set against: it
// clears the back buffer every frame and nothing else. It signals the named
// event after the frame it is told, measures the frames after that one, and
// writes one result line at its clean-up:
//   <frames> <process s> <main thread s> <frame limit> <wall ms>
//   <peak working set MB> <peak committed MB>
#pragma once

#include "BenchUtil.h"
#include "Engine/D3DApplication.h"

#include <psapi.h>
#include <windows.h>

#include <cstdio>
#include <string>

namespace Bench
{
struct EmptyAppResult
{
    unsigned nFrames = 0;
    double cpuSeconds = 0.0;    // whole process
    double threadSeconds = 0.0; // main thread
    double frameLimit = 0.0;
    unsigned nMilliseconds = 0; // wall time of the measured frames
    double peakWorkingSetMB = 0.0;
    double peakCommittedMB = 0.0;

    bool Read(const std::string& file)
    {
        FILE* pFile = std::fopen(file.c_str(), "r");
        if (!pFile)
            return false;
        const bool bRead = std::fscanf(pFile, "%u %lf %lf %lf %u %lf %lf", &nFrames, &cpuSeconds, &threadSeconds,
                                       &frameLimit, &nMilliseconds, &peakWorkingSetMB, &peakCommittedMB) == 7;
        std::fclose(pFile);
        return bRead;
    }
};

// The peak working set and committed memory of this process so far, in MB.
inline void PeakMemory(double* pWorkingSetMB, double* pCommittedMB)
{
    PROCESS_MEMORY_COUNTERS memory = {};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(GetCurrentProcess(), &memory, sizeof(memory));
    *pWorkingSetMB = memory.PeakWorkingSetSize / 1048576.0;
    *pCommittedMB = memory.PeakPagefileUsage / 1048576.0;
}

// Renders nFrames frames after the signalled one, then closes (on the real
// clock) or lets the testing run end.
class CEmptyApp : public CD3DApplication
{
public:
    CEmptyApp(const std::string& commandLine, unsigned nFrames, unsigned nSignalFrame, const std::string& resultFile,
              const char* pszEvent)
        : CD3DApplication(commandLine), m_nFrames(nFrames), m_nSignalFrame(nSignalFrame), m_ResultFile(resultFile),
          m_pszEvent(pszEvent)
    {
    }

    HRESULT InitApplication() override
    {
        m_bWindowedMode = true;
        return S_OK;
    }

    HRESULT Render() override
    {
        return m_pd3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, D3DCOLOR_XRGB(40, 20, 10), 1.0f, 0);
    }

    void AfterRender() override
    {
        if (m_nFrameCount < m_nSignalFrame)
            return;
        if (m_nFrameCount == m_nSignalFrame)
        {
            SignalEvent(m_pszEvent);
            m_StartSeconds = ProcessSeconds();
            m_StartThreadSeconds = MainThreadSeconds();
            m_dwStartTick = GetTickCount();
            return;
        }
        // Taken at every frame: clean-up, which releases the device, is not a
        // frame's cost.
        m_EndSeconds = ProcessSeconds();
        m_EndThreadSeconds = MainThreadSeconds();
        m_dwEndTick = GetTickCount();
        if (!m_bTestingMode && m_nFrameCount == m_nSignalFrame + m_nFrames)
            PostMessageA(m_hMainWnd, WM_CLOSE, 0, 0);
    }

    HRESULT FinalCleanup() override
    {
        double workingSetMB = 0.0, committedMB = 0.0;
        PeakMemory(&workingSetMB, &committedMB);
        if (FILE* pFile = std::fopen(m_ResultFile.c_str(), "w"))
        {
            const unsigned nMeasured = m_nFrameCount > m_nSignalFrame + 1 ? m_nFrameCount - m_nSignalFrame - 1 : 0;
            std::fprintf(pFile, "%u %.6f %.6f %.3f %u %.3f %.3f\n", nMeasured, m_EndSeconds - m_StartSeconds,
                         m_EndThreadSeconds - m_StartThreadSeconds, static_cast<double>(m_fFrameRateLimit),
                         static_cast<unsigned>(m_dwEndTick - m_dwStartTick), workingSetMB, committedMB);
            std::fclose(pFile);
        }
        return S_OK;
    }

private:
    unsigned m_nFrames;
    unsigned m_nSignalFrame;
    std::string m_ResultFile;
    const char* m_pszEvent;
    double m_StartSeconds = 0.0;
    double m_EndSeconds = 0.0;
    double m_StartThreadSeconds = 0.0;
    double m_EndThreadSeconds = 0.0;
    DWORD m_dwStartTick = 0;
    DWORD m_dwEndTick = 0;
};
} // namespace Bench
