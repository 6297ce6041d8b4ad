// The user's music: tracks played one after another, optionally looped, with
// fades, driven once per frame by Update. Each track is played by the engine
// that serves it: a BASS stream when bass.dll is beside the program, else a
// DirectShow graph (kind 2), an Ogg stream (kind 1) or a sound object (kind
// 0, wave). Commands go through a small queue that Update works off.
#pragma once

#include "Engine/BassLibrary.h"
#include "Engine/Timer.h"

#include <memory>
#include <string>
#include <vector>

class SoundObject;
class DirectShowObject;
class COggStream;

class CMusicPlayer
{
public:
    enum TrackKind
    {
        KindWave = 0,
        KindOggStream = 1,
        KindDirectShow = 2,
    };

    enum Command
    {
        CmdStop = 0,
        CmdPlay = 1,
        CmdPlayLooped = 2,
        CmdFloorVolume = 4,
        CmdFullVolume = 5,
        CmdFadeOut = 6,
        CmdFadeIn = 7,
        CmdNext = 8,
        CmdWaitForEnd = 9,
        CmdWaitForFadeOutPoint = 10,
        CmdReady = 11,
    };

    class CTrack
    {
    public:
        explicit CTrack(CBassLibrary* pBass) : m_pBass(pBass) {}
        CTrack(const CTrack&) = delete;
        CTrack& operator=(const CTrack&) = delete;
        ~CTrack() { Release(); }

        void Play(bool bLoop);
        void Stop();
        bool IsPlaying();
        float GetPosition();
        float GetDuration();
        // Maps the percent into the track's range, stores and applies it.
        void SetVolume(int nPercent);
        int GetVolume() const { return m_nVolume; }
        void SetVolumeRange(int nMin, int nMax);
        // Nothing for a BASS stream, whose volume is the library's
        // (CMusicPlayer::ToggleMute mutes that).
        void ToggleMute();
        // Stops and frees the engine.
        void Release();

        void SetSoundObject(SoundObject* pSound) { m_pSoundObject = pSound; }
        void SetDirectShowObject(DirectShowObject* pObject) { m_pDirectShowObject = pObject; }
        void SetOggStream(COggStream* pStream) { m_pOggStream = pStream; }
        void SetBassStream(DWORD hStream) { m_hBassStream = hStream; }
        SoundObject* GetSoundObject() const { return m_pSoundObject; }
        DirectShowObject* GetDirectShowObject() const { return m_pDirectShowObject; }
        COggStream* GetOggStream() const { return m_pOggStream; }
        DWORD GetBassStream() const { return m_hBassStream; }

    private:
        float BassBytesToSeconds(CBassLibrary::QWORD bytes);

        CBassLibrary* m_pBass;
        SoundObject* m_pSoundObject = nullptr;
        DirectShowObject* m_pDirectShowObject = nullptr;
        COggStream* m_pOggStream = nullptr;
        DWORD m_hBassStream = 0;
        int m_nVolumeMin = 0;
        int m_nVolumeMax = 100;
        int m_nVolume = 100;
    };

    class CCommandQueue
    {
    public:
        // A priority entry first drops the normal entries ahead of it.
        void Push(int nCommand, int nPriority = 0);
        // The front command (0 when empty).
        int Pop();
        bool IsEmpty() const { return m_Entries.empty(); }
        bool IsInterrupted() const { return m_bInterrupted; }
        size_t GetSize() const { return m_Entries.size(); }

    private:
        struct Entry
        {
            int nCommand;
            int nPriority;
        };
        std::vector<Entry> m_Entries;
        bool m_bInterrupted = false;
    };

    // Binds BASS from the program's folder.
    CMusicPlayer();
    // Binds BASS from the given folder (tests).
    explicit CMusicPlayer(const std::string& bassFolder);
    ~CMusicPlayer();
    CMusicPlayer(const CMusicPlayer&) = delete;
    CMusicPlayer& operator=(const CMusicPlayer&) = delete;

    bool AddTrack(const std::string& path, unsigned nResourceId, int nKind, int nVolumeMin, int nVolumeMax);
    bool AddTrack(const std::string& path, int nKind, int nVolumeMin, int nVolumeMax)
    {
        return AddTrack(path, 0, nKind, nVolumeMin, nVolumeMax);
    }
    bool AddPlaylist(const std::string& path, int nVolumeMin, int nVolumeMax);
    void Play(bool bLoop, bool bFade);
    void Stop(bool bFade);
    void StopImmediately();
    void Next(bool bLoop, bool bFade);
    void SetCurrentTrack(int nIndex) { m_nCurrentIndex = nIndex; }
    // Per frame.
    void Update();
    void SetVolume(int nPercent);
    void SetFadeInTime(float fSeconds) { m_fFadeInTime = fSeconds; }
    void SetFadeOutTime(float fSeconds) { m_fFadeOutTime = fSeconds; }
    void ToggleMute();
    CTrack* GetTrack(int nIndex);
    int GetTrackCount() const { return static_cast<int>(m_Tracks.size()); }

    int GetState() const { return m_nState; }
    int GetCurrentIndex() const { return m_nCurrentIndex; }
    int GetPlayingIndex() const { return m_nPlayingIndex; }
    int GetFullVolume() const { return m_nFullVolume; }
    bool IsBassInUse() const { return m_pBass->IsInUse(); }
    const CCommandQueue& GetQueue() const { return m_Queue; }

private:
    // Common start of Play and Next; false (after an update) without tracks.
    bool BeginSequence(bool bLoop, bool bFade);
    CTrack* GetPlayingTrack();
    void Execute(int nCommand);

    std::unique_ptr<CBassLibrary> m_pBass;
    CCommandQueue m_Queue;
    int m_nState = 0;
    std::vector<CTrack*> m_Tracks;
    int m_nCurrentIndex = -1;
    int m_nPlayingIndex = -1;
    bool m_bLoop = false;
    bool m_bFade = false;
    CAdjustableLocalTimer m_FadeInClock;
    CAdjustableLocalTimer m_FadeOutClock;
    float m_fFadeInTime = 1.0f;
    float m_fFadeOutTime = 2.0f;
    int m_nFullVolume = 100;
    int m_nFloorVolume = 0;
};
