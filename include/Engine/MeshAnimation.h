// Vertex-frame animation of a geometric object: key frames of positions and
// normals per mesh, each at a time, played over a range of the key times by
// a clock of its own, with timed events. Between two key frames the device
// meshes take the blend of both.
#pragma once

#include "Engine/Timer.h"

#include <functional>
#include <vector>

class GeomObject;
class SoftwareMesh;

// One key frame: its time in seconds and one counted software mesh per
// device mesh of the object.
struct MeshKeyFrame
{
    float m_fTime = 0.0f;
    std::vector<SoftwareMesh*> m_Meshes;
};

// Called with the event's value, the object and the play time in seconds.
typedef std::function<void(int nParam, GeomObject* pObject, float fTime)> MeshEventCallback;

struct MeshEvent
{
    float m_fTime;
    MeshEventCallback m_Callback;
    int m_nParam;
};

class MeshAnimation
{
public:
    // Stopped; the clock follows the global clock at speed 1.
    MeshAnimation();
    // The same play state, with a clock of its own at the other's time.
    MeshAnimation(const MeshAnimation& other);
    MeshAnimation& operator=(const MeshAnimation& other);

    // Times in seconds. Ignored with fewer than two key times or a range
    // that is empty or reversed. loops -1 plays for ever; with resetAtEnd
    // the time falls back to the start when the loops are used up.
    void Play(float start, float end, float time, float speed, int loops, bool bResetAtEnd);
    void Stop() { m_bPlaying = false; }
    bool IsPlaying() const { return m_bPlaying; }
    float GetStart() const { return m_fStart; }
    float GetDuration() const { return m_fDuration; }
    void SetSpeed(float speed) { m_Clock.SetSpeed(speed); }

    // Ascending, one per key frame.
    void AddKeyTime(float time) { m_KeyTimes.push_back(time); }
    size_t GetKeyCount() const { return m_KeyTimes.size(); }
    float GetKeyTime(unsigned index) const { return m_KeyTimes[index]; }

    // The key pair the play time falls in (frame and the fraction towards
    // the next key) and the play time itself (start included). Nothing but
    // frame 0 while stopped; a finished play stops here.
    void Evaluate(int* pFrame, float* pFraction, float* pTime);

private:
    void FindKeys(float playTime, int* pFrame, float* pFraction) const;

    float m_fDuration = 0.0f;
    float m_fStart = 0.0f;
    int m_nLoops = -1;
    bool m_bPlaying = false;
    bool m_bResetAtEnd = false;
    // Mutable: reading a local clock brings it up to date.
    mutable CLocalTimer m_Clock;
    std::vector<float> m_KeyTimes;
};
