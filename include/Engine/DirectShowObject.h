// One music file played through a DirectShow filter graph (any format the
// system's filters can render). A worker waits for the end of the stream and
// then rewinds: a looping track runs on from the start, any other stops.
#pragma once

#include "Engine/SoundThread.h"
#include "Engine/MuteState.h"

#include <dshow.h>

#include <string>

class DirectShowObject : public CThreadImpl<DirectShowObject>
{
public:
    enum State
    {
        NoGraph = 0,
        Stopped = 1,
        Playing = 2,
        Paused = 3,
    };

    DirectShowObject();
    ~DirectShowObject() override;

    // The graph and its control interfaces; needs COM on this thread.
    bool CreateGraph();
    // Builds the graph for the file; a path longer than MAX_PATH is refused.
    bool Open(const std::string& path);
    // Runs the graph: a playing track is stopped first and starts from the
    // beginning, a paused one resumes where it was.
    bool Play(bool bLoop);
    bool Stop();
    bool Pause();
    bool Resume();
    void Rewind();
    float GetPosition();
    float GetDuration();
    bool SetVolume(int nPercent);
    int GetVolume();
    void ToggleMute();
    bool IsPlaying();
    int GetState();
    // Ends the worker and releases the graph; the object plays no more.
    void ReleaseGraph();

    // The worker thread.
    DWORD Run();

private:
    // After the end is reported: lets what the renderer holds be heard;
    // false when the worker must end.
    bool PlayOut();
    void RewindLocked();
    bool StopLocked();

    IGraphBuilder* m_pGraphBuilder = nullptr;
    IMediaControl* m_pMediaControl = nullptr;
    IMediaPosition* m_pMediaPosition = nullptr;
    IMediaEvent* m_pMediaEvent = nullptr;
    IBasicAudio* m_pBasicAudio = nullptr;
    CMuteState m_Mute;
    bool m_bLooping = false;
    int m_nState = NoGraph;
    // Serialises the worker's reaction to the end of the stream with the
    // main thread's Play and Stop.
    CRITICAL_SECTION m_Lock;
};
