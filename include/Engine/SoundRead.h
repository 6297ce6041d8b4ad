// Sound readers: a sound source (RIFF/WAVE or Ogg Vorbis) as 16-bit PCM bytes
// and its format. A source is an RCDATA resource of the program's own module
// (by id, or by name when the id is 0) or, when no such resource exists, the
// name as a file path. A reader is used by one thread at a time.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <vorbis/vorbisfile.h>

#include <cstdio>

class CSoundRead
{
public:
    virtual ~CSoundRead() = default;
    virtual HRESULT Open(unsigned nResourceId, const char* pszName) = 0;
    // Back to the first sample.
    virtual HRESULT Reset() = 0;
    // Up to nSize bytes; *pnRead says how many arrived (0 at the end).
    virtual HRESULT Read(unsigned nSize, BYTE* pBuffer, unsigned* pnRead) = 0;
    virtual HRESULT Close() = 0;
    virtual unsigned GetSize() = 0;
    virtual WAVEFORMATEX GetFormat() = 0;
    // Samples still to decode (0 at the end; always 0 for wave data).
    virtual unsigned GetRemaining() = 0;

protected:
    // The resource of that id (or name when the id is 0), or null.
    static HRSRC FindSoundResource(unsigned nResourceId, const char* pszName);
};

class CWaveSoundRead : public CSoundRead
{
public:
    CWaveSoundRead() = default;
    CWaveSoundRead(const CWaveSoundRead&) = delete;
    CWaveSoundRead& operator=(const CWaveSoundRead&) = delete;
    ~CWaveSoundRead() override;

    HRESULT Open(unsigned nResourceId, const char* pszName) override;
    HRESULT Reset() override;
    HRESULT Read(unsigned nSize, BYTE* pBuffer, unsigned* pnRead) override;
    HRESULT Close() override;
    // What is left of the data chunk.
    unsigned GetSize() override;
    WAVEFORMATEX GetFormat() override;
    unsigned GetRemaining() override { return 0; }
    // The whole format with any extra bytes behind it; null before Open.
    const WAVEFORMATEX* GetFullFormat() const { return m_pwfx; }

private:
    WAVEFORMATEX* m_pwfx = nullptr;
    HMMIO m_hmmioIn = nullptr;
    MMCKINFO m_ckIn = {};
    MMCKINFO m_ckInRiff = {};
};

// Checks the RIFF/WAVE header and reads the format chunk: the format (with
// its extra bytes when not PCM) is allocated with new BYTE[]; E_FAIL logged.
HRESULT ReadMMIO(HMMIO hmmioIn, MMCKINFO* pckInRIFF, WAVEFORMATEX** ppwfxInfo);

class COggSoundRead : public CSoundRead
{
public:
    COggSoundRead() = default;
    COggSoundRead(const COggSoundRead&) = delete;
    COggSoundRead& operator=(const COggSoundRead&) = delete;
    ~COggSoundRead() override;

    HRESULT Open(unsigned nResourceId, const char* pszName) override;
    HRESULT Reset() override;
    HRESULT Read(unsigned nSize, BYTE* pBuffer, unsigned* pnRead) override;
    HRESULT Close() override;
    // The decoded size in bytes.
    unsigned GetSize() override { return m_nDecodedSize; }
    WAVEFORMATEX GetFormat() override { return m_Format; }
    unsigned GetRemaining() override;
    // Seconds played and in all; 0 when not open.
    double GetTimePosition();
    double GetTimeTotal();

    // Compressed data held in memory, read by the decoder through callbacks.
    struct CMemorySource
    {
        const BYTE* pData = nullptr;
        size_t nSize = 0;
        size_t nPosition = 0;
    };
    static const ov_callbacks& GetMemoryCallbacks();

private:
    // The decoder on the file or the memory source, from where that stands.
    HRESULT OpenDecoder();
    // Puts the decoder at sample 0 and the count of what was read to 0.
    HRESULT SeekToStart();

    OggVorbis_File m_Decoder = {};
    bool m_bOpen = false;
    CMemorySource m_Source;
    unsigned m_nDecodedSize = 0;
    // Bytes delivered since the start, and whether the decoder reported the
    // end of the stream.
    unsigned long long m_nBytesRead = 0;
    bool m_bEnded = false;
    WAVEFORMATEX m_Format = {};
    HGLOBAL m_hResource = nullptr;
    FILE* m_pFile = nullptr;
};
