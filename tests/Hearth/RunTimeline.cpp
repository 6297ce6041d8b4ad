#include "RunTimeline.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace RunTimeline
{
namespace
{
// DirectSound's silence, in hundredths of a decibel.
const long kSilentVolume = -10000;
// The crackles last less than a third of a second.
const double kCrackleSeconds = 0.5;
// More than a sample of the loop (22.05 kHz).
const double kClockSlack = 0.001;
// How far from its frame's clock a change of the loop's volume is looked for:
// more than a few passes of the mixer.
const double kChangeReach = 0.04;

std::istream& operator>>(std::istream& in, Vector& v)
{
    return in >> v.x >> v.y >> v.z;
}

bool FrameIsSilent(const std::vector<float>& samples, size_t nFrame)
{
    return samples[2 * nFrame] == 0.0f && samples[2 * nFrame + 1] == 0.0f;
}

long long FirstSounding(const std::vector<float>& samples)
{
    const size_t nFrames = samples.size() / 2;
    for (size_t i = 0; i < nFrames; ++i)
        if (!FrameIsSilent(samples, i))
            return static_cast<long long>(i);
    return -1;
}
} // namespace

bool Parse(const std::string& text, Timeline* pTimeline, std::string* pError)
{
    Timeline timeline;
    std::istringstream lines(text);
    std::string line;
    double fLastPosition = 0.0;
    // Seconds the loop's position moved on since the last reading, over the
    // loop's end when it went back.
    auto advance = [&timeline, &fLastPosition](double fPosition, double* pStep) {
        double fStep = fPosition - fLastPosition;
        if (fStep < 0.0)
            fStep += timeline.fLoopSeconds;
        *pStep = fStep;
        return fStep < timeline.fLoopSeconds / 2;
    };
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string kind;
        fields >> kind;
        if (kind == "clock")
            fields >> timeline.clockName >> timeline.fLoopSeconds;
        else if (kind == "frame")
        {
            unsigned nIndex = 0;
            double fPosition = 0.0;
            Frame frame;
            fields >> nIndex >> frame.fSceneTime >> fPosition >> frame.lVolume;
            if (fields && fPosition >= 0.0 && timeline.fLoopSeconds > 0.0)
            {
                double fStep = fPosition;
                if (!timeline.frames.empty() && !advance(fPosition, &fStep))
                {
                    *pError = "frame " + std::to_string(nIndex) + " took more than half a round of the loop";
                    return false;
                }
                frame.fClock = (timeline.frames.empty() ? 0.0 : timeline.frames.back().fClock) + fStep;
                fLastPosition = fPosition;
            }
            else
                frame.fClock = -1.0;
            timeline.frames.push_back(frame);
        }
        else if (kind == "burst")
        {
            Burst burst;
            double fPosition = 0.0;
            fields >> burst.fSceneTime >> fPosition >> burst.nChannel >> burst.crackle >> burst.place >>
                burst.fAzimuth >> burst.sound >> burst.listener >> burst.front >> burst.top;
            double fStep = 0.0;
            if (timeline.frames.empty() || timeline.frames.back().fClock < 0.0 || !advance(fPosition, &fStep))
            {
                *pError = "a burst without the loop's clock: " + line;
                return false;
            }
            burst.fFrameClock = timeline.frames.back().fClock;
            burst.fClock = burst.fFrameClock + fStep;
            timeline.bursts.push_back(burst);
        }
        if (!kind.empty() && !fields)
        {
            *pError = "unreadable line: " + line;
            return false;
        }
    }
    if (timeline.frames.empty())
    {
        *pError = "no frames";
        return false;
    }
    *pTimeline = timeline;
    return true;
}

size_t RemoveDropouts(std::vector<float>& samples, size_t nMinFrames)
{
    const long long nFirst = FirstSounding(samples);
    if (nFirst < 0)
        return 0;
    size_t nEnd = samples.size() / 2;
    while (nEnd > 0 && FrameIsSilent(samples, nEnd - 1))
        --nEnd;
    std::vector<float> kept(samples.begin(), samples.begin() + 2 * nFirst);
    kept.reserve(samples.size());
    size_t nRemoved = 0;
    for (size_t i = static_cast<size_t>(nFirst); i < nEnd;)
    {
        size_t nRun = 0;
        while (i + nRun < nEnd && FrameIsSilent(samples, i + nRun))
            ++nRun;
        if (nRun >= nMinFrames)
            nRemoved += nRun;
        else
            kept.insert(kept.end(), samples.begin() + 2 * i, samples.begin() + 2 * (i + nRun));
        i += nRun;
        if (i < nEnd)
        {
            kept.push_back(samples[2 * i]);
            kept.push_back(samples[2 * i + 1]);
            ++i;
        }
    }
    kept.insert(kept.end(), samples.begin() + 2 * nEnd, samples.end());
    samples.swap(kept);
    return nRemoved;
}

CAlignment::CAlignment(const Timeline& timeline, const std::vector<float>& samples)
    : m_Timeline(timeline), m_nCaptureFrames(static_cast<long long>(samples.size() / 2))
{
    const std::vector<Frame>& frames = timeline.frames;
    const double fRoundFrames = timeline.fLoopSeconds * kCaptureRate;
    m_nRound = std::llround(fRoundFrames);
    if (frames.empty() || frames.front().fClock < 0.0)
    {
        m_Error = "the run has no loop to time its sound by";
        return;
    }
    if (std::fabs(fRoundFrames - static_cast<double>(m_nRound)) > 0.01)
    {
        m_Error = "a round of the loop is no whole number of capture frames";
        return;
    }
    const long long nSounding = FirstSounding(samples);
    const auto audible = std::find_if(frames.begin(), frames.end(),
                                      [](const Frame& frame) { return frame.lVolume > kSilentVolume; });
    if (nSounding < 0 || audible == frames.end())
    {
        m_Error = "the loop was never heard";
        return;
    }
    // The first sound is where the loop first got a volume, at that frame's
    // clock, unless the mixer moved on between the two (a pass of a few
    // milliseconds, now and then). Every later change of the loop's volume is
    // at its frame's clock as well: most of them agree.
    m_nStart = nSounding - std::llround(audible->fClock * kCaptureRate);
    Place(frames);
    if (!m_Error.empty())
        return;
    std::vector<long long> offsets;
    for (size_t k = static_cast<size_t>(audible - frames.begin()); k < frames.size(); ++k)
    {
        if (k > 0 && frames[k].lVolume == frames[k - 1].lVolume)
            continue;
        const long long nChange = FindChange(samples, m_FrameStarts[k]);
        if (nChange >= 0)
            offsets.push_back(nChange - m_FrameStarts[k]);
    }
    if (offsets.empty())
    {
        m_Error = "no change of the loop's volume was found in the capture";
        return;
    }
    std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
    m_nStart += offsets[offsets.size() / 2];
    Place(frames);
}

void CAlignment::Place(const std::vector<Frame>& frames)
{
    m_FrameStarts.clear();
    for (const Frame& frame : frames)
        m_FrameStarts.push_back(ToCapture(frame.fClock));
    // The full level: the volume the run ends with, from the frame that set
    // it. The clock counts the loop's own samples, which are fewer than the
    // capture's: a change comes up to a loop sample after the clock's frame.
    size_t nFull = frames.size();
    while (nFull > 0 && frames[nFull - 1].lVolume == frames.back().lVolume)
        --nFull;
    m_nFullFrom = m_FrameStarts[nFull] + std::llround(kClockSlack * kCaptureRate);
    m_nFullTo = std::min(m_FrameStarts.back(), m_nCaptureFrames);
    m_Error.clear();
    if (m_nFullTo - m_nFullFrom <= m_nRound)
        m_Error = "the loop played at full level for less than a round (" +
                  std::to_string((m_nFullTo - m_nFullFrom) / kCaptureRate) + " s): nothing to compare rounds with";
}

long long CAlignment::FindChange(const std::vector<float>& samples, long long nNear) const
{
    const long long nReach = std::llround(kChangeReach * kCaptureRate);
    const long long nFirst = std::max(nNear - nReach, 0LL);
    const long long nRound = CleanRound(nFirst, nNear + nReach - nFirst);
    if (nRound == 0)
        return -1;
    // The loop's gain, sample by sample: exact but for the mixer's rounding
    // where the loop itself is not near zero.
    long long nBest = -1;
    double fLast = -1.0;
    for (long long i = nFirst; i < nNear + nReach; ++i)
    {
        const double fFull = samples[2 * (i + nRound)];
        if (std::fabs(fFull) < 1e-3)
            continue;
        const double fGain = std::fabs(samples[2 * i] / fFull);
        if (fLast >= 0.0 && std::fabs(fGain - fLast) > 1e-4 * std::max(fGain, fLast) &&
            (nBest < 0 || std::llabs(i - nNear) < std::llabs(nBest - nNear)))
            nBest = i;
        fLast = fGain;
    }
    return nBest;
}

bool CAlignment::IsValid(std::string* pError) const
{
    *pError = m_Error;
    return m_Error.empty();
}

long long CAlignment::ToCapture(double fClock) const
{
    return m_nStart + std::llround(fClock * kCaptureRate);
}

int CAlignment::FrameAt(long long nCaptureFrame) const
{
    return static_cast<int>(std::upper_bound(m_FrameStarts.begin(), m_FrameStarts.end(), nCaptureFrame) -
                            m_FrameStarts.begin()) -
           1;
}

long long CAlignment::CleanRound(long long nFirst, long long nFrames) const
{
    // The nearest rounds first, then every one the capture holds.
    if (m_nRound <= 0)
        return 0;
    for (long long k = 1; k * m_nRound <= m_nCaptureFrames; ++k)
        for (long long nOffset : {k * m_nRound, -k * m_nRound})
        {
            const long long nFrom = nFirst + nOffset;
            if (nFrom >= m_nFullFrom && nFrom + nFrames <= m_nFullTo && !CrackleSounds(nFrom, nFrames))
                return nOffset;
        }
    return 0;
}

bool CAlignment::CrackleSounds(long long nFirst, long long nFrames) const
{
    const long long nBefore = std::llround(0.02 * kCaptureRate);
    const long long nLength = std::llround(kCrackleSeconds * kCaptureRate);
    for (const Burst& burst : m_Timeline.bursts)
    {
        const long long nStart = ToCapture(burst.fFrameClock) - nBefore;
        if (nStart < nFirst + nFrames && ToCapture(burst.fClock) + nLength > nFirst)
            return true;
    }
    return false;
}
} // namespace RunTimeline
