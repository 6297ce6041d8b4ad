/*
 * Keeps a copy of the Direct3D 9 device's render, texture-stage and sampler states so that
 * redundant calls do not reach the driver. A setter changes the wanted value in a state table and
 * queues the entry; CommitStates later compares it with the value last sent and passes on just the
 * differences. In pass-everything mode the setters send at once instead. PushStates and PopStates
 * bracket changes with undo records per save level. Transforms, lights and clip planes are cached
 * too, but go out without waiting for a commit. Init, which a successful Reset repeats, ties the
 * cache to a device and its default states.
 */
#include "Engine/DeviceStateManager.h"

#include "Engine/DeviceObject.h"
#include "Engine/Log.h"
#include "Graphics/Device/DeviceStateTables.h"

#include <d3dx9.h>
#include <dxerr9.h>

#include <cmath>
#include <cstring>

namespace
{
// Owned here: GetInstance creates it on demand, SetInstance takes over a caller's object, and
// InstanceOwner deletes whichever is current at exit.
CDeviceStateManager* s_pInstance = nullptr;

// Deletes the singleton at process exit.
struct InstanceOwner
{
    ~InstanceOwner()
    {
        delete s_pInstance;
        s_pInstance = nullptr;
    }
} s_InstanceOwner;

// Shared by all managers and zero until GetCaps first runs with a device. It keeps the last known
// caps after the device is gone.
D3DCAPS9 s_Caps;

const float kEpsilon = 1.1920929e-7f; // 2^-23

const D3DMATRIX kIdentity = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
} // namespace

// The memsets also clear the undo count and changed flags of level 0. PushStates clears a level
// only after stepping up to it, so level 0 depends on this.
CDeviceStateManager::CDeviceStateManager()
{
    std::memset(&m_Stages, 0, sizeof(m_Stages));
    std::memset(&m_Samplers, 0, sizeof(m_Samplers));
    std::memset(&m_RenderStates, 0, sizeof(m_RenderStates));
    for (D3DMATRIX& m : m_Transforms)
        m = kIdentity;
    ResetStateValues();
    ResetLights();
    ForgetBindings();
}

CDeviceStateManager::~CDeviceStateManager() = default;

CDeviceStateManager* CDeviceStateManager::GetInstance()
{
    if (!s_pInstance)
        s_pInstance = new CDeviceStateManager;
    return s_pInstance;
}

// Takes ownership of pInstance and deletes the previous manager, so pointers obtained earlier from
// GetInstance become invalid. Passing the current instance must do nothing, or the delete would
// destroy the object just installed. Null is allowed; the next GetInstance then creates a fresh
// manager.
void CDeviceStateManager::SetInstance(CDeviceStateManager* pInstance)
{
    if (pInstance == s_pInstance)
        return;
    CDeviceStateManager* pOld = s_pInstance;
    s_pInstance = pInstance;
    delete pOld;
}

CDeviceStateManager* CDeviceStateManager::PeekInstance()
{
    return s_pInstance;
}

// A null device is accepted: the caps are zeroed, and setters then change the cache alone. Values
// set before this call are overwritten with the defaults, so states have to be set after it.
void CDeviceStateManager::Init(IDirect3DDevice9* pDevice)
{
    m_pDevice = pDevice;
    m_DeviceCaps = D3DCAPS9();
    if (pDevice)
        pDevice->GetDeviceCaps(&m_DeviceCaps);
    ResetStateValues();
    // A reset device has every light off; the cache must not believe otherwise,
    // or LightEnable(TRUE) would be dropped as "no change".
    ResetLights();
    ForgetBindings();
}

// Declares that the device already holds table.values, without sending anything. That is true only
// right after device creation or reset; at another time pending changes would be lost, because the
// queue is emptied as well.
template <DWORD N> void CDeviceStateManager::TakeDeviceValues(StateTable<N>& table)
{
    std::memcpy(table.sent, table.values, sizeof(table.sent));
    std::memset(table.isHeldBack, 0, sizeof(table.isHeldBack));
    table.heldBackCount = 0;
}

// Zeroes each table first, so a state that is neither listed nor assigned below counts as 0 on the
// device. The tables are indexed by the state number itself, which is not checked here, so a new
// table row must stay below RenderStateCount.
void CDeviceStateManager::ResetStateValues()
{
    using namespace DeviceStateTables;
    std::memset(m_RenderStates.values, 0, sizeof(m_RenderStates.values));
    for (size_t i = 0; i < g_RenderStateCount; ++i)
        m_RenderStates.values[g_RenderStates[i].state] = g_RenderStates[i].value;
    for (size_t i = 0; i < g_OtherRenderStateCount; ++i)
        m_RenderStates.values[g_OtherRenderStates[i].state] = g_OtherRenderStates[i].value;

    std::memset(m_Stages.values, 0, sizeof(m_Stages.values));
    // Direct3D starts with stage 0 modulating and the later stages disabled. Each stage reads the
    // texture coordinate set of its own number, for example stage 3 reads set 3.
    for (DWORD s = 0; s < StageCount; ++s)
    {
        DWORD* v = &m_Stages.values[s * StageTypeCount];
        v[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        v[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        v[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        v[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        v[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        v[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        v[D3DTSS_COLORARG0] = D3DTA_CURRENT;
        v[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        v[D3DTSS_RESULTARG] = D3DTA_CURRENT;
        v[D3DTSS_TEXCOORDINDEX] = s;
    }

    for (DWORD s = 0; s < SamplerCount; ++s)
    {
        DWORD* v = &m_Samplers.values[s * SamplerTypeCount];
        std::memset(v, 0, SamplerTypeCount * sizeof(DWORD));
        v[D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        v[D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        v[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        v[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        v[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        v[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        v[D3DSAMP_MAXANISOTROPY] = 1;
    }
    TakeDeviceValues(m_RenderStates);
    TakeDeviceValues(m_Stages);
    TakeDeviceValues(m_Samplers);
}

// The type is set after the zeroing because 0 is not a valid D3DLIGHTTYPE, and GetLight may return
// a record that was never set.
void CDeviceStateManager::ResetLights()
{
    for (LightRecord& r : m_Lights)
    {
        std::memset(&r, 0, sizeof(r));
        r.light.Type = D3DLIGHT_POINT;
    }
    m_nEnabledLights = 0;
}

// Records the undo value, updates the cache, then either sends or queues. Callers must have
// range-checked entry, since it indexes the arrays directly.
template <DWORD N, class Apply>
void CDeviceStateManager::SetState(StateTable<N>& table, DWORD entry, DWORD value, Apply apply)
{
    DWORD& cached = table.values[entry];
    if (cached != value)
    {
        auto& level = table.levels[m_nLevel];
        // Only the first change within a level is recorded, because that is the value to return
        // to. If a state is 1 at the push and is set to 2 and then 3, the record keeps 1. The flag
        // also limits the undo list to one record per entry.
        if (!level.changed[entry])
        {
            level.changed[entry] = 1;
            level.undo[level.count++] = Record{entry, cached};
        }
        cached = value;
    }
    if (m_bPassEverything)
    {
        // Before Init there is no device; Init sets the cache afresh anyway.
        if (m_pDevice)
            apply(entry, value);
        table.sent[entry] = value;
    }
    else if (table.sent[entry] != value)
    {
        HoldBack(table, entry);
    }
}

// The flag keeps an entry from being queued twice, so heldBack never needs more than N slots
// however often a state flips between commits.
template <DWORD N> void CDeviceStateManager::HoldBack(StateTable<N>& table, DWORD entry)
{
    if (table.isHeldBack[entry])
        return;
    table.isHeldBack[entry] = 1;
    table.heldBack[table.heldBackCount++] = entry;
}

// Puts back the values from before the current level's first changes. Nothing is recorded in the
// level below: had that level changed the entry earlier, its own undo record already exists, and
// the value restored here is the one it left.
template <DWORD N, class Apply> void CDeviceStateManager::RestoreLevel(StateTable<N>& table, Apply apply)
{
    const auto& level = table.levels[m_nLevel];
    for (DWORD i = 0; i < level.count; ++i)
    {
        const Record& r = level.undo[i];
        if (table.values[r.entry] == r.oldValue && !m_bPassEverything)
            continue;
        table.values[r.entry] = r.oldValue;
        if (m_bPassEverything)
        {
            if (m_pDevice)
                apply(r.entry, r.oldValue);
            table.sent[r.entry] = r.oldValue;
        }
        else if (table.sent[r.entry] != r.oldValue)
        {
            HoldBack(table, r.entry);
        }
    }
}

// Sends what still differs. An entry set from 1 to 2 and back to 1 stays queued, but its sent and
// wanted values are equal here, so no call is made. Without a device the queue is simply emptied.
template <DWORD N, class Apply> void CDeviceStateManager::CommitTable(StateTable<N>& table, Apply apply)
{
    for (DWORD i = 0; i < table.heldBackCount; ++i)
    {
        const DWORD entry = table.heldBack[i];
        table.isHeldBack[entry] = 0;
        if (table.sent[entry] != table.values[entry] && m_pDevice)
        {
            apply(entry, table.values[entry]);
            table.sent[entry] = table.values[entry];
        }
    }
    table.heldBackCount = 0;
}

// Sends ahead of time the states that limit what a device Clear writes, so a clear does not need a
// full commit. The entries may stay queued; because sent is updated here, CommitTable later finds
// them equal and skips them.
void CDeviceStateManager::CommitClearStates()
{
    if (!m_pDevice)
        return;
    for (D3DRENDERSTATETYPE state : {D3DRS_COLORWRITEENABLE, D3DRS_COLORWRITEENABLE1, D3DRS_COLORWRITEENABLE2,
                                     D3DRS_COLORWRITEENABLE3, D3DRS_SCISSORTESTENABLE})
        if (m_RenderStates.sent[state] != m_RenderStates.values[state])
        {
            m_pDevice->SetRenderState(state, m_RenderStates.values[state]);
            m_RenderStates.sent[state] = m_RenderStates.values[state];
        }
}

// Calls each with a table and the function that sends one of its entries. Stage and sampler
// entries are flattened as index * TypeCount + type, so division and remainder recover the two
// numbers. The senders use m_pDevice unchecked; whoever calls them tests it first.
template <class Each> void CDeviceStateManager::ForEachStateTable(Each each)
{
    each(m_RenderStates, [this](DWORD e, DWORD v) {
        m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(e), v);
    });
    each(m_Stages, [this](DWORD e, DWORD v) {
        m_pDevice->SetTextureStageState(e / StageTypeCount, static_cast<D3DTEXTURESTAGESTATETYPE>(e % StageTypeCount),
                                        v);
    });
    each(m_Samplers, [this](DWORD e, DWORD v) {
        m_pDevice->SetSamplerState(e / SamplerTypeCount, static_cast<D3DSAMPLERSTATETYPE>(e % SamplerTypeCount), v);
    });
}

void CDeviceStateManager::CommitStates()
{
    if (m_pDevice)
        CommitTextures();
    ForEachStateTable([this](auto& table, auto send) { CommitTable(table, send); });
}

// Changes the cache and normally waits for CommitStates. An out-of-range state is logged and
// ignored, as it would index past the table.
void CDeviceStateManager::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (static_cast<DWORD>(state) >= RenderStateCount)
    {
        LogPrintf(&g_Log, "ERROR: SetRenderState: render state %u out of range\n", static_cast<unsigned>(state));
        return;
    }
    SetState(m_RenderStates, state, value, [this](DWORD e, DWORD v) {
        m_pDevice->SetRenderState(static_cast<D3DRENDERSTATETYPE>(e), v);
    });
}

void CDeviceStateManager::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (!CheckStage(stage, type, "SetTextureStageState"))
        return;
    SetState(m_Stages, stage * StageTypeCount + type, value, [this](DWORD e, DWORD v) {
        m_pDevice->SetTextureStageState(e / StageTypeCount, static_cast<D3DTEXTURESTAGESTATETYPE>(e % StageTypeCount),
                                        v);
    });
}

void CDeviceStateManager::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    if (!CheckSampler(sampler, type, "SetSamplerState"))
        return;
    SetState(m_Samplers, sampler * SamplerTypeCount + type, value, [this](DWORD e, DWORD v) {
        m_pDevice->SetSamplerState(e / SamplerTypeCount, static_cast<D3DSAMPLERSTATETYPE>(e % SamplerTypeCount), v);
    });
}

// Returns the wanted value, which the device may not have received yet. Out of range gives 0
// without a log line, unlike the stage and sampler getters.
DWORD CDeviceStateManager::GetRenderState(D3DRENDERSTATETYPE state) const
{
    return static_cast<DWORD>(state) < RenderStateCount ? m_RenderStates.values[state] : 0;
}

DWORD CDeviceStateManager::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const
{
    return CheckStage(stage, type, "GetTextureStageState") ? m_Stages.values[stage * StageTypeCount + type] : 0;
}

DWORD CDeviceStateManager::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type) const
{
    return CheckSampler(sampler, type, "GetSamplerState") ? m_Samplers.values[sampler * SamplerTypeCount + type] : 0;
}

// Both parts need checking: stage 1 with type equal to StageTypeCount would pass a test on the
// flat index, yet land on type 0 of stage 2.
bool CDeviceStateManager::CheckStage(DWORD stage, DWORD type, const char* pszCaller) const
{
    if (stage < StageCount && type < StageTypeCount)
        return true;
    LogPrintf(&g_Log, "ERROR: %s: stage %u, type %u out of range\n", pszCaller, static_cast<unsigned>(stage),
              static_cast<unsigned>(type));
    return false;
}

bool CDeviceStateManager::CheckSampler(DWORD sampler, DWORD type, const char* pszCaller) const
{
    if (sampler < SamplerCount && type < SamplerTypeCount)
        return true;
    LogPrintf(&g_Log, "ERROR: %s: sampler %u, type %u out of range\n", pszCaller, static_cast<unsigned>(sampler),
              static_cast<unsigned>(type));
    return false;
}

bool CDeviceStateManager::CheckLight(DWORD index, const char* pszCaller) const
{
    if (index < LightCount)
        return true;
    LogPrintf(&g_Log, "ERROR: %s: light %u out of range\n", pszCaller, static_cast<unsigned>(index));
    return false;
}

// Opens a save level covering render, stage and sampler states; transforms, lights and the clip
// plane are not saved. Beyond MaxLevel the push is only counted, so that its pop can be matched:
// after two refused pushes, the next two pops restore nothing and the third undoes the topmost
// real level.
void CDeviceStateManager::PushStates()
{
    if (m_nLevel >= MaxLevel)
    {
        ++m_nRefusedPushes;
        LogPrintf(&g_Log, "ERROR: PushStates: more than %d save levels\n", MaxLevel);
        return;
    }
    ++m_nLevel;
    for (auto* pLevel : {&m_RenderStates.levels[m_nLevel].count, &m_Stages.levels[m_nLevel].count,
                         &m_Samplers.levels[m_nLevel].count})
        *pLevel = 0;
    // The sizes are counts of entries used as bytes, so changed must stay one byte per entry.
    std::memset(m_RenderStates.levels[m_nLevel].changed, 0, RenderStateCount);
    std::memset(m_Stages.levels[m_nLevel].changed, 0, StageCount * StageTypeCount);
    std::memset(m_Samplers.levels[m_nLevel].changed, 0, SamplerCount * SamplerTypeCount);
}

void CDeviceStateManager::PopStates()
{
    if (m_nRefusedPushes > 0)
    {
        // The matching push was refused: there is nothing of its own to restore.
        --m_nRefusedPushes;
        return;
    }
    if (m_nLevel == 0)
    {
        LogPrintf(&g_Log, "ERROR: PopStates without PushStates\n");
        return;
    }
    // RestoreLevel reads the undo list at m_nLevel, so the level may drop only afterwards.
    // Restored values are queued like other changes and reach the device at the next commit,
    // unless everything is passed on.
    ForEachStateTable([this](auto& table, auto send) { RestoreLevel(table, send); });
    --m_nLevel;
}

// Maps a transform type to its place in m_Transforms, for example D3DTS_TEXTURE3 to 10. Types not
// listed share slot 0, so the last of them overwrites the others. The cast to DWORD is there
// because the D3DTS_WORLD macros lie outside the enum's named values.
int CDeviceStateManager::TransformSlot(D3DTRANSFORMSTATETYPE type)
{
    switch (static_cast<DWORD>(type))
    {
    case D3DTS_VIEW:
        return 1;
    case D3DTS_WORLD:
        return 2;
    case D3DTS_PROJECTION:
        return 3;
    case D3DTS_WORLD1:
        return 4;
    case D3DTS_WORLD2:
        return 5;
    case D3DTS_WORLD3:
        return 6;
    default:
        if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
            return 7 + (type - D3DTS_TEXTURE0);
        return 0;
    }
}

D3DMATRIX* CDeviceStateManager::GetTransform(D3DTRANSFORMSTATETYPE type)
{
    return &m_Transforms[TransformSlot(type)];
}

// The view and projection matrices feed the clip-space plane, so changing either marks it stale.
// pMatrix may be the cached slot itself, as it is when SetDepthBias calls.
void CDeviceStateManager::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* pMatrix)
{
    D3DMATRIX& slot = m_Transforms[TransformSlot(type)];
    if (&slot != pMatrix)
        slot = *pMatrix;
    if (type == D3DTS_VIEW || type == D3DTS_PROJECTION)
        m_bClipPlaneDirty = true;
    if (!m_pDevice)
        return;
    if (type == D3DTS_PROJECTION && m_fDepthBias > kEpsilon && std::fabs(slot._33) > kEpsilon)
    {
        // Read the matrix back as a left-handed perspective projection and pull
        // the near plane in; the cache keeps the caller's matrix.
        const float fFar = slot._43 / (1.0f - slot._33);
        // With near 1 and far 5 the matrix has _33 = 1.25 and _43 = -1.25, giving far = -1.25 /
        // -0.25 = 5 and near = (1 - 0.8) * 5 = 1. A bias of 0.1 moves near to 1.1, and a point at
        // distance 3 drops from depth 0.833 to 0.812, so it wins against the same surface drawn
        // unbiased.
        const float fNear = (1.0f - 1.0f / slot._33) * fFar;
        const float fFov = 2.0f * std::atan(1.0f / slot._22);
        const float fAspect = slot._22 / slot._11;
        D3DXMATRIX biased;
        D3DXMatrixPerspectiveFovLH(&biased, fFov, fAspect, fNear * (1.0f + m_fDepthBias), fFar);
        SendTransform(type, &biased);
    }
    else
    {
        SendTransform(type, &slot);
    }
}

// Feeds the cached, unbiased projection through SetTransform again, so successive biases do not
// add up. A bias of zero or below sends the matrix unchanged.
void CDeviceStateManager::SetDepthBias(float bias)
{
    if (std::fabs(bias - m_fDepthBias) <= kEpsilon)
        return;
    m_fDepthBias = bias;
    if (m_pDevice)
        SetTransform(D3DTS_PROJECTION, GetTransform(D3DTS_PROJECTION));
}

HRESULT CDeviceStateManager::SetClipPlane(DWORD index, const float* pPlane)
{
    m_bClipPlaneDirty = true;
    std::memcpy(m_ClipPlaneWorld, pPlane, sizeof(m_ClipPlaneWorld));
    if (!m_pDevice)
        return D3DERR_INVALIDCALL;
    return index == 0 ? SendClipPlane0(pPlane) : m_pDevice->SetClipPlane(index, pPlane);
}

// Recomputes the clip-space plane if the plane, view or projection has changed since last time,
// and returns whether it did. A plane transforms by the inverse transpose of the matrix that
// transforms points, here view times projection.
bool CDeviceStateManager::RetransformClipPlane()
{
    if (!m_bClipPlaneDirty)
        return false;
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, reinterpret_cast<const D3DXMATRIX*>(GetTransform(D3DTS_VIEW)),
                       reinterpret_cast<const D3DXMATRIX*>(GetTransform(D3DTS_PROJECTION)));
    D3DXMatrixInverse(&m, nullptr, &m);
    D3DXMatrixTranspose(&m, &m);
    D3DXPLANE plane(m_ClipPlaneWorld);
    D3DXPlaneTransform(&plane, &plane, &m);
    std::memcpy(m_ClipPlaneClip, static_cast<const float*>(plane), sizeof(m_ClipPlaneClip));
    m_bClipPlaneDirty = false;
    return true;
}

bool CDeviceStateManager::IsClipPlaneEnabled() const
{
    return (m_RenderStates.values[D3DRS_CLIPPLANEENABLE] & 1) != 0;
}

// Direct3D 9 takes clip planes in world space for fixed-function vertices and in clip space when a
// vertex shader is bound, so the form sent follows the shader. Returns true only when the
// clip-space form has just replaced the world form.
bool CDeviceStateManager::UpdateClipPlane()
{
    if (!IsClipPlaneEnabled() || !m_pDevice)
        return false;
    if (IsVertexShaderBound())
    {
        const bool bReplacedWorldForm = m_bWorldFormOnDevice;
        RetransformClipPlane();
        SendClipPlane0(m_ClipPlaneClip);
        m_bWorldFormOnDevice = false;
        return bReplacedWorldForm;
    }
    SendClipPlane0(m_ClipPlaneWorld);
    m_bWorldFormOnDevice = true;
    return false;
}

void CDeviceStateManager::SetClipPlaneInClipSpace()
{
    if (!IsClipPlaneEnabled() || !m_pDevice)
        return;
    RetransformClipPlane();
    SendClipPlane0(m_ClipPlaneClip);
    m_bWorldFormOnDevice = false;
}

void CDeviceStateManager::SetClipPlaneInWorldSpace()
{
    if (!IsClipPlaneEnabled() || !m_pDevice)
        return;
    SendClipPlane0(m_ClipPlaneWorld);
    m_bWorldFormOnDevice = true;
}

// The record and the count change only once the device has accepted the call. In pass-everything
// mode a repeated enable still goes out, but must not be counted twice.
HRESULT CDeviceStateManager::LightEnable(DWORD index, BOOL enable)
{
    if (!CheckLight(index, "LightEnable") || !m_pDevice)
        return D3DERR_INVALIDCALL;
    LightRecord& r = m_Lights[index];
    if (r.bEnabled == enable && !m_bPassEverything)
        return S_OK;
    HRESULT hr = m_pDevice->LightEnable(index, enable);
    if (FAILED(hr) || r.bEnabled == enable)
        return hr;
    r.bEnabled = enable;
    m_nEnabledLights += enable ? 1 : -1;
    return hr;
}

HRESULT CDeviceStateManager::SetLight(DWORD index, const D3DLIGHT9* pLight)
{
    if (!CheckLight(index, "SetLight") || !m_pDevice)
        return D3DERR_INVALIDCALL;
    HRESULT hr = SendLight(index, pLight);
    if (SUCCEEDED(hr))
        m_Lights[index].light = *pLight;
    return hr;
}

// Fills pOut even for a disabled light, whose result is E_FAIL, so a failure code does not mean
// that pOut is untouched.
HRESULT CDeviceStateManager::GetLight(DWORD index, D3DLIGHT9* pOut) const
{
    if (!CheckLight(index, "GetLight"))
        return D3DERR_INVALIDCALL;
    *pOut = m_Lights[index].light;
    return m_Lights[index].bEnabled ? S_OK : E_FAIL;
}

bool CDeviceStateManager::IsLightEnabled(DWORD index) const
{
    return index < LightCount && m_Lights[index].bEnabled;
}

void CDeviceStateManager::RegisterDeviceObject(CDeviceObject* pObject)
{
    m_DeviceObjects.push_back(pObject);
}

void CDeviceStateManager::UnregisterDeviceObject(CDeviceObject* pObject)
{
    m_DeviceObjects.remove(pObject);
}

void CDeviceStateManager::NotifyLostDevice()
{
    for (CDeviceObject* pObject : m_DeviceObjects)
        pObject->OnLostDevice();
}

// Direct3D 9 refuses a reset while default-pool resources exist, so the registered objects release
// theirs before the call. On success Init brings the cache back in line with the device's
// defaults. On failure the objects stay released and the caller has to try again.
bool CDeviceStateManager::Reset(D3DPRESENT_PARAMETERS* pParameters)
{
    if (!m_pDevice)
    {
        LogPrintf(&g_Log, "ERROR: Reset before Init\n");
        return false;
    }
    // A reset fails while references to the device's resources are held:
    // the cache lets go of the textures still waiting for a draw.
    ForgetBindings();
    NotifyLostDevice();
    HRESULT hr = m_pDevice->Reset(pParameters);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "FAILED to reset device: %s\n", DXGetErrorString9A(hr));
        // The caller retries on a later frame; do not spin on a device that is
        // still lost.
        Sleep(500);
        return false;
    }
    Init(m_pDevice);
    return true;
}

// Copies the current device's caps into the shared record. The returned pointer stays valid, but
// its contents may change at the next call.
const D3DCAPS9* CDeviceStateManager::GetCaps()
{
    if (m_pDevice)
        s_Caps = m_DeviceCaps;
    return &s_Caps;
}
