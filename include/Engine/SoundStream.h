// Streamed playback: COggStream decodes an Ogg Vorbis source piece by piece
// on its worker thread into DirectSoundStream, a looping three-second ring
// buffer whose watcher thread stops it once everything written has played.
#pragma once

#include "Engine/DirectSound.h"
#include "Engine/SoundThread.h"
#include "Engine/MuteState.h"

#include <string>

class COggSoundRead;

class DirectSoundStream : public CThreadImpl<DirectSoundStream>
{
public:
    enum State
    {
        None = 0,
        Stopped = 1,
        Playing = 2,
    };

    DirectSoundStream();
    ~DirectSoundStream() override;

    bool Create(IDirectSound8* pDirectSound, const WAVEFORMATEX& format);
    // Bytes that can be written without overwriting what has not played.
    DWORD GetAvailableSize();
    DWORD GetBufferSize() const { return m_Caps.dwBufferBytes; }
    // Appends the data behind what was written; refused whole when it does
    // not fit.
    bool AddSoundData(const BYTE* pData, DWORD dwSize);
    bool AddSilence();
    // Silences the ring behind what was written, without counting it as
    // written: a ring that runs on after its last data plays nothing old.
    bool ClearFreeSpace();
    WAVEFORMATEX GetFormat();
    bool Play();
    bool Stop();
    bool IsPlaying();
    // The watcher stopped the ring because everything written had played.
    bool IsEnded();
    bool IsFinished();
    bool SetVolume(int nPercent);
    int GetVolume();
    void ToggleMute();
    // Bytes written since the last Play or Stop.
    ULONGLONG GetBytesWritten();

    // The watcher thread.
    DWORD Run();

private:
    bool StopLocked();

    IDirectSoundBuffer* m_pSoundBuffer = nullptr;
    DSBCAPS m_Caps = {};
    DSBUFFERDESC m_Desc = {};
    WAVEFORMATEX m_Format = {};
    DWORD m_dwWriteOffset = 0;
    CMuteState m_Mute;
    bool m_bEnded = false;
    // 64 bits: a looped stream may run for days.
    ULONGLONG m_BytesWritten = 0;
    DWORD m_dwStartTime = 0;
    int m_nState = None;
    // Guards the ring's state (write offset, bytes written, state, ended,
    // start time) between the writer and the watcher.
    CRITICAL_SECTION m_Lock;
};

class COggStream : public CThreadImpl<COggStream>
{
public:
    enum State
    {
        None = 0,
        Stopped = 1,
        PlayingOnce = 2,
        Draining = 3,
        PlayingLooped = 4,
        PausedOnce = 5,
        PausedLooped = 6,
    };

    static const DWORD ReadBufferSize = 40960;
    static const DWORD RefillThreshold = 81920;
    // Consecutive failed fills after which the worker gives up.
    static const int MaxFailures = 10;

    COggStream();
    ~COggStream() override;
    // Ends the worker and frees reader, ring and buffer; the stream plays
    // no more.
    void Release();

    bool Init();
    bool Open(unsigned nResourceId, const std::string& name);
    bool FillBuffer();
    bool Play(bool bLoop);
    bool Stop();
    bool Pause();
    bool Resume();
    bool IsPlaying();
    int GetState();
    float GetPosition();
    float GetDuration();
    void Rewind();
    bool SetVolume(int nPercent);
    int GetVolume();
    void ToggleMute();
    DirectSoundStream* GetRing() const { return m_pRing; }

    // The worker thread.
    DWORD Run();

private:
    void SetState(int nState);

    COggSoundRead* m_pReader = nullptr;
    DirectSoundStream* m_pRing = nullptr;
    BYTE* m_pReadBuffer = nullptr;
    HLOCAL m_hReadBuffer = nullptr;
    CRITICAL_SECTION m_Lock;
    int m_nState = None;
};
