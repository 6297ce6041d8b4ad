// The scene node: a named transform in a tree. Its local matrix is relative to
// its parent; its world matrix (local x parent's world, row vectors) is
// recomputed by the parent's hierarchy pass every frame. A node may play
// keyframe animation from its pack record, carry modifiers that change it
// every frame, turn towards the scene camera as a billboard, and draw its
// axes and name for debugging. Geometric objects, lights and cameras derive
// from it.
//
// Nodes do not own each other: the scene that built them deletes them.
#pragma once

#include "Engine/Timer.h"

#include <d3dx9.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class CLog;
class Object;

namespace ScenePack
{
class ObjectProperties;
}

// The kinds of node, as Object::GetType reports them. In lookups by kind,
// Object also stands for any kind.
namespace ObjectType
{
enum Value
{
    GeomObject = 0,
    Light = 1,
    Camera = 2,
    Object = 3,
};
}

// Changes a node every frame during the hierarchy pass (before its children
// are updated). Whoever attaches a modifier owns it; the node never deletes
// one, so it has no public destructor.
class ObjectModifier
{
public:
    virtual void Apply(Object* pObject) = 0;
    virtual std::string GetTypeName() { return "Undefined"; }

protected:
    ObjectModifier() = default;
    ObjectModifier(const ObjectModifier&) = default;
    ObjectModifier& operator=(const ObjectModifier&) = default;
    ~ObjectModifier() = default;
};

// A callback fired when the animation time passes its moment (seconds, on
// the animation's own time line): value, node, animation time in seconds.
typedef std::function<void(int nValue, Object* pObject, float fTime)> ObjectAnimationCallback;

struct ObjectAnimationEvent
{
    float m_fTime;
    ObjectAnimationCallback m_Callback;
    int m_nValue;
};

// The first key of a node: its time in seconds and its matrix.
struct ObjectKeyframe
{
    float m_fTime;
    D3DXMATRIX m_Matrix;
};

typedef std::vector<D3DXMATRIX> KeyframeList;
typedef std::vector<float> KeyTimeList;

class alignas(16) Object
{
public:
    // Sample times are read in frames of this length while the pack's key
    // spacing is within a millisecond of 33 ms (30 frames per second).
    static constexpr float ThirtyFpsFrameMs = 33.333332f;
    // Longest frame table a pack record may ask for (16 MiB of entries): more
    // is hours of animation sampled by the millisecond, or a broken record.
    static constexpr int MaxAnimationFrames = 1 << 22;

    explicit Object(const std::string& name = std::string());
    // A copy of every member under a new name, with no children and no
    // modifiers, attached to the source's parent (a copy of a root stays a
    // root). Keyframes stay shared with the source until either changes them.
    Object(const Object& source, const std::string& newName);
    // Name, parent name, billboard kind by name, animation span, keyframes
    // and metadata from a pack record. A record without keys leaves the
    // identity; keys whose times do not increase, a key matrix that is not
    // whole, or metadata that is not JSON are logged and left out.
    explicit Object(const ScenePack::ObjectProperties& record);
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    virtual int GetType() { return ObjectType::Object; }
    virtual bool IsRenderable() { return false; }
    virtual bool IsTransparent() { return false; }
    virtual void Hook3(void*) {}
    virtual void Hook4(void*) {}
    virtual void Hook5(void*) {}
    // Samples the animation and recomputes the world matrix from the parent's;
    // a static node keeps what it has.
    virtual void Update(const D3DXMATRIX* pParentWorld);
    virtual void UpdateMeshAnimation() {}
    virtual bool IsVisible() { return true; }
    // The translation rows of the world and the local matrix.
    virtual const D3DXVECTOR3* GetPosition();
    virtual const D3DXVECTOR3* GetLocalPosition();
    // Clears the static flag here and below.
    virtual void MakeDynamic();
    virtual bool SetShowDebugInfo(bool bShow);
    virtual bool GetShowDebugInfo() { return m_bShowDebugInfo; }

    // Modifiers of this node, then for each child: its mesh animation, its
    // update from this node's world matrix, its own hierarchy pass. This
    // node's own world matrix is left as it is.
    void UpdateHierarchy();

    // Tree. AddChild takes the child from its old parent first.
    void AddChild(Object* pChild);
    // Leaves the child's parent pointer; returns whether children remain.
    bool RemoveChild(Object* pChild);
    const std::vector<Object*>& GetChildren() const { return m_Children; }
    bool HasChildren() const { return m_bHasChildren; }
    Object* GetParent() const { return m_pParent; }
    // Children in order first, then each child's subtree in the same way.
    void ForEachDescendant(const std::function<void(Object*)>& fn);
    void DumpHierarchy(const std::string& indent);

    // Modifiers. Those added later join after the next modifier pass.
    void AddModifier(ObjectModifier* pModifier);
    void AddModifierLater(ObjectModifier* pModifier);
    void RemoveModifier(ObjectModifier* pModifier);
    int GetModifierCount() const { return static_cast<int>(m_Modifiers.size()); }
    ObjectModifier* GetModifier(int nIndex) const;
    // The first modifier of the type name when skip is 0; -n skips n matches.
    ObjectModifier* FindModifier(const std::string& typeName, int nSkip);

    // Names and flags.
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetParentName() const { return m_ParentName; }
    void SetStatic(bool bStatic) { m_bStatic = bStatic; }
    bool IsStatic() const { return m_bStatic; }
    void SetBillboard() { m_bBillboard = true; }
    void ClearAxisBillboard() { m_bAxisBillboard = false; }
    bool IsBillboard() const { return m_bBillboard; }
    bool IsAxisBillboard() const { return m_bAxisBillboard; }
    bool IsUpAlignedBillboard() const { return m_bUpAlignedBillboard; }
    float GetFrameInterval() const { return m_fFrameInterval; }
    const nlohmann::json& GetMetadata() const { return m_Metadata; }

    // Matrices. Modifiers write the world matrix in place; a change of the
    // local matrix shows in the world matrix at the next pass.
    D3DXMATRIX& GetLocalMatrix() { return m_LocalMatrix; }
    const D3DXMATRIX& GetLocalMatrix() const { return m_LocalMatrix; }
    D3DXMATRIX& GetWorldMatrix() { return m_WorldMatrix; }
    const D3DXMATRIX& GetWorldMatrix() const { return m_WorldMatrix; }
    // A static node is made dynamic, so that the hierarchy pass places it (and
    // its subtree) by the new matrix from now on.
    void SetLocalMatrix(const D3DXMATRIX& matrix)
    {
        m_LocalMatrix = matrix;
        if (m_bStatic)
            MakeDynamic();
    }
    void SetWorldMatrix(const D3DXMATRIX& matrix) { m_WorldMatrix = matrix; }
    // Writes the local translation and clears this node's static flag only.
    void SetLocalPosition(const D3DXVECTOR3& position);

    // Distances from the world or the local position, by the table root.
    float GetDistanceTo(float x, float y, float z);
    float GetLocalDistanceTo(float x, float y, float z);

    // Keyframe animation (ObjectAnimation.cpp). Times of the span are
    // milliseconds on the pack's time line; loops -1 plays for ever.
    void PlayAnimation(float fOffsetMs, unsigned startMs, unsigned endMs, float fSpeed, int nLoops, bool bRecursive,
                       bool bRewindAtEnd);
    // Blends from the current local matrix into the span over the blend time
    // (seconds) before the span itself starts.
    void PlayAnimationBlended(float fOffsetMs, unsigned startMs, unsigned endMs, float fSpeed, float fBlendTime,
                              int nLoops, bool bRecursive, bool bRewindAtEnd);
    void StopAnimation(bool bRecursive, bool bReset);
    void SetAnimationSpeed(float fSpeed, bool bRecursive);
    float GetAnimationSpeed() const { return static_cast<float>(m_AnimationClock.GetSpeed()); }
    void SetFollowParentAnimation(bool bFollow, bool bRecursive);
    bool GetFollowParentAnimation() const { return m_bFollowParentAnimation; }
    void SampleAnimation();
    // Milliseconds while playing, else 0.
    float GetAnimationTime();
    // 0..1 through the span.
    float GetAnimationProgress();
    // This node or any below it.
    bool IsAnimationPlaying() const;
    bool HasKeyframes() const { return GetKeyCount() >= 2; }
    int GetKeyCount() const;
    // One buffer for the whole program, overwritten by the next call.
    const ObjectKeyframe* GetFirstKeyframe() const;
    void AddKeyframe(unsigned timeMs, const D3DXMATRIX& matrix);
    void ClearKeyframes();
    void SetReversed(bool bReversed);
    bool IsReversed() const { return m_bReversed; }
    void AddAnimationEvent(float fTime, const ObjectAnimationCallback& callback, int nValue);
    void ClearAnimationEvents() { m_AnimationEvents.clear(); }
    // Called whenever a sample lands between key index and the next key.
    void AddKeyCallback(int nKey, const std::function<void()>& callback);
    // Private copies of keyframes and key times shared with copies.
    void MakeAnimationUnique();
    const KeyframeList* GetKeyframes() const { return m_pKeyframes.get(); }
    const KeyTimeList* GetKeyTimes() const { return m_pKeyTimes.get(); }
    const std::vector<int>& GetFrameTable() const { return m_FrameTable; }
    float GetFrameDuration() const { return m_fFrameDuration; }
    unsigned GetAnimationEnd() const { return m_AnimTimeEnd; }

protected:
    void DrawDebugInfo();

    D3DXMATRIX m_LocalMatrix;
    D3DXMATRIX m_WorldMatrix;

private:
    void BuildKeyframes(const ScenePack::ObjectProperties& record);
    void ParseMetadata(const std::string& text);
    // Gives this node its own lists before it changes them.
    void UnshareKeyframes();
    void ApplyBillboard();
    void DrawDebugLabel();
    void SetKeyframePose(int nKey);

    // Animation state.
    D3DXMATRIX m_PreviousPose;
    bool m_bPlaying = false;
    int m_nLoops = -1;
    float m_fDuration = 0.0f;
    float m_fStart = 0.0f;
    bool m_bRewindAtEnd = false;
    float m_fLastClockTime = 0.0f;
    // Mutable: reading a local clock brings it up to date.
    mutable CLocalTimer m_AnimationClock;
    bool m_bFollowParentAnimation = true;
    bool m_bBlending = false;
    float m_fBlendTime = 0.0f;

    std::vector<Object*> m_Children;
    bool m_bStatic = false;
    std::string m_Name;
    std::vector<ObjectModifier*> m_Modifiers;
    std::vector<ObjectModifier*> m_PendingModifiers;
    Object* m_pParent = nullptr;
    std::string m_ParentName;
    unsigned m_AnimTimeStart = 0;
    unsigned m_AnimTimeEnd = 0;
    std::shared_ptr<KeyframeList> m_pKeyframes;
    std::shared_ptr<KeyTimeList> m_pKeyTimes;
    float m_fFrameDuration = 0.0f;
    std::vector<int> m_FrameTable;
    std::vector<std::pair<int, std::function<void()>>> m_KeyCallbacks;
    bool m_bHasChildren = false;
    bool m_bBillboard = false;
    bool m_bAxisBillboard = false;
    bool m_bUpAlignedBillboard = false;
    float m_fFrameInterval = 0.0f;
    float m_fLastSampledTime = 0.0f;
    std::vector<ObjectAnimationEvent> m_AnimationEvents;
    bool m_bReversed = false;
    bool m_bShowDebugInfo = false;
    nlohmann::json m_Metadata;
};

// translation: identity with m's translation row; scale: the lengths of m's
// first three rows on the diagonal; rotation: those rows normalised.
void DecomposeMatrix(const D3DXMATRIX& m, D3DXMATRIX* pTranslation, D3DXMATRIX* pScale, D3DXMATRIX* pRotation);
// Four lines "%f %f %f %f", row by row.
void LogMatrix(CLog* pLog, const D3DXMATRIX& m);
// a x (1 - t) + b x t, element by element (no re-orthonormalisation).
void LerpMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* pOut);
