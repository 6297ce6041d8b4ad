// Volume, muting and 3D placement of sound objects.
#include "Engine/SoundObject.h"

#include "Engine/Log.h"
#include "Engine/SceneObject.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace
{
// DirectSound refuses a minimum distance of 0.
const float kSmallestMinDistance = 1.1920929e-7f;

D3DVECTOR ToVector(const D3DXVECTOR3& v)
{
    D3DVECTOR r;
    r.x = v.x;
    r.y = v.y;
    r.z = v.z;
    return r;
}
} // namespace

HRESULT SoundObject::ApplyVolume()
{
    if (!m_pDSBuffer)
        return E_FAIL;
    int nApplied = m_nVolume;
    if (m_nVolumeMin != 0 || m_nVolumeMax != 100)
        nApplied = static_cast<int>(static_cast<float>(m_nVolume) * 0.01f *
                                        static_cast<float>(m_nVolumeMax - m_nVolumeMin) +
                                    static_cast<float>(m_nVolumeMin));
    if (m_pAttenuationModel)
        nApplied = static_cast<int>(static_cast<float>(nApplied) * m_fAttenuationFactor);
    if (m_bMuted)
        return E_FAIL;
    HRESULT hr = m_pDSBuffer->SetVolume(PercentToDSVolume(nApplied));
    if (FAILED(hr))
        LogPrintf(&g_Log, "  SoundObject::SetVolume error: SetVolume for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
    return hr;
}

HRESULT SoundObject::SetVolume(int nPercent)
{
    m_nVolume = nPercent;
    return ApplyVolume();
}

int SoundObject::GetVolume()
{
    if (!m_pDSBuffer)
        return 0;
    LONG lVolume = 0;
    HRESULT hr = m_pDSBuffer->GetVolume(&lVolume);
    if (FAILED(hr))
    {
        LogPrintf(&g_Log, "  SoundObject::GetVolume error: GetVolume for %s returned %s\n", m_Name.c_str(),
                  GetSoundErrorName(hr));
        return 0;
    }
    return DSVolumeToPercent(lVolume);
}

void SoundObject::SetVolumeRange(int nMin, int nMax)
{
    StoreVolumeRange(nMin, nMax);
    ApplyVolume();
}

void SoundObject::StoreVolumeRange(int nMin, int nMax)
{
    m_nVolumeMin = nMin;
    m_nVolumeMax = nMax;
}

void SoundObject::ToggleMute()
{
    if (m_bMuted)
    {
        m_bMuted = false;
        ApplyVolume();
    }
    else
    {
        if (m_pDSBuffer)
            m_pDSBuffer->SetVolume(DSBVOLUME_MIN);
        m_bMuted = true;
    }
}

void SoundObject::ToggleMuteAll()
{
    for (SoundObject* pSound : g_SoundObjects)
        pSound->ToggleMute();
}

HRESULT SoundObject::Apply3DParameters(float fMinDistance, float fMaxDistance)
{
    fMinDistance = std::max(fMinDistance, kSmallestMinDistance);
    m_fSavedMinDistance = fMinDistance;
    m_fSavedMaxDistance = fMaxDistance;
    // With a distance model of our own, DirectSound must not attenuate too.
    m_3DParams.flMinDistance = m_pAttenuationModel ? FLT_MAX : fMinDistance;
    m_3DParams.flMaxDistance = m_pAttenuationModel ? FLT_MAX : fMaxDistance;
    m_3DParams.dwSize = sizeof(DS3DBUFFER);
    HRESULT hr = m_p3DBuffer->SetAllParameters(&m_3DParams, DS3D_IMMEDIATE);
    if (FAILED(hr))
        LogPrintf(&g_Log, "  SoundObject::SetObjectProperties error: SetAllParameters for %s returned %s\n",
                  m_Name.c_str(), GetSoundErrorName(hr));
    return hr;
}

HRESULT SoundObject::SetObjectProperties(float fMinDistance, const D3DVECTOR& position, const D3DVECTOR& velocity,
                                         float fMaxDistance)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    m_Position = position;
    m_3DParams.vPosition = SwapSoundAxes(position);
    m_3DParams.vVelocity = SwapSoundAxes(velocity);
    return Apply3DParameters(fMinDistance, fMaxDistance);
}

HRESULT SoundObject::SetObjectProperties(float fMinDistance, float fMaxDistance)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    m_p3DBuffer->GetPosition(&m_3DParams.vPosition);
    m_p3DBuffer->GetVelocity(&m_3DParams.vVelocity);
    m_Position = SwapSoundAxes(m_3DParams.vPosition);
    return Apply3DParameters(fMinDistance, fMaxDistance);
}

HRESULT SoundObject::SetDistances(const DS3DBUFFER& params)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    return Apply3DParameters(params.flMinDistance, params.flMaxDistance);
}

HRESULT SoundObject::GetObjectProperties(DS3DBUFFER* pParams)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    pParams->dwSize = sizeof(DS3DBUFFER);
    return m_p3DBuffer->GetAllParameters(pParams);
}

void SoundObject::GetDistances(float* pMin, float* pMax) const
{
    *pMin = m_fSavedMinDistance;
    *pMax = m_fSavedMaxDistance;
}

HRESULT SoundObject::SetPosition(const D3DVECTOR& position)
{
    m_Position = position;
    if (!m_p3DBuffer)
        return E_FAIL;
    return m_p3DBuffer->SetPosition(position.x, position.z, position.y, DS3D_IMMEDIATE);
}

D3DVECTOR SoundObject::GetPosition()
{
    D3DVECTOR position = {};
    if (m_p3DBuffer && SUCCEEDED(m_p3DBuffer->GetPosition(&position)))
        return SwapSoundAxes(position);
    return D3DVECTOR{};
}

HRESULT SoundObject::SetVelocity(const D3DVECTOR& velocity)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    return m_p3DBuffer->SetVelocity(velocity.x, velocity.z, velocity.y, DS3D_IMMEDIATE);
}

D3DVECTOR SoundObject::GetVelocity()
{
    D3DVECTOR velocity = {};
    if (m_p3DBuffer && SUCCEEDED(m_p3DBuffer->GetVelocity(&velocity)))
        return SwapSoundAxes(velocity);
    return D3DVECTOR{};
}

HRESULT SoundObject::SetConeAngles(DWORD dwInside, DWORD dwOutside)
{
    if (!m_p3DBuffer)
        return E_FAIL;
    return m_p3DBuffer->SetConeAngles(dwInside, dwOutside, DS3D_IMMEDIATE);
}

void SoundObject::AttachTo(Object* pObject)
{
    if (!pObject)
        return;
    m_pAttachedObject = pObject;
    Update();
}

HRESULT SoundObject::UpdatePosition()
{
    if (m_pAttachedObject)
        m_Position = ToVector(*m_pAttachedObject->GetPosition());
    if (!m_p3DBuffer)
        return E_FAIL;
    return m_p3DBuffer->SetPosition(m_Position.x, m_Position.z, m_Position.y, DS3D_IMMEDIATE);
}

void SoundObject::UpdatePositionsAll()
{
    for (SoundObject* pSound : g_SoundObjects)
        pSound->UpdatePosition();
}

SoundObject* SoundObject::FindByObject(Object* pObject)
{
    for (SoundObject* pSound : g_SoundObjects)
        if (pSound->m_pAttachedObject == pObject)
            return pSound;
    return nullptr;
}

void SoundObject::ApplyDistanceModel()
{
    const D3DVECTOR listener = GetListenerPosition();
    const float dx = m_Position.x - listener.x;
    const float dy = m_Position.y - listener.y;
    const float dz = m_Position.z - listener.z;
    const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    m_fAttenuationFactor = m_pAttenuationModel->GetFactor(fDistance, m_fSavedMinDistance, m_fSavedMaxDistance);
    if (!m_pDSBuffer)
        return;
    if (m_fAttenuationFactor > FLT_MIN)
    {
        if (m_bPausedForDistance)
        {
            // Resume where the sound would be had it played on unheard.
            m_bPausedForDistance = false;
            const float fElapsed = static_cast<float>(timeGetTime() - m_dwPauseTime) / 1000.0f;
            float fPosition = m_fPausedPlayPosition + fElapsed;
            if (m_bLooping)
                fPosition = m_fDuration > 0.0f ? std::fmod(fPosition, m_fDuration) : 0.0f;
            else if (m_fDuration - m_fPausedPlayPosition < fElapsed)
            {
                m_bPlaying = 0;
                m_pDSBuffer->SetCurrentPosition(m_nByteSize > 0 ? m_nByteSize - 1 : 0);
                ApplyVolume();
                return;
            }
            DWORD dwPosition = static_cast<DWORD>(fPosition / m_fDuration * static_cast<float>(m_nByteSize));
            m_pDSBuffer->SetCurrentPosition(dwPosition - dwPosition % m_nBlockAlign);
            m_pDSBuffer->SetVolume(DSBVOLUME_MIN);
            m_pDSBuffer->Play(0, 0, m_bLooping ? DSBPLAY_LOOPING : 0);
        }
    }
    else if (m_bPlaying && !m_bPausedForDistance)
    {
        m_fPausedPlayPosition = GetPlayPosition();
        m_dwPauseTime = timeGetTime();
        m_pDSBuffer->Stop();
        m_bPausedForDistance = true;
    }
    ApplyVolume();
}
