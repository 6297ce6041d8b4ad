// Where a frame's state changes come from: the calls a recording device saw,
// counted by call name (render, stage and sampler states by the state they
// set) and by draw (the changes sent since the draw before).
#pragma once

#include "Graphics/Device/DeviceStateTables.h"
#include "Harness/RecordingDevice.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Bench
{
inline bool IsDrawCall(const std::string& name)
{
    return name.rfind("Draw", 0) == 0;
}

// Every Set... call and LightEnable: what reaches the device after the state
// cache has filtered.
inline bool IsStateCall(const std::string& name)
{
    return name.rfind("Set", 0) == 0 || name == "LightEnable";
}

inline std::string RenderStateName(DWORD state)
{
    using namespace DeviceStateTables;
    for (size_t i = 0; i < g_RenderStateCount; ++i)
        if (static_cast<DWORD>(g_RenderStates[i].state) == state)
            return g_RenderStates[i].pszName;
    for (size_t i = 0; i < g_OtherRenderStateCount; ++i)
        if (static_cast<DWORD>(g_OtherRenderStates[i].state) == state)
            return g_OtherRenderStates[i].pszName;
    return std::to_string(state);
}

inline std::string StageTypeName(DWORD type)
{
    using namespace DeviceStateTables;
    for (size_t i = 0; i < g_StageTypeCount; ++i)
        if (static_cast<DWORD>(g_StageTypes[i].type) == type)
            return g_StageTypes[i].pszName;
    return std::to_string(type);
}

// The call with what it sets: "SetRenderState ZWriteEnable",
// "SetTextureStageState 1 ColorOp", "SetSamplerState 0 type 5",
// "SetTexture 2"; other calls by name alone.
inline std::string DescribeStateCall(const TestHarness::DeviceCall& call)
{
    const auto arg = [&call](size_t i) { return i < call.args.size() ? static_cast<DWORD>(call.args[i]) : 0u; };
    if (call.name == "SetRenderState")
        return call.name + " " + RenderStateName(arg(0));
    if (call.name == "SetTextureStageState")
        return call.name + " " + std::to_string(arg(0)) + " " + StageTypeName(arg(1));
    if (call.name == "SetSamplerState")
        return call.name + " " + std::to_string(arg(0)) + " type " + std::to_string(arg(1));
    if (call.name == "SetTexture" || call.name == "SetTransform" || call.name == "SetStreamSource" ||
        call.name == "LightEnable" || call.name == "SetLight")
        return call.name + " " + std::to_string(arg(0));
    return call.name;
}

class StateChangeTally
{
public:
    // Adds one frame's calls.
    void AddFrame(const std::vector<TestHarness::DeviceCall>& calls)
    {
        ++m_nFrames;
        m_LastFrame.clear();
        size_t nSinceDraw = 0;
        for (const TestHarness::DeviceCall& call : calls)
        {
            if (IsDrawCall(call.name))
            {
                ++m_nDraws;
                m_LastFrame.push_back(nSinceDraw);
                nSinceDraw = 0;
            }
            else if (IsStateCall(call.name))
            {
                ++m_nStates;
                ++nSinceDraw;
                ++m_ByName[call.name];
                ++m_ByState[DescribeStateCall(call)];
            }
        }
        m_nAfterLastDraw = nSinceDraw;
    }

    double DrawsPerFrame() const { return m_nFrames ? static_cast<double>(m_nDraws) / m_nFrames : 0.0; }
    double StatesPerFrame() const { return m_nFrames ? static_cast<double>(m_nStates) / m_nFrames : 0.0; }
    double StatesPerDraw() const { return m_nDraws ? static_cast<double>(m_nStates) / m_nDraws : 0.0; }

    // The per-frame means by call name, largest first, and the largest
    // single states; then the changes before each draw of the last frame.
    void Print(FILE* pFile, const char* pszIndent, size_t nTopStates) const
    {
        std::fprintf(pFile, "%sstate changes per frame by call:", pszIndent);
        for (const auto& entry : Sorted(m_ByName))
            std::fprintf(pFile, " %s %.1f", entry.first.c_str(), entry.second / m_nFrames);
        std::fprintf(pFile, "\n%smost changed states per frame:", pszIndent);
        size_t nShown = 0;
        for (const auto& entry : Sorted(m_ByState))
        {
            if (nShown++ == nTopStates)
                break;
            std::fprintf(pFile, "%s %s %.1f", nShown > 1 ? "," : "", entry.first.c_str(), entry.second / m_nFrames);
        }
        std::fprintf(pFile, "\n%sstate changes before each draw of the last frame:", pszIndent);
        for (size_t n : m_LastFrame)
            std::fprintf(pFile, " %zu", n);
        std::fprintf(pFile, " (%zu after the last)\n", m_nAfterLastDraw);
    }

private:
    static std::vector<std::pair<std::string, double>> Sorted(const std::map<std::string, size_t>& counts)
    {
        std::vector<std::pair<std::string, double>> sorted;
        for (const auto& entry : counts)
            sorted.emplace_back(entry.first, static_cast<double>(entry.second));
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        return sorted;
    }

    size_t m_nFrames = 0;
    size_t m_nDraws = 0;
    size_t m_nStates = 0;
    std::map<std::string, size_t> m_ByName;
    std::map<std::string, size_t> m_ByState;
    std::vector<size_t> m_LastFrame;
    size_t m_nAfterLastDraw = 0;
};

// Each call of the frame on a line of its own, for a close look at one
// frame ("--calls"): draws marked, state calls with what they set.
inline void PrintCalls(FILE* pFile, const std::vector<TestHarness::DeviceCall>& calls)
{
    size_t nDraw = 0;
    for (const TestHarness::DeviceCall& call : calls)
    {
        if (IsDrawCall(call.name))
            std::fprintf(pFile, "  --- draw %zu: %s\n", ++nDraw, call.name.c_str());
        else if (IsStateCall(call.name))
            std::fprintf(pFile, "    %s = %llu\n", DescribeStateCall(call).c_str(),
                        static_cast<unsigned long long>(call.args.empty() ? 0 : call.args.back()));
        else
            std::fprintf(pFile, "    (%s)\n", call.name.c_str());
    }
}
} // namespace Bench
