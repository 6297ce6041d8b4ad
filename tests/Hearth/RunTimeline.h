// A testing run's timeline, as the renderer writes it beside its screenshot,
// laid over the run's audio capture.
//
// Each frame line holds the frame's scene time and the fire loop's play
// position and volume; the position counts the sound mixer's own output, of
// which the capture is a copy. Unwrapped over the loop's rounds, it is the
// run's sound clock: seconds of sound since the loop started. A change of the
// loop's volume is heard at the clock of the frame that made it: the silent
// loop's first sound and the steps of its fade place clock 0 in the capture;
// from there, every capture frame has its frame of the run and so its scene
// time, however the frame rate changed. A sound system that is starved fills
// what it did not get in time with silence, which the mixer never made: such
// stretches are taken out of the capture first.
#pragma once

#include <string>
#include <vector>

namespace RunTimeline
{
const double kCaptureRate = 48000.0;

struct Vector
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct Frame
{
    double fSceneTime = 0.0;
    double fClock = 0.0; // seconds of the loop's sound since it started
    long lVolume = 0;    // the loop's volume, hundredths of a decibel
};

// A crack burst: when, which crackle at which place, and where DirectSound
// holds the crackle and the listener (its axes: x right, y up, z ahead). The
// crackle was started between the two clock readings.
struct Burst
{
    double fSceneTime = 0.0;
    double fFrameClock = 0.0; // the clock of the burst's frame
    double fClock = 0.0;      // the clock right after the crackle started
    int nChannel = 0;
    std::string crackle;
    std::string place;
    double fAzimuth = 0.0; // the place seen from the camera, degrees, right positive
    Vector sound, listener, front, top;
};

struct Timeline
{
    std::string clockName;
    double fLoopSeconds = 0.0;
    std::vector<Frame> frames;
    std::vector<Burst> bursts;
};

// The file's lines; false with the reason when one cannot be read or the
// loop's position cannot be followed (a frame longer than half a round).
bool Parse(const std::string& text, Timeline* pTimeline, std::string* pError);

// Takes out stretches of at least so many frames of exact silence that lie
// within the sound; returns the frames taken out.
size_t RemoveDropouts(std::vector<float>& samples, size_t nMinFrames = 16);

// The timeline over the capture (dropouts already taken out).
class CAlignment
{
public:
    CAlignment(const Timeline& timeline, const std::vector<float>& samples);
    // False with the reason when the capture cannot be placed (no loop, no
    // sound, no round of the loop long enough to compare with).
    bool IsValid(std::string* pError) const;

    // The capture frame at a clock reading.
    long long ToCapture(double fClock) const;
    // The frame of the run whose sound the capture frame belongs to; -1
    // before the first.
    int FrameAt(long long nCaptureFrame) const;
    // Capture frames of one round of the loop.
    long long RoundFrames() const { return m_nRound; }
    // Where the loop plays at its final volume: from the first frame that
    // has it to the last frame of the run, in capture frames.
    long long FullFrom() const { return m_nFullFrom; }
    long long FullTo() const { return m_nFullTo; }
    // A round of the loop, as an offset in capture frames, in which the
    // span [first, first + frames) sounds the same as in this one but for
    // what the bursts add: at full level, and no crackle of the timeline
    // sounding there. 0 when there is none.
    long long CleanRound(long long nFirst, long long nFrames) const;
    // Whether a crackle of the timeline may sound in the span.
    bool CrackleSounds(long long nFirst, long long nFrames) const;

private:
    // Frame starts and the full level from the start.
    void Place(const std::vector<Frame>& frames);
    // The change of the loop's gain nearest to the capture frame; -1 when
    // none is found.
    long long FindChange(const std::vector<float>& samples, long long nNear) const;

    const Timeline& m_Timeline;
    std::vector<long long> m_FrameStarts;
    long long m_nStart = 0;
    long long m_nRound = 0;
    long long m_nFullFrom = 0;
    long long m_nFullTo = 0;
    long long m_nCaptureFrames = 0;
    std::string m_Error;
};
} // namespace RunTimeline
