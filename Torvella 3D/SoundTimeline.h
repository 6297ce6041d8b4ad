// What a testing run played and when, for the tests that measure the run's
// sound: each frame's scene time against the play position of the fire loop,
// and each crack burst with where DirectSound holds the crackle and the
// listener. The capture of a run is the sound mixer's output, and the loop's
// play position counts that same mixer's output; the wall clock does not (a
// starved mixer falls behind it), so the loop is the clock the capture can be
// read by. Written only in the testing mode, into the working folder beside
// the screenshots.
#pragma once

#include <d3dx9.h>

#include <cstdio>
#include <string>

class Object;
class SoundObject;

class CSoundTimeline
{
public:
    CSoundTimeline() = default;
    ~CSoundTimeline();
    CSoundTimeline(const CSoundTimeline&) = delete;
    CSoundTimeline& operator=(const CSoundTimeline&) = delete;

    // Starts the file anew; the clock's name and length head it. False when
    // it cannot be written; the run goes on without it.
    bool Open(const std::string& path, const SoundObject* pClock);
    bool IsOpen() const { return m_pFile != nullptr; }

    // "frame N SCENE_TIME POSITION VOLUME": the scene time to its last digit
    // (what the frame computed from it can be computed again), the clock's
    // play position in seconds and its volume as DirectSound holds it
    // (hundredths of a decibel); -1 and -10000 without a clock.
    void WriteFrame(double fSceneTime, SoundObject* pClock);
    // "burst SCENE_TIME POSITION CHANNEL CRACKLE PLACE AZIMUTH", then the
    // crackle's position and the listener's position, front and top as
    // DirectSound holds them (its axes). The clock is read after the crackle
    // was started; the azimuth is the place's direction in the camera's view
    // in degrees, positive to the right of the picture's centre.
    void WriteBurst(double fSceneTime, SoundObject* pClock, int nChannel, SoundObject& crackle, const Object& place,
                    const D3DXMATRIX& view);

private:
    FILE* m_pFile = nullptr;
    unsigned m_nFrames = 0;
};
