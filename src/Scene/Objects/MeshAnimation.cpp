/*
 * Plays key-framed mesh animation: a clock time becomes a place between two keys, and the object's
 * meshes are blended between those keys. Play stores the window and sets the clock, Evaluate turns
 * the clock into a play time and ends a finished run, and FindKeys turns that time into a frame
 * and a fraction. UpdateMeshAnimation takes these, fires the events passed since its last call and
 * then blends. The frame is found in the animation's key times but used on the object's key
 * frames, so both lists must keep the same order.
 */
#include "Engine/MeshAnimation.h"

#include "Engine/GeomObject.h"
#include "Engine/Mesh.h"

#include <algorithm>
#include <cmath>

namespace
{
// Key times are whole milliseconds stored as seconds: rounding gives the
// milliseconds back, where truncation could fall one short.
int ToMilliseconds(float seconds)
{
    return static_cast<int>(std::lround(static_cast<double>(seconds) * 1000.0));
}
} // namespace

MeshAnimation::MeshAnimation() : m_Clock(1.0f, 0.0, GetGlobalTimer()) {}

MeshAnimation::MeshAnimation(const MeshAnimation& other) : m_Clock(1.0f, 0.0, GetGlobalTimer())
{
    *this = other;
}

MeshAnimation& MeshAnimation::operator=(const MeshAnimation& other)
{
    if (this == &other)
        return *this;
    m_fDuration = other.m_fDuration;
    m_fStart = other.m_fStart;
    m_nLoops = other.m_nLoops;
    m_bPlaying = other.m_bPlaying;
    m_bResetAtEnd = other.m_bResetAtEnd;
    m_Clock.CopyStateFrom(other.m_Clock);
    m_KeyTimes = other.m_KeyTimes;
    return *this;
}

// Times are in seconds, and time counts from start: start 2, end 5 and time 1 first show the pose
// at 3. With loops at -1 the window repeats for ever.
void MeshAnimation::Play(float start, float end, float time, float speed, int loops, bool bResetAtEnd)
{
    // Written so that a NaN is refused too. The duration, which Evaluate divides by, stays above
    // zero, and a refused call leaves a running playback as it was.
    if (m_KeyTimes.size() < 2 || !(end > start))
        return;
    m_nLoops = loops;
    m_fStart = start;
    m_fDuration = end - start;
    m_Clock.SetSpeed(speed);
    m_bResetAtEnd = bResetAtEnd;
    m_bPlaying = true;
    m_Clock.SetTime(time);
}

// pFrame is required, the other two may be null. When nothing plays only the frame is set, so
// callers must give the others a value first.
void MeshAnimation::Evaluate(int* pFrame, float* pFraction, float* pTime)
{
    *pFrame = 0;
    if (!m_bPlaying)
        return;
    const double t = m_Clock.GetTime();
    float local = static_cast<float>(std::fmod(t, static_cast<double>(m_fDuration)));
    // With two loops of 3 seconds, the floor gives 1 at 5.9 and play goes on; at 6 it gives 2 and
    // play ends.
    if (m_nLoops != -1 && std::floor(t / m_fDuration) >= m_nLoops)
    {
        m_bPlaying = false;
        // The remainder has wrapped by now (0.1 at 6.1 seconds), so the last pose is set outright.
        // This call still reports it.
        local = m_bResetAtEnd ? 0.0f : m_fDuration;
    }
    const float playTime = local + m_fStart;
    if (pTime)
        *pTime = playTime;
    float fraction = 0.0f;
    FindKeys(playTime, pFrame, &fraction);
    if (pFraction)
        *pFraction = fraction;
}

void MeshAnimation::FindKeys(float playTime, int* pFrame, float* pFraction) const
{
    *pFrame = 0;
    *pFraction = 0.0f;
    const std::vector<float>& k = m_KeyTimes;
    const int last = static_cast<int>(k.size()) - 1;
    // A single key, or keys all at one time, span nothing to search in.
    const float span = last > 0 ? k[last] - k[0] : 0.0f;
    if (!(span > 0.0f))
        return;
    // Guesses as if the keys were evenly spaced; the loops below walk on to the real interval.
    // Keys 0, 1 and 4 at time 3 give 3 * 2 / 4 = 1.5, so guess 1, which holds the time at fraction
    // 2/3.
    const double estimate = static_cast<double>(playTime - k[0]) * last / span;
    // Tested before the cast, because a NaN or a double too large for an int has no defined
    // conversion.
    if (!(estimate > -1.0) || !(estimate < static_cast<double>(last) + 1.0))
        return;
    const int guess = static_cast<int>(estimate);
    // At the last key the answer is the interval before it at full fraction, so that frame + 1 is
    // still a key.
    if (guess == last)
    {
        *pFrame = last - 1;
        *pFraction = 1.0f;
        return;
    }
    auto found = [&](int i) {
        *pFrame = i;
        const float gap = k[i + 1] - k[i];
        *pFraction = gap > 0.0f ? (playTime - k[i]) / gap : 0.0f;
    };
    if (playTime >= k[guess])
    {
        for (int i = guess; i < last; ++i)
            if (k[i] <= playTime && playTime <= k[i + 1])
                return found(i);
    }
    else
    {
        for (int i = guess - 1; i >= 0; --i)
            if (k[i] <= playTime && playTime <= k[i + 1])
                return found(i);
    }
}

void GeomObject::PlayMeshAnimation(unsigned startMs, unsigned endMs, unsigned timeMs, float speed, int loops,
                                   bool bResetAtEnd)
{
    // Play refuses the same cases; testing here first keeps a refused call from making the object
    // dynamic.
    if (m_MeshAnimation.GetKeyCount() < 2 || startMs >= endMs)
        return;
    m_MeshAnimation.Play(startMs * 0.001f, endMs * 0.001f, timeMs * 0.001f, speed, loops, bResetAtEnd);
    if (IsStatic())
        MakeDynamic();
    // Blending rewrites every vertex every frame.
    for (Mesh* pMesh : m_Meshes)
        pMesh->SetVertexBufferUsage(pMesh->GetVertexBufferUsage() | D3DUSAGE_DYNAMIC);
}

// Neighbouring frames are blended in the order they were added, so add them by ascending time. The
// frame holds bare pointers and takes a reference on each, so none may be null.
void GeomObject::AddKeyFrame(unsigned timeMs, const std::vector<SoftwareMesh*>& meshes)
{
    MeshKeyFrame key;
    key.m_fTime = timeMs * 0.001f;
    key.m_Meshes = meshes;
    for (SoftwareMesh* pMesh : key.m_Meshes)
        pMesh->AddRef();
    m_KeyFrames.push_back(key);
}

void GeomObject::AddMeshEvent(float time, const MeshEventCallback& callback, int nParam)
{
    m_MeshEvents.push_back(MeshEvent{time, callback, nParam});
}

void GeomObject::UpdateMeshAnimation()
{
    if (IsStatic() || !m_MeshAnimation.IsPlaying())
        return;
    int frame = 0;
    float fraction = 0.0f, now = 0.0f;
    m_MeshAnimation.Evaluate(&frame, &fraction, &now);

    const float start = m_MeshAnimation.GetStart();
    const float end = start + m_MeshAnimation.GetDuration();
    const float previous = m_fLastAnimationTime;
    // Callbacks may add events: they join from the next update on.
    const std::vector<MeshEvent> events = m_MeshEvents;
    for (const MeshEvent& e : events)
    {
        if (e.m_fTime < start || e.m_fTime > end)
            continue;
        // After a wrap from 2.8 to 0.2, events at 2.9 and 0.1 fire and one at 1.5 does not. The
        // equality below catches an event at the very start, where previous and now can be the
        // same.
        const bool bForward = now > previous && previous < e.m_fTime && e.m_fTime <= now;
        const bool bWrapped = previous > now && (e.m_fTime > previous || e.m_fTime <= now);
        // An event without a callback has nothing to call.
        if ((bForward || bWrapped || e.m_fTime == now) && e.m_Callback)
            e.m_Callback(e.m_nParam, this, now);
    }
    m_fLastAnimationTime = now;

    const size_t next = static_cast<size_t>(frame) + 1;
    if (next >= m_KeyFrames.size())
        return;
    const std::vector<SoftwareMesh*>& a = m_KeyFrames[next - 1].m_Meshes;
    const std::vector<SoftwareMesh*>& b = m_KeyFrames[next].m_Meshes;
    const size_t count = std::min({a.size(), b.size(), m_Meshes.size()});
    for (size_t i = 0; i < count; ++i)
        m_Meshes[i]->InterpolateFrames(fraction, *a[i], *b[i]);
}

float GeomObject::GetMeshAnimationProgress()
{
    if (!m_MeshAnimation.IsPlaying())
        return 0.0f;
    int frame = 0;
    float playTime = 0.0f;
    m_MeshAnimation.Evaluate(&frame, nullptr, &playTime);
    return std::min(1.0f, std::max(0.0f, playTime / m_MeshAnimation.GetDuration()));
}

// Gives the time of the key that opens the current interval, not the play time; with nothing
// playing that is the first key.
int GeomObject::GetCurrentKeyTime()
{
    if (m_MeshAnimation.GetKeyCount() == 0)
        return 0;
    int frame = 0;
    m_MeshAnimation.Evaluate(&frame, nullptr, nullptr);
    return ToMilliseconds(m_MeshAnimation.GetKeyTime(static_cast<unsigned>(frame)));
}

int GeomObject::GetFirstKeyTime() const
{
    return m_KeyFrames.empty() ? 0 : ToMilliseconds(m_KeyFrames.front().m_fTime);
}

int GeomObject::GetLastKeyTime() const
{
    return m_KeyFrames.empty() ? 0 : ToMilliseconds(m_KeyFrames.back().m_fTime);
}
