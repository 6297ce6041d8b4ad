/*
 * Implements the node of the scene tree: its local and world matrices, its children, modifiers,
 * metadata and debug drawing. UpdateHierarchy drives a frame from the top down; a node's world
 * matrix must be finished before its children multiply theirs with it. Billboards are turned
 * towards the scene camera as the last step of Update, so their children inherit the turn.
 * Matrices follow the row-vector convention of D3DX: rows 0 to 2 are the axes, row 3 is the
 * position, and the left factor of a product acts first.
 */
#include "Engine/SceneObject.h"

#include "Engine/Camera.h"
#include "Engine/DXUtil.h"
#include "Engine/DebugInfo.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/FastMath.h"
#include "Engine/GeometryTests.h"
#include "Engine/Log.h"
#include "Engine/ScenePack.h"
#include "Engine/StringUtils.h"
#include "Engine/VectorMath.h"

#include <algorithm>
#include <cmath>

using VectorMath::Cross;
using VectorMath::Identity;
using VectorMath::Normalized;

namespace
{
// Names from packs are only claims: escaped and cut in the log.
const size_t kMaxLoggedName = 200;
// The JSON reader copes with any depth, but copying and comparing values
// recurse: metadata nested deeper than this is refused before parsing.
const unsigned kMaxMetadataNesting = 100;

D3DXMATRIX RowsMatrix(const D3DXVECTOR3& r0, const D3DXVECTOR3& r1, const D3DXVECTOR3& r2)
{
    return D3DXMATRIX(r0.x, r0.y, r0.z, 0, r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, 0, 0, 0, 1);
}

D3DXVECTOR3 Row(const D3DXMATRIX& m, int r)
{
    return D3DXVECTOR3(m.m[r][0], m.m[r][1], m.m[r][2]);
}

// Bracket depth of a JSON text, strings skipped; stops counting past nStopAt.
unsigned JsonNestingDepth(const std::string& text, unsigned nStopAt)
{
    // Brackets inside strings do not count, so {"a":[1,"["]} has depth 2. A closing bracket
    // without a partner is ignored, which keeps the unsigned depth from wrapping below zero. The
    // scan ends at nStopAt + 1, enough for the caller to see that the limit is passed.
    unsigned depth = 0, deepest = 0;
    bool bInString = false, bEscaped = false;
    for (char c : text)
    {
        if (bInString)
        {
            if (bEscaped)
                bEscaped = false;
            else if (c == '\\')
                bEscaped = true;
            else if (c == '"')
                bInString = false;
            continue;
        }
        if (c == '"')
            bInString = true;
        else if (c == '[' || c == '{')
        {
            deepest = std::max(deepest, ++depth);
            if (deepest > nStopAt)
                break;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}
} // namespace

// The key lists start as empty shared lists, not as null pointers.
Object::Object(const std::string& name)
    : m_LocalMatrix(Identity()), m_WorldMatrix(Identity()), m_PreviousPose(Identity()),
      m_AnimationClock(1.0f, 0.0, GetGlobalTimer()), m_Name(name), m_pKeyframes(std::make_shared<KeyframeList>()),
      m_pKeyTimes(std::make_shared<KeyTimeList>())
{
}

// Makes a clone under a new name. The keyframe and key time lists are shared with the source
// through their shared pointers, so a change made inside a list shows in both objects. The clock
// starts at the source's time and speed, so the clone continues the animation from the same point.
// Children and modifiers are not taken over.
Object::Object(const Object& source, const std::string& newName)
    : m_LocalMatrix(source.m_LocalMatrix), m_WorldMatrix(source.m_WorldMatrix),
      m_PreviousPose(source.m_PreviousPose), m_bPlaying(source.m_bPlaying), m_nLoops(source.m_nLoops),
      m_fDuration(source.m_fDuration), m_fStart(source.m_fStart), m_bRewindAtEnd(source.m_bRewindAtEnd),
      m_fLastClockTime(source.m_fLastClockTime),
      m_AnimationClock(static_cast<float>(source.m_AnimationClock.GetSpeed()), source.m_AnimationClock.GetTime(),
                       GetGlobalTimer()),
      m_bFollowParentAnimation(source.m_bFollowParentAnimation), m_bBlending(source.m_bBlending),
      m_fBlendTime(source.m_fBlendTime), m_bStatic(source.m_bStatic), m_Name(newName),
      m_ParentName(source.m_ParentName), m_AnimTimeStart(source.m_AnimTimeStart),
      m_AnimTimeEnd(source.m_AnimTimeEnd), m_pKeyframes(source.m_pKeyframes), m_pKeyTimes(source.m_pKeyTimes),
      m_fFrameDuration(source.m_fFrameDuration), m_FrameTable(source.m_FrameTable),
      m_KeyCallbacks(source.m_KeyCallbacks), m_bBillboard(source.m_bBillboard),
      m_bAxisBillboard(source.m_bAxisBillboard), m_bUpAlignedBillboard(source.m_bUpAlignedBillboard),
      m_fFrameInterval(source.m_fFrameInterval), m_fLastSampledTime(source.m_fLastSampledTime),
      m_AnimationEvents(source.m_AnimationEvents), m_bReversed(source.m_bReversed),
      m_bShowDebugInfo(source.m_bShowDebugInfo), m_Metadata(source.m_Metadata)
{
    // The clone becomes a sibling of its source, at the end of the parent's list. A source without
    // a parent gives a clone that the caller has to place itself.
    if (source.m_pParent)
        source.m_pParent->AddChild(this);
}

// Delegates to the name constructor first, so the identity matrices, the clock and the key lists
// exist before the record is applied.
Object::Object(const ScenePack::ObjectProperties& record)
    : Object(record.name())
{
    m_ParentName = record.parentname();
    m_fFrameInterval = 1.0f / 30.0f;
    m_bAxisBillboard = true;
    // Tests the start of the name: "bb3_tree" matches, "abb3" and "bb" do not. The axis flag set
    // above has an effect only on nodes that are billboards, and the up-aligned flag takes
    // precedence over it.
    if (m_Name.compare(0, 3, "bb3") == 0)
    {
        m_bBillboard = true;
        m_bUpAlignedBillboard = true;
    }
    m_AnimTimeStart = static_cast<unsigned>(record.animtimestart());
    m_AnimTimeEnd = static_cast<unsigned>(record.animtimeend());
    BuildKeyframes(record);
    if (record.has_metadata())
        ParseMetadata(record.metadata());
}

Object::~Object() = default;

// Replaces m_Metadata only when the text passes both checks; after a refusal the earlier value
// stays.
void Object::ParseMetadata(const std::string& text)
{
    const std::string shownName = EscapeForLog(m_Name, kMaxLoggedName);
    if (JsonNestingDepth(text, kMaxMetadataNesting) > kMaxMetadataNesting)
    {
        LogPrintf(&g_Log, "Warning: metadata of object %s nests deeper than %u levels; ignored\n",
                  shownName.c_str(), kMaxMetadataNesting);
        return;
    }
    // The last argument turns exceptions off, so bad text comes back as a discarded value and does
    // not abort the load.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (parsed.is_discarded())
    {
        LogPrintf(&g_Log, "Warning: metadata of object %s is not JSON; ignored\n", shownName.c_str());
        return;
    }
    m_Metadata = std::move(parsed);
}

// Recomputes the world matrix from the animation and the parent. A static node returns at once and
// keeps its last world matrix, even if its parent has moved.
void Object::Update(const D3DXMATRIX* pParentWorld)
{
    if (m_bStatic)
        return;
    SampleAnimation();
    if (pParentWorld)
        D3DXMatrixMultiply(&m_WorldMatrix, &m_LocalMatrix, pParentWorld);
    else
        m_WorldMatrix = m_LocalMatrix;
    if (m_bBillboard && g_pSceneCamera)
        ApplyBillboard();
}

// Turns the world matrix towards the scene camera in one of three ways. The first two spin the
// node about its own z axis; the last replaces its whole rotation. Update rebuilds the matrix
// before each call, so turns do not add up over frames.
void Object::ApplyBillboard()
{
    Camera* pCamera = g_pSceneCamera;
    const D3DXMATRIX& cameraWorld = pCamera->GetWorldMatrix();
    const D3DXVECTOR3 cameraPosition = Row(cameraWorld, 3);
    const D3DXVECTOR3 z(0, 0, 1);
    D3DXMATRIX turn;
    if (m_bUpAlignedBillboard)
    {
        // The camera's up direction carried into the node's space, measured
        // at the camera's place.
        D3DXMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, &m_WorldMatrix);
        const D3DXMATRIX& view = pCamera->GetViewMatrix();
        // The second column of the view matrix is the camera's y axis in world space, because the
        // view's rotation is the transpose of the camera's.
        const D3DXVECTOR3 cameraUp(view._12, view._22, view._32);
        const D3DXVECTOR3 above = cameraPosition + D3DXVec3Length(&cameraPosition) * cameraUp;
        D3DXVECTOR3 a, b;
        D3DXVec3TransformCoord(&a, &above, &inverse);
        D3DXVec3TransformCoord(&b, &cameraPosition, &inverse);
        // Subtracting the two transformed points cancels the translation and leaves a pure
        // direction in node space.
        const D3DXVECTOR3 up = Normalized(a - b);
        const D3DXVECTOR3 v = Normalized(Cross(z, up));
        const D3DXVECTOR3 w = Normalized(Cross(z, v));
        turn = RowsMatrix(v, w, z);
        // As the left factor, the turn acts in the node's own space, before its scale, rotation
        // and position, which all stay in force.
        m_WorldMatrix = turn * m_WorldMatrix;
    }
    else if (m_bAxisBillboard)
    {
        D3DXMATRIX inverse;
        D3DXMatrixInverse(&inverse, nullptr, &m_WorldMatrix);
        const D3DXMATRIX relative = cameraWorld * inverse;
        // The fourth row of the product is the camera's position in node space. Dropping its z
        // limits the turn to the z axis: a camera at (3, 4, 7) gives d = (0.6, 0.8, 0), and the
        // node's y axis is pointed along it.
        const D3DXVECTOR3 d = Normalized(D3DXVECTOR3(relative._41, relative._42, 0.0f));
        const D3DXVECTOR3 s = Normalized(Cross(d, z));
        turn = RowsMatrix(s, d, z);
        m_WorldMatrix = turn * m_WorldMatrix;
    }
    else
    {
        // The direction from the node to the camera. It becomes the y axis, with the other two
        // axes built at right angles to it from the camera's up vector.
        const D3DXVECTOR3 f = Normalized(cameraPosition - Row(m_WorldMatrix, 3));
        const D3DXVECTOR3 up = pCamera->GetUpVector();
        const D3DXVECTOR3 s = Normalized(Cross(f, up));
        const D3DXVECTOR3 t = Normalized(Cross(s, f));
        D3DXMATRIX translation, scale, rotation;
        DecomposeMatrix(m_WorldMatrix, &translation, &scale, &rotation);
        turn = RowsMatrix(s, f, t);
        // The old rotation is left out and replaced by the turn; scale and position come from the
        // decomposed matrix.
        m_WorldMatrix = turn * scale * translation;
    }
}

const D3DXVECTOR3* Object::GetPosition()
{
    // Points at _41 to _43 inside the matrix, three floats in a row. The caller sees later updates
    // through it and must not keep it longer than the object lives.
    return reinterpret_cast<const D3DXVECTOR3*>(&m_WorldMatrix._41);
}

const D3DXVECTOR3* Object::GetLocalPosition()
{
    return reinterpret_cast<const D3DXVECTOR3*>(&m_LocalMatrix._41);
}

// Covers the whole subtree, since a descendant still marked static would skip Update and stay
// behind when its parent moves.
void Object::MakeDynamic()
{
    m_bStatic = false;
    for (Object* pChild : m_Children)
        pChild->MakeDynamic();
}

bool Object::SetShowDebugInfo(bool bShow)
{
    m_bShowDebugInfo = bShow;
    return true;
}

// Expects this node's own world matrix to be up to date already: the parent's loop calls Update on
// a child before this method. A root is not updated here, so its matrix is used as it stands.
void Object::UpdateHierarchy()
{
    if (m_bShowDebugInfo)
        DrawDebugInfo();
    // Modifiers run before the children are visited, so a change they make to this world matrix
    // reaches the children in the same pass.
    for (ObjectModifier* pModifier : m_Modifiers)
        pModifier->Apply(this);
    if (!m_PendingModifiers.empty())
    {
        // Modifiers queued in the meantime join after the loop and are applied for the first time
        // in the next pass.
        m_Modifiers.insert(m_Modifiers.end(), m_PendingModifiers.begin(), m_PendingModifiers.end());
        m_PendingModifiers.clear();
    }
    if (!m_bHasChildren)
        return;
    for (Object* pChild : m_Children)
    {
        pChild->UpdateMeshAnimation();
        pChild->Update(&m_WorldMatrix);
        // Called for static children too: their own matrix stays, but nodes below them may still
        // move.
        pChild->UpdateHierarchy();
    }
}

void Object::AddChild(Object* pChild)
{
    // A node under itself would make every walk of the tree endless; pack
    // records name their parents, so such a loop can come from outside.
    for (Object* pAncestor = this; pAncestor; pAncestor = pAncestor->m_pParent)
    {
        if (pAncestor == pChild)
        {
            LogPrintf(&g_Log, "Error: object %s cannot be placed under %s, which lies below it\n",
                      EscapeForLog(pChild->m_Name, kMaxLoggedName).c_str(),
                      EscapeForLog(m_Name, kMaxLoggedName).c_str());
            return;
        }
    }
    // Leaving the old parent first keeps a node in one child list at a time. Adding a node to its
    // present parent moves it to the end of the list without a duplicate.
    if (pChild->m_pParent)
        pChild->m_pParent->RemoveChild(pChild);
    m_Children.push_back(pChild);
    m_bHasChildren = true;
    pChild->m_pParent = this;
    // Keeps the stored name in step with the link, replacing whatever the pack record said.
    pChild->m_ParentName = m_Name;
}

// The result tells whether this node still has children, not whether pChild was found; an unknown
// child changes nothing.
bool Object::RemoveChild(Object* pChild)
{
    auto it = std::find(m_Children.begin(), m_Children.end(), pChild);
    if (it != m_Children.end())
        m_Children.erase(it);
    m_bHasChildren = !m_Children.empty();
    return m_bHasChildren;
}

// Visits the direct children first, then each child's subtree: for A with child A1, and B, the
// order is A, B, A1. fn must not add or remove children of a node being walked, since that would
// invalidate the loop over its vector.
void Object::ForEachDescendant(const std::function<void(Object*)>& fn)
{
    for (Object* pChild : m_Children)
        fn(pChild);
    for (Object* pChild : m_Children)
        pChild->ForEachDescendant(fn);
}

void Object::DumpHierarchy(const std::string& indent)
{
    LogPrintf(&g_Log, "%s%s\n", indent.c_str(), m_Name.c_str());
    for (Object* pChild : m_Children)
        pChild->DumpHierarchy(indent + "\t");
}

void Object::AddModifier(ObjectModifier* pModifier)
{
    m_Modifiers.push_back(pModifier);
}

// For use while modifiers are being applied: adding to m_Modifiers directly could reallocate the
// vector UpdateHierarchy is looping over.
void Object::AddModifierLater(ObjectModifier* pModifier)
{
    m_PendingModifiers.push_back(pModifier);
}

// Takes the modifier off the active list without deleting it. One that is still pending is not
// found here.
void Object::RemoveModifier(ObjectModifier* pModifier)
{
    auto it = std::find(m_Modifiers.begin(), m_Modifiers.end(), pModifier);
    if (it != m_Modifiers.end())
        m_Modifiers.erase(it);
}

ObjectModifier* Object::GetModifier(int nIndex) const
{
    if (nIndex < 0 || nIndex >= GetModifierCount())
        return nullptr;
    return m_Modifiers[nIndex];
}

ObjectModifier* Object::FindModifier(const std::string& typeName, int nSkip)
{
    for (ObjectModifier* pModifier : m_Modifiers)
    {
        if (pModifier->GetTypeName() != typeName)
            continue;
        if (nSkip == 0)
            return pModifier;
        ++nSkip;
    }
    return nullptr;
}

// Changes the local matrix only; the world position follows at the next Update. The static flag
// has to go, or Update would return before using the new position.
void Object::SetLocalPosition(const D3DXVECTOR3& position)
{
    m_LocalMatrix._41 = position.x;
    m_LocalMatrix._42 = position.y;
    m_LocalMatrix._43 = position.z;
    m_bStatic = false;
}

// Measures from the world position of the last update, so a SetLocalPosition since then does not
// count yet.
float Object::GetDistanceTo(float x, float y, float z)
{
    const D3DXVECTOR3 d = *GetPosition() - D3DXVECTOR3(x, y, z);
    return FastSqrt(D3DXVec3LengthSq(&d));
}

float Object::GetLocalDistanceTo(float x, float y, float z)
{
    const D3DXVECTOR3 d = *GetLocalPosition() - D3DXVECTOR3(x, y, z);
    return FastSqrt(D3DXVec3LengthSq(&d));
}

void Object::DrawDebugInfo()
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    const D3DXVECTOR3 position = Row(m_WorldMatrix, 3);
    static const D3DXCOLOR kAxisColours[3] = {D3DXCOLOR(1, 0, 0, 1), D3DXCOLOR(0, 1, 0, 1), D3DXCOLOR(0, 0, 1, 1)};
    // Normalising the axes gives each arrow a length of 10 units whatever the node's scale.
    for (int i = 0; i < 3; ++i)
        pDebug->AddArrow(position, position + Normalized(Row(m_WorldMatrix, i)) * 10.0f, kAxisColours[i]);

    DrawDebugLabel();

    if (!HasKeyframes())
        return;
    // Keys are placed relative to the parent, like the local matrix, so they need the parent's
    // world matrix to be drawn in place. The path starts at the node's current position.
    const D3DXMATRIX parentWorld = m_pParent ? m_pParent->m_WorldMatrix : Identity();
    D3DXVECTOR3 previous = position;
    for (const D3DXMATRIX& key : *m_pKeyframes)
    {
        const D3DXMATRIX placed = key * parentWorld;
        const D3DXVECTOR3 point = Row(placed, 3);
        pDebug->AddLine(previous, point, D3DXCOLOR(1, 1, 1, 0.5f));
        previous = point;
    }
}

// Writes the node's name at its projected position, or on the border of the picture when that lies
// outside or behind the camera.
void Object::DrawDebugLabel()
{
    CDebugInfo* pDebug = CDebugInfo::GetInstance();
    CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
    D3DVIEWPORT9 viewport = {};
    if (IDirect3DDevice9* pDevice = pCache->GetDevice())
        pDevice->GetViewport(&viewport);
    const float width = static_cast<float>(viewport.Width), height = static_cast<float>(viewport.Height);
    const D3DXVECTOR3 position = Row(m_WorldMatrix, 3);
    const D3DXVECTOR3 screen = DXUtil::ProjectToScreen(position);
    const bool bInFront = screen.z > 0.0f;
    if (bInFront && screen.x >= 0.0f && screen.x < width && screen.y >= 0.0f && screen.y < height)
    {
        pDebug->AddText(static_cast<unsigned>(screen.x), static_cast<unsigned>(screen.y), m_Name,
                        D3DXCOLOR(1, 1, 1, 1), true);
        return;
    }

    // Off screen: the label stays on the border on the node's side, at the
    // height where the node's direction, turned to the edge of the view, meets
    // the picture.
    Camera* pCamera = g_pActiveCamera;
    if (!pCamera)
        return;
    pCamera->UpdateView();
    const D3DXVECTOR3 cameraPosition = *pCamera->GetPosition();
    D3DXVECTOR3 d = Normalized(position - cameraPosition);
    const D3DXMATRIX& view = pCamera->GetViewMatrix();
    float nodeYaw = 0.0f, cameraYaw = 0.0f;
    DirectionToAngles(d, &nodeYaw, nullptr);
    DirectionToAngles(D3DXVECTOR3(view._13, view._23, view._33), &cameraYaw, nullptr);
    D3DXMATRIX turn;
    // Turns the node's direction about the vertical z axis to the camera's heading, which keeps
    // its elevation.
    D3DXMatrixRotationZ(&turn, cameraYaw - nodeYaw);
    D3DXVec3TransformNormal(&d, &d, &turn);
    // Then turns it by half the horizontal view angle, taken as aspect times field of view: 1.5
    // and 0.8 give 0.6 radians.
    D3DXMatrixRotationZ(&turn, 0.5f * pCamera->GetAspect() * pCamera->GetFov());
    D3DXVec3TransformNormal(&d, &d, &turn);
    const D3DXVECTOR3 edge = DXUtil::ProjectToScreen(cameraPosition + 1000.0f * d);
    const float y = std::min(std::max(edge.y, 0.0f), height);

    const float textWidth = static_cast<float>(pDebug->GetTextWidth(m_Name));
    const float middle = width * 0.5f;
    // A point behind the camera projects mirrored, so its side is swapped. With a width of 800 and
    // a text width of 100, a point behind at x = 300 puts the label at 700, the right border. A
    // point in front at x = 750 would overrun the border and also gives 700.
    float x = screen.x;
    if ((bInFront && screen.x + textWidth > width) || (!bInFront && screen.x < middle))
        x = width - textWidth;
    else if ((bInFront && screen.x < 0.0f) || (!bInFront && screen.x >= middle))
        x = 0.0f;
    const float alignY = y + static_cast<float>(pDebug->GetLineHeight()) > height ? 1.0f : 0.0f;
    // A text wider than the picture makes x negative, which must be raised to zero before the
    // conversion to unsigned.
    pDebug->AddAlignedText(static_cast<unsigned>(std::max(x, 0.0f)), static_cast<unsigned>(y), 0.0f, alignY, m_Name,
                           D3DXCOLOR(1, 0.7f, 0.7f, 1), true);
}

// Splits a matrix so that scale * rotation * translation gives it back, provided its last column
// is (0, 0, 0, 1). Each scale factor is the length of a row: (0, 2, 0) yields 2 and the axis (0,
// 1, 0). Lengths are not negative, so a mirroring stays in the rotation part.
void DecomposeMatrix(const D3DXMATRIX& m, D3DXMATRIX* pTranslation, D3DXMATRIX* pScale, D3DXMATRIX* pRotation)
{
    D3DXMatrixTranslation(pTranslation, m._41, m._42, m._43);
    D3DXVECTOR3 rows[3];
    float lengths[3];
    for (int i = 0; i < 3; ++i)
    {
        rows[i] = Row(m, i);
        lengths[i] = D3DXVec3Length(&rows[i]);
    }
    D3DXMatrixScaling(pScale, lengths[0], lengths[1], lengths[2]);
    *pRotation = RowsMatrix(Normalized(rows[0]), Normalized(rows[1]), Normalized(rows[2]));
}

void LogMatrix(CLog* pLog, const D3DXMATRIX& m)
{
    for (int r = 0; r < 4; ++r)
        LogPrintf(pLog, "%f %f %f %f\n", m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
}

void LerpMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b, float t, D3DXMATRIX* pOut)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            pOut->m[r][c] = a.m[r][c] * (1.0f - t) + b.m[r][c] * t;
}
