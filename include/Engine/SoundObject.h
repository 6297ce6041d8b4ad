// A short sound held whole in a DirectSound buffer: decoded once from wave or
// Ogg Vorbis data (a resource or a file), then played once, looped or n
// times, with a volume in percent mapped into a per-sound range, and for 3D
// sounds a position that may follow a scene object. Every living sound object
// is in g_SoundObjects, which the shell walks each frame.
#pragma once

#include "Engine/DirectSound.h"

#include <string>
#include <vector>

class CSoundRead;
class Object;

class SoundObject
{
public:
    // Told after every decoding step while a sound loads, so a loading
    // screen can move; both arguments are always 0.
    class CLoadingProgressHandler
    {
    public:
        virtual void OnLoadingProgress(int nCurrent, int nTotal) = 0;

    protected:
        ~CLoadingProgressHandler() = default;
    };

    // Optional distance model: the gain factor for a distance.
    class CAttenuationModel
    {
    public:
        virtual float GetFactor(float fDistance, float fMinDistance, float fMaxDistance) = 0;

    protected:
        ~CAttenuationModel() = default;
    };

    enum SourceKind
    {
        Wave = 0,
        OggVorbis = 1,
    };

    SoundObject();
    SoundObject(const SoundObject&) = delete;
    SoundObject& operator=(const SoundObject&) = delete;
    // Leaves g_SoundObjects and releases what ReleaseResources has not.
    ~SoundObject();

    // Decodes the source (resource id, else the name as resource name, else
    // the name as file) into a new buffer. Any failure, filling included, is
    // returned; the object then has no buffer.
    HRESULT Create(unsigned nResourceId, const std::string& name, int nKind, bool b3D, bool bFrequencyControl);
    HRESULT CreateStaticBuffer(unsigned nResourceId, const std::string& name, int nKind, bool b3D,
                               bool bFrequencyControl);
    HRESULT FillBuffer();
    HRESULT RestoreBuffers();
    // Deletes the reader and releases the 3D interface and the buffer, each
    // once; safe to call again and before destruction.
    void ReleaseResources();
    static void SetLoadingProgressHandler(CLoadingProgressHandler* pHandler);

    HRESULT PlayBuffer(bool bLoop);
    // Plays the sound nCount times in a row (at least once).
    HRESULT PlayBuffer(int nCount);
    HRESULT StopBuffer();
    bool IsPlaying();
    HRESULT SetPlayPosition(float fSeconds);
    float GetPlayPosition();
    float GetDuration() const { return m_fDuration; }

    HRESULT SetVolume(int nPercent);
    int GetVolume();
    void SetVolumeRange(int nMin, int nMax);
    void StoreVolumeRange(int nMin, int nMax);
    void ToggleMute();
    static void ToggleMuteAll();

    // 3D; vectors in scene axes.
    HRESULT SetObjectProperties(float fMinDistance, const D3DVECTOR& position, const D3DVECTOR& velocity,
                                float fMaxDistance);
    HRESULT SetObjectProperties(float fMinDistance, float fMaxDistance);
    HRESULT SetDistances(const DS3DBUFFER& params);
    HRESULT GetObjectProperties(DS3DBUFFER* pParams);
    void GetDistances(float* pMin, float* pMax) const;
    HRESULT SetPosition(const D3DVECTOR& position);
    D3DVECTOR GetPosition();
    HRESULT SetVelocity(const D3DVECTOR& velocity);
    D3DVECTOR GetVelocity();
    HRESULT SetConeAngles(DWORD dwInside, DWORD dwOutside);
    void AttachTo(Object* pObject);
    void Detach() { m_pAttachedObject = nullptr; }
    Object* GetAttachedObject() const { return m_pAttachedObject; }
    HRESULT UpdatePosition();
    static void UpdatePositionsAll();
    static SoundObject* FindByObject(Object* pObject);
    bool Is3D() const { return m_p3DBuffer != nullptr; }

    std::string GetName() const { return m_Name; }
    DSBCAPS GetCaps();
    DWORD GetFrequency() const { return m_dwFrequency; }
    DWORD GetBufferFrequency();
    HRESULT SetFrequency(DWORD dwFrequency);
    bool IsSoftwareMixed();
    void SetAttenuationModel(CAttenuationModel* pModel) { m_pAttenuationModel = pModel; }

    // Per frame: follows the attached object, plays owed repeats and applies
    // the distance model when one is set.
    void Update();
    static void UpdateAll();

    IDirectSoundBuffer* GetBuffer() const { return m_pDSBuffer; }

private:
    HRESULT PlayFromStart(bool bLoop);
    HRESULT ApplyVolume();
    HRESULT Apply3DParameters(float fMinDistance, float fMaxDistance);
    void ApplyDistanceModel();

    IDirectSoundBuffer* m_pDSBuffer = nullptr;
    IDirectSound3DBuffer* m_p3DBuffer = nullptr;
    DS3DBUFFER m_3DParams = {};
    unsigned m_nByteSize = 0;
    unsigned m_nBlockAlign = 1;
    float m_fDuration = 0.0f;
    // The source, to decode it again when a lost buffer is restored.
    unsigned m_nSourceId = 0;
    std::string m_SourceName;
    CSoundRead* m_pReader = nullptr;
    int m_bPlaying = 0;
    std::string m_Name;
    int m_nVolumeMin = 0;
    int m_nVolumeMax = 100;
    int m_nVolume = 100;
    bool m_bMuted = false;
    int m_nRepeatsRemaining = 0;
    D3DVECTOR m_Position = {};
    Object* m_pAttachedObject = nullptr;
    DWORD m_dwFrequency = 0;
    bool m_bLooping = false;
    CAttenuationModel* m_pAttenuationModel = nullptr;
    float m_fAttenuationFactor = 1.0f;
    float m_fSavedMinDistance = 0.0f;
    float m_fSavedMaxDistance = 0.0f;
    bool m_bPausedForDistance = false;
    float m_fPausedPlayPosition = 0.0f;
    DWORD m_dwPauseTime = 0;
};

// Every living sound object, in construction order.
extern std::vector<SoundObject*> g_SoundObjects;
extern SoundObject::CLoadingProgressHandler* g_pSoundLoadingProgressHandler;
// Taken by every 3D sound created while it is set; nothing sets it by default.
extern SoundObject::CAttenuationModel* g_pSoundAttenuationModel;
