// Keyframe animation of scene nodes: the frame table built from a pack
// record, playing a span of it on the node's own clock, and sampling it into
// the local matrix once per update.
#include "Engine/SceneObject.h"

#include "Engine/Log.h"
#include "Engine/ScenePack.h"
#include "Engine/StringUtils.h"
#include "Engine/VectorMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using VectorMath::Identity;

namespace
{
const size_t kMaxLoggedName = 200;
// A clock reading closer than this to the last one samples nothing.
const float kClockEpsilon = 0.00001f;
// Blend times below this play without a blend.
const float kMinBlendTime = 0.005f;

// Half away from zero, as the pack tools round.
int64_t RoundFrames(double value)
{
    return static_cast<int64_t>(std::llround(value));
}
} // namespace

// Fills the key matrices, the key times in seconds and the frame table, which names for each frame
// the key at or before it. Key times of 0, 100 and 300 ms make a frame 100 ms long, with steps of
// 1 and 2 frames, so the table is 0, 1, 1, 2. m_AnimTimeEnd must be set beforehand, as the frame
// duration may be derived from it. Without keys it returns before changing any of these.
void Object::BuildKeyframes(const ScenePack::ObjectProperties& record)
{
    const int nKeys = record.matrixframe_size();
    const std::string shownName = EscapeForLog(m_Name, kMaxLoggedName);
    if (nKeys == 0)
    {
        LogPrintf(&g_Log, "Warning: object %s has no transform key; it keeps the identity\n", shownName.c_str());
        return;
    }

    // A key matrix that is not whole becomes the identity rather than a
    // matrix half made of whatever was there.
    KeyframeList keys(nKeys);
    for (int i = 0; i < nKeys; ++i)
    {
        const ScenePack::Matrix& matrix = record.matrixframe(i).matrix();
        if (matrix.values_size() == 16)
            CopyScenePackMatrix(&keys[i], matrix);
        else
        {
            LogPrintf(&g_Log, "Warning: key %d of object %s holds %d matrix values, 16 expected; identity used\n",
                      i, shownName.c_str(), matrix.values_size());
            keys[i] = Identity();
        }
    }
    // The first pose and a one-entry table are set before the times are checked, so a rejected
    // record still leaves a usable node.
    m_LocalMatrix = keys[0];
    m_FrameTable.assign(1, 0);

    // Frames are counted in differences of key times, so the times must grow;
    // a record where they do not keeps its first pose only.
    std::vector<int64_t> deltas(nKeys, 0);
    int64_t shortest = INT64_MAX;
    bool bUsable = true;
    for (int i = 1; i < nKeys && bUsable; ++i)
    {
        deltas[i] = static_cast<int64_t>(record.matrixframe(i).time()) - record.matrixframe(i - 1).time();
        shortest = std::min(shortest, deltas[i]);
        if (deltas[i] <= 0)
        {
            LogPrintf(&g_Log, "Warning: key times of object %s do not increase at key %d; animation left out\n",
                      shownName.c_str(), i);
            bUsable = false;
        }
    }
    // Key spacings within a millisecond of 33 ms are 30 frames per second.
    const float frameLength = bUsable && std::llabs(shortest - 33) <= 1 ? ThirtyFpsFrameMs
                                                                        : static_cast<float>(shortest);
    // The count starts at 1 for the frame of key 0. The sum stops as soon as it passes the limit,
    // so a long record is turned down before any table is allocated.
    int64_t nFrames = 1;
    for (int i = 1; i < nKeys && bUsable && nFrames <= MaxAnimationFrames; ++i)
        nFrames += RoundFrames(static_cast<float>(deltas[i]) / frameLength);
    if (bUsable && nFrames > MaxAnimationFrames)
    {
        LogPrintf(&g_Log, "Warning: animation of object %s needs more than %d frames; left out\n",
                  shownName.c_str(), MaxAnimationFrames);
        bUsable = false;
    }
    if (!bUsable || nKeys < 2)
    {
        // A single key, or a record left out above, is kept as one pose at time 0.
        m_pKeyframes = std::make_shared<KeyframeList>(1, keys[0]);
        m_pKeyTimes = std::make_shared<KeyTimeList>(1, 0.0f);
        return;
    }

    m_FrameTable.assign(static_cast<size_t>(nFrames), 0);
    if (shortest == 33)
        m_fFrameDuration = ThirtyFpsFrameMs;
    else
        m_fFrameDuration = static_cast<float>(m_AnimTimeEnd) / static_cast<float>(nFrames - 1);

    // Key i sits at frame f_i, the sum of the rounded spacings so far, and its
    // time is f_i frame durations; the frames before it name the key before.
    KeyTimeList times(nKeys, 0.0f);
    size_t slot = 1;
    float x = m_fFrameDuration;
    for (int i = 1; i < nKeys; ++i)
    {
        // This must round exactly as the count above did, or the slots written would not match the
        // size of the table.
        const int64_t steps = RoundFrames(static_cast<float>(deltas[i]) / frameLength);
        for (int64_t s = 1; s < steps; ++s)
        {
            m_FrameTable[slot++] = i - 1;
            x += m_fFrameDuration;
        }
        m_FrameTable[slot++] = i;
        // The running time is in milliseconds and is rounded to a whole one before it is stored in
        // seconds. The stored time follows the frame grid and may differ slightly from the record.
        times[i] = std::round(x) * 0.001f;
        x += m_fFrameDuration;
    }
    m_pKeyframes = std::make_shared<KeyframeList>(std::move(keys));
    m_pKeyTimes = std::make_shared<KeyTimeList>(std::move(times));
}

int Object::GetKeyCount() const
{
    return static_cast<int>(m_pKeyframes->size());
}

// Starts the span on this node and, if asked, on its children. Equal start and end leave this
// node's playback as it was but still pass the call on. A child that does not follow its parent is
// skipped together with everything below it.
void Object::PlayAnimation(float fOffsetMs, unsigned startMs, unsigned endMs, float fSpeed, int nLoops,
                           bool bRecursive, bool bRewindAtEnd)
{
    if (HasKeyframes() && startMs != endMs)
    {
        m_nLoops = nLoops;
        m_fStart = startMs * 0.001f;
        // A span whose end lies before its start wraps past the last key.
        m_fDuration = endMs > startMs ? (endMs - startMs) * 0.001f
                                      : m_pKeyTimes->back() - (startMs - endMs) * 0.001f;
        m_AnimationClock.SetSpeed(fSpeed);
        m_bPlaying = true;
        // The clock counts seconds from the start of the span, so the offset is relative to
        // startMs and not to the first key.
        m_AnimationClock.SetTime(fOffsetMs * 0.001f);
        m_bRewindAtEnd = bRewindAtEnd;
        // Event times are compared with this value, so the first sample looks for events from the
        // start of the span onwards.
        m_fLastSampledTime = m_fStart;
        m_bBlending = false;
        m_fBlendTime = 0.0f;
    }
    if (bRecursive)
        for (Object* pChild : m_Children)
            if (pChild->m_bFollowParentAnimation)
                pChild->PlayAnimation(fOffsetMs, startMs, endMs, fSpeed, nLoops, true, bRewindAtEnd);
    if (m_bStatic)
        MakeDynamic();
}

void Object::PlayAnimationBlended(float fOffsetMs, unsigned startMs, unsigned endMs, float fSpeed, float fBlendTime,
                                  int nLoops, bool bRecursive, bool bRewindAtEnd)
{
    if (fBlendTime < kMinBlendTime)
    {
        PlayAnimation(fOffsetMs, startMs, endMs, fSpeed, nLoops, bRecursive, bRewindAtEnd);
        return;
    }
    // The pose is saved before the new span starts. The blend fields are set after PlayAnimation
    // because that call clears them, and the call is not recursive because each child has to blend
    // from its own pose.
    const D3DXMATRIX pose = m_LocalMatrix;
    PlayAnimation(fOffsetMs, startMs, endMs, fSpeed, nLoops, false, bRewindAtEnd);
    if (HasKeyframes() && startMs != endMs)
    {
        m_PreviousPose = pose;
        m_bBlending = true;
        m_fBlendTime = fBlendTime;
    }
    if (bRecursive)
        for (Object* pChild : m_Children)
            if (pChild->m_bFollowParentAnimation)
                pChild->PlayAnimationBlended(fOffsetMs, startMs, endMs, fSpeed, fBlendTime, nLoops, true,
                                             bRewindAtEnd);
}

// Without a reset the node holds the pose it had. Unlike playing, stopping reaches children that
// do not follow their parent, and a node without keys still passes it on.
void Object::StopAnimation(bool bRecursive, bool bReset)
{
    if (HasKeyframes())
    {
        if (bReset)
        {
            m_LocalMatrix = m_pKeyframes->front();
            if (m_bStatic)
                MakeDynamic();
        }
        m_bPlaying = false;
    }
    if (bRecursive)
        for (Object* pChild : m_Children)
            pChild->StopAnimation(true, bReset);
}

// Reaches the children whether or not they follow their parent. The next PlayAnimation replaces
// the speed set here.
void Object::SetAnimationSpeed(float fSpeed, bool bRecursive)
{
    m_AnimationClock.SetSpeed(fSpeed);
    if (bRecursive)
        for (Object* pChild : m_Children)
            pChild->SetAnimationSpeed(fSpeed, true);
}

void Object::SetFollowParentAnimation(bool bFollow, bool bRecursive)
{
    m_bFollowParentAnimation = bFollow;
    if (bRecursive)
        for (Object* pChild : m_Children)
            pChild->SetFollowParentAnimation(bFollow, true);
}

// The key number is used directly as an index, so it must lie between 0 and GetKeyCount() - 1.
void Object::SetKeyframePose(int nKey)
{
    m_LocalMatrix = (*m_pKeyframes)[nKey];
}

// Turns the clock reading into a time within the span, fires the events passed since the last
// sample, then writes the pose into m_LocalMatrix. Events therefore run while the matrix still
// holds the earlier pose.
void Object::SampleAnimation()
{
    if (!m_bPlaying)
        return;
    // Keys cleared while playing leave nothing to sample.
    if (!HasKeyframes())
    {
        m_bPlaying = false;
        return;
    }
    float t = static_cast<float>(m_AnimationClock.GetTime());
    if (std::fabs(t - m_fLastClockTime) <= kClockEpsilon)
        return;
    m_fLastClockTime = t;

    if (m_bBlending && t > m_fBlendTime)
    {
        // The blend is over: the span starts from its beginning now.
        m_AnimationClock.SetTime(t - m_fBlendTime);
        m_bBlending = false;
        m_fBlendTime = 0.0f;
        m_PreviousPose = Identity();
        t = m_fLastClockTime = static_cast<float>(m_AnimationClock.GetTime());
    }

    // While blending this stays 0, which holds the span at its start.
    float a = 0.0f;
    if (!m_bBlending && m_fDuration > 0.0f)
    {
        a = std::fmod(t, m_fDuration);
        // fmod keeps the sign of t, so a clock running backwards needs this: -0.2 in a span of 1
        // becomes 0.8.
        if (a < 0.0f)
            a += m_fDuration;
        // A loop count of -1 plays on without end. With 2 loops of 1 second, a reading of 2.1 ends
        // the playback; the rest of the method still runs once to set the final pose.
        if (m_nLoops != -1 && std::floor(t / m_fDuration) >= m_nLoops)
        {
            m_bPlaying = false;
            a = m_bRewindAtEnd ? 0.0f : m_fDuration;
        }
    }
    const float time = a + m_fStart;

    const float last = m_fLastSampledTime;
    // The callbacks must not add events to this node, since growing the vector would invalidate
    // this loop.
    for (const ObjectAnimationEvent& event : m_AnimationEvents)
    {
        const float e = event.m_fTime;
        if (e < m_fStart || e > m_fStart + m_fDuration)
            continue;
        const bool bForward = time > last && last < e && e <= time;
        // A time below the last one means the span has started over. Going from 0.9 to 0.1, events
        // at 0.95 and 0.05 fire, while one at 0.5 does not.
        const bool bWrapped = time < last && (e > last || e <= time);
        if (bForward || bWrapped || e == time)
            event.m_Callback(event.m_nValue, this, time);
    }
    m_fLastSampledTime = time;

    const int nLastKey = GetKeyCount() - 1;
    // The duration test is written as a negation so that a NaN is caught here too, before the
    // division below.
    if (time >= m_AnimTimeEnd * 0.001f || m_FrameTable.empty() || !(m_fFrameDuration > 0.0f))
    {
        SetKeyframePose(nLastKey);
        return;
    }
    // The record's span may reach past the keys (its frames are counted at
    // a fixed 30 per second): the table's last entry stands for the rest.
    const double frame = std::floor(time * 1000.0 / m_fFrameDuration);
    const size_t nLastFrame = m_FrameTable.size() - 1;
    // The limit is applied while the value is still a double, because converting one too large for
    // size_t is undefined.
    const size_t f = frame >= 0.0 ? static_cast<size_t>(std::min(frame, static_cast<double>(nLastFrame))) : 0;
    // AddKeyframe and ClearKeyframes change the keys without rebuilding the table, so an entry may
    // name a key that is no longer there.
    const int k = std::min(std::max(m_FrameTable[f], 0), nLastKey);
    if (k == nLastKey)
        SetKeyframePose(nLastKey);
    else if (!m_bBlending)
    {
        const KeyTimeList& times = *m_pKeyTimes;
        const float span = times[k + 1] - times[k];
        // With keys at 0.1 and 0.3 a time of 0.15 gives 0.25. Two keys at the same time give 1,
        // the later key, instead of a division by zero.
        const float w = span > 0.0f ? (time - times[k]) / span : 1.0f;
        LerpMatrix((*m_pKeyframes)[k], (*m_pKeyframes)[k + 1], w, &m_LocalMatrix);
    }
    else
    {
        // The blend time is not zero here: PlayAnimationBlended starts a blend only from
        // kMinBlendTime upwards. The clamp also covers a clock that reads below zero.
        const float b = std::min(std::max(t / m_fBlendTime, 0.0f), 1.0f);
        LerpMatrix(m_PreviousPose, (*m_pKeyframes)[k + 1], b, &m_LocalMatrix);
    }
    // These run at each sample whose frame belongs to the key, not once on reaching it, so a key
    // spanning several samples calls them several times.
    for (const auto& callback : m_KeyCallbacks)
        if (callback.first == k)
            callback.second();
}

// The result is in milliseconds on the scale of the key times, with the start of the span
// included; a stopped node gives 0.
float Object::GetAnimationTime()
{
    if (!m_bPlaying || m_fDuration <= 0.0f)
        return 0.0f;
    return (std::fmod(static_cast<float>(m_AnimationClock.GetTime()), m_fDuration) + m_fStart) * 1000.0f;
}

// A stopped node reports 0 even if it played to its end: its time counts as 0, and the clamp
// removes the negative part left by the start of the span.
float Object::GetAnimationProgress()
{
    if (m_fDuration <= 0.0f)
        return 0.0f;
    const float t =
        m_bPlaying ? std::fmod(static_cast<float>(m_AnimationClock.GetTime()), m_fDuration) + m_fStart : 0.0f;
    return std::min(std::max((t - m_fStart) / m_fDuration, 0.0f), 1.0f);
}

// Looks through the whole subtree, so a node that stands still counts as playing while a
// descendant moves.
bool Object::IsAnimationPlaying() const
{
    if (m_bPlaying)
        return true;
    for (const Object* pChild : m_Children)
        if (pChild->IsAnimationPlaying())
            return true;
    return false;
}

// The result points to one static object shared by all nodes, and the next call on any node
// overwrites it. Copy it if it has to last.
const ObjectKeyframe* Object::GetFirstKeyframe() const
{
    static ObjectKeyframe s_First;
    if (m_pKeyframes->empty())
    {
        s_First.m_fTime = 0.0f;
        s_First.m_Matrix = Identity();
    }
    else
    {
        s_First.m_fTime = m_pKeyTimes->empty() ? 0.0f : m_pKeyTimes->front();
        s_First.m_Matrix = m_pKeyframes->front();
    }
    return &s_First;
}

// Must come before any change made in place, or nodes sharing the lists would change too. Both are
// copied even if only one is shared, which keeps the pair together.
void Object::UnshareKeyframes()
{
    if (m_pKeyframes.use_count() > 1 || m_pKeyTimes.use_count() > 1)
        MakeAnimationUnique();
}

// Add keys in order of time, since sampling subtracts the times of neighbouring keys. The frame
// table is left as it is.
void Object::AddKeyframe(unsigned timeMs, const D3DXMATRIX& matrix)
{
    UnshareKeyframes();
    m_pKeyframes->push_back(matrix);
    m_pKeyTimes->push_back(timeMs * 0.001f);
}

// The playing flag is left alone; the next SampleAnimation finds no keys and clears it.
void Object::ClearKeyframes()
{
    // New empty lists: copies that shared the old ones keep them.
    m_pKeyframes = std::make_shared<KeyframeList>();
    m_pKeyTimes = std::make_shared<KeyTimeList>();
    m_bReversed = false;
}

void Object::SetReversed(bool bReversed)
{
    if (bReversed == m_bReversed)
        return;
    UnshareKeyframes();
    std::reverse(m_pKeyframes->begin(), m_pKeyframes->end());
    KeyTimeList& times = *m_pKeyTimes;
    if (!times.empty())
    {
        const float lastTime = times.back();
        std::reverse(times.begin(), times.end());
        // Times are mirrored about the last one so that they grow again: 0, 0.1, 0.3 become 0,
        // 0.2, 0.3, and the spacings stay with their keys.
        for (float& time : times)
            time = lastTime - time;
    }
    m_bReversed = bReversed;
}

// The time is in seconds on the scale of the key times, not from the start of the span played.
// Events outside the current span are passed over but stay registered for later ones.
void Object::AddAnimationEvent(float fTime, const ObjectAnimationCallback& callback, int nValue)
{
    m_AnimationEvents.push_back(ObjectAnimationEvent{fTime, callback, nValue});
}

// A key may have several callbacks, which run in the order they were added.
void Object::AddKeyCallback(int nKey, const std::function<void()>& callback)
{
    m_KeyCallbacks.emplace_back(nKey, callback);
}

// Copies the lists whether or not they are shared; UnshareKeyframes makes that check first.
void Object::MakeAnimationUnique()
{
    m_pKeyframes = std::make_shared<KeyframeList>(*m_pKeyframes);
    m_pKeyTimes = std::make_shared<KeyTimeList>(*m_pKeyTimes);
}
