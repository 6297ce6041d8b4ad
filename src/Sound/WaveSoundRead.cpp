#include "Engine/SoundRead.h"

#include "Engine/Log.h"

#include <cstring>

HRSRC CSoundRead::FindSoundResource(unsigned nResourceId, const char* pszName)
{
    if (nResourceId != 0)
        return FindResourceA(nullptr, MAKEINTRESOURCEA(nResourceId), MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!pszName || !*pszName)
        return nullptr;
    return FindResourceA(nullptr, pszName, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
}

namespace
{
// Decoding and buffer sizes follow from the format, so a format that cannot
// describe sound is refused here rather than divided by later.
bool IsUsableFormat(const WAVEFORMATEX& wf)
{
    return wf.nChannels != 0 && wf.nSamplesPerSec != 0 && wf.nBlockAlign != 0 && wf.nAvgBytesPerSec != 0;
}
} // namespace

HRESULT ReadMMIO(HMMIO hmmioIn, MMCKINFO* pckInRIFF, WAVEFORMATEX** ppwfxInfo)
{
    *ppwfxInfo = nullptr;
    MMRESULT mmr = mmioDescend(hmmioIn, pckInRIFF, nullptr, 0);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  ReadMMIO error: mmioDescend returned %x\n", static_cast<unsigned>(mmr));
        return E_FAIL;
    }
    if (pckInRIFF->ckid != FOURCC_RIFF || pckInRIFF->fccType != mmioFOURCC('W', 'A', 'V', 'E'))
    {
        LogPrintf(&g_Log, "  ReadMMIO error: not RIFF/WAVE format\n");
        return E_FAIL;
    }
    MMCKINFO ckIn = {};
    ckIn.ckid = mmioFOURCC('f', 'm', 't', ' ');
    mmr = mmioDescend(hmmioIn, &ckIn, pckInRIFF, MMIO_FINDCHUNK);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  ReadMMIO error: mmioDescend (MMIO_FINDCHUNK) returned %x\n", static_cast<unsigned>(mmr));
        return E_FAIL;
    }
    if (ckIn.cksize < sizeof(PCMWAVEFORMAT))
    {
        LogPrintf(&g_Log, "  ReadMMIO error: ckIn.cksize < size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    PCMWAVEFORMAT pcmWaveFormat = {};
    if (mmioRead(hmmioIn, reinterpret_cast<HPSTR>(&pcmWaveFormat), sizeof(pcmWaveFormat)) != sizeof(pcmWaveFormat))
    {
        LogPrintf(&g_Log, "  ReadMMIO error: mmioRead returned != size of PCMWAVEFORMAT\n");
        return E_FAIL;
    }
    WAVEFORMATEX* pwfx = nullptr;
    if (pcmWaveFormat.wf.wFormatTag == WAVE_FORMAT_PCM)
    {
        pwfx = reinterpret_cast<WAVEFORMATEX*>(new BYTE[sizeof(WAVEFORMATEX)]);
        std::memcpy(pwfx, &pcmWaveFormat, sizeof(pcmWaveFormat));
        pwfx->cbSize = 0;
    }
    else
    {
        // The extra-byte count follows the 16 bytes only in a chunk that
        // holds it (a 16-byte chunk has no extra bytes), and the extra bytes
        // must lie inside the chunk: reading on would take them from the
        // next chunk.
        WORD cbExtraBytes = 0;
        const bool bHoldsCount = ckIn.cksize >= sizeof(PCMWAVEFORMAT) + sizeof(WORD);
        if (bHoldsCount &&
            mmioRead(hmmioIn, reinterpret_cast<HPSTR>(&cbExtraBytes), sizeof(WORD)) != sizeof(WORD))
        {
            LogPrintf(&g_Log, "  ReadMMIO error: mmioRead returned != size of WORD\n");
            return E_FAIL;
        }
        if (bHoldsCount && cbExtraBytes > ckIn.cksize - sizeof(PCMWAVEFORMAT) - sizeof(WORD))
        {
            LogPrintf(&g_Log, "  ReadMMIO error: %u extra format bytes run past the fmt chunk\n",
                      static_cast<unsigned>(cbExtraBytes));
            return E_FAIL;
        }
        pwfx = reinterpret_cast<WAVEFORMATEX*>(new BYTE[sizeof(WAVEFORMATEX) + cbExtraBytes]);
        std::memcpy(pwfx, &pcmWaveFormat, sizeof(pcmWaveFormat));
        pwfx->cbSize = cbExtraBytes;
        if (mmioRead(hmmioIn, reinterpret_cast<HPSTR>(pwfx + 1), cbExtraBytes) != cbExtraBytes)
        {
            LogPrintf(&g_Log, "  ReadMMIO error: mmioRead returned != size of cbExtraBytes\n");
            delete[] reinterpret_cast<BYTE*>(pwfx);
            return E_FAIL;
        }
    }
    if (!IsUsableFormat(*pwfx))
    {
        LogPrintf(&g_Log, "  ReadMMIO error: the format describes no sound\n");
        delete[] reinterpret_cast<BYTE*>(pwfx);
        return E_FAIL;
    }
    mmr = mmioAscend(hmmioIn, &ckIn, 0);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  ReadMMIO error: mmioAscend returned %x\n", static_cast<unsigned>(mmr));
        delete[] reinterpret_cast<BYTE*>(pwfx);
        return E_FAIL;
    }
    *ppwfxInfo = pwfx;
    return S_OK;
}

CWaveSoundRead::~CWaveSoundRead()
{
    Close();
    delete[] reinterpret_cast<BYTE*>(m_pwfx);
}

HRESULT CWaveSoundRead::Open(unsigned nResourceId, const char* pszName)
{
    Close();
    delete[] reinterpret_cast<BYTE*>(m_pwfx);
    m_pwfx = nullptr;
    m_ckIn = MMCKINFO{};
    m_ckInRiff = MMCKINFO{};

    if (HRSRC hResource = FindSoundResource(nResourceId, pszName))
    {
        HGLOBAL hData = LoadResource(nullptr, hResource);
        DWORD dwSize = SizeofResource(nullptr, hResource);
        void* pData = hData ? LockResource(hData) : nullptr;
        if (pData && dwSize)
        {
            MMIOINFO info = {};
            info.fccIOProc = FOURCC_MEM;
            info.pchBuffer = static_cast<HPSTR>(pData);
            info.cchBuffer = static_cast<LONG>(dwSize);
            // The resource is read-only memory: the memory file is opened
            // for reading only, so nothing can ever write to it.
            m_hmmioIn = mmioOpenA(nullptr, &info, MMIO_READ);
        }
    }
    else if (pszName && *pszName)
        m_hmmioIn = mmioOpenA(const_cast<LPSTR>(pszName), nullptr, MMIO_ALLOCBUF | MMIO_READ);
    if (!m_hmmioIn)
    {
        LogPrintf(&g_Log, "  WaveOpenFile error: mmioOpen returned NULL\n");
        return E_FAIL;
    }
    HRESULT hr = ReadMMIO(m_hmmioIn, &m_ckInRiff, &m_pwfx);
    if (FAILED(hr))
    {
        Close();
        return hr;
    }
    hr = Reset();
    if (FAILED(hr))
    {
        Close();
        m_ckIn = MMCKINFO{};
    }
    return hr;
}

HRESULT CWaveSoundRead::Reset()
{
    if (!m_hmmioIn)
        return E_FAIL;
    if (mmioSeek(m_hmmioIn, m_ckInRiff.dwDataOffset + sizeof(FOURCC), SEEK_SET) == -1)
    {
        LogPrintf(&g_Log, "  WaveStartDataRead error: mmioSeek returned -1\n");
        return E_FAIL;
    }
    m_ckIn.ckid = mmioFOURCC('d', 'a', 't', 'a');
    MMRESULT mmr = mmioDescend(m_hmmioIn, &m_ckIn, &m_ckInRiff, MMIO_FINDCHUNK);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  WaveStartDataRead error: mmioDescend returned %x\n", static_cast<unsigned>(mmr));
        return E_FAIL;
    }
    // A data chunk that claims more than the source holds is a cut file:
    // refuse it rather than hand out a size nobody can read.
    LONG lEnd = mmioSeek(m_hmmioIn, 0, SEEK_END);
    if (lEnd == -1 || static_cast<unsigned long long>(m_ckIn.dwDataOffset) + m_ckIn.cksize >
                          static_cast<unsigned long long>(lEnd))
    {
        LogPrintf(&g_Log, "  WaveStartDataRead error: the data chunk runs past the end of the source\n");
        m_ckIn.cksize = 0;
        return E_FAIL;
    }
    if (mmioSeek(m_hmmioIn, static_cast<LONG>(m_ckIn.dwDataOffset), SEEK_SET) == -1)
    {
        LogPrintf(&g_Log, "  WaveStartDataRead error: mmioSeek returned -1\n");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CWaveSoundRead::Read(unsigned nSize, BYTE* pBuffer, unsigned* pnRead)
{
    *pnRead = 0;
    if (!m_hmmioIn)
        return E_FAIL;
    MMIOINFO info = {};
    MMRESULT mmr = mmioGetInfo(m_hmmioIn, &info, 0);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  WaveReadFile error: mmioGetInfo returned %x\n", static_cast<unsigned>(mmr));
        return E_FAIL;
    }
    unsigned nCount = nSize < m_ckIn.cksize ? nSize : m_ckIn.cksize;
    m_ckIn.cksize -= nCount;
    for (unsigned i = 0; i < nCount; ++i)
    {
        if (info.pchNext == info.pchEndRead)
        {
            mmr = mmioAdvance(m_hmmioIn, &info, MMIO_READ);
            if (mmr != 0)
            {
                LogPrintf(&g_Log, "  WaveReadFile error: mmioAdvance returned %x\n", static_cast<unsigned>(mmr));
                return E_FAIL;
            }
            if (info.pchNext == info.pchEndRead)
            {
                LogPrintf(&g_Log, "  WaveReadFile error: mmioinfoIn.pchNext == mmioinfoIn.pchEndRead\n");
                return E_FAIL;
            }
        }
        pBuffer[i] = static_cast<BYTE>(*info.pchNext);
        ++info.pchNext;
    }
    mmr = mmioSetInfo(m_hmmioIn, &info, 0);
    if (mmr != 0)
    {
        LogPrintf(&g_Log, "  WaveReadFile error: mmioSetInfo returned %x\n", static_cast<unsigned>(mmr));
        return E_FAIL;
    }
    *pnRead = nCount;
    return S_OK;
}

HRESULT CWaveSoundRead::Close()
{
    if (m_hmmioIn)
    {
        mmioClose(m_hmmioIn, 0);
        m_hmmioIn = nullptr;
    }
    return S_OK;
}

unsigned CWaveSoundRead::GetSize()
{
    return m_ckIn.cksize;
}

WAVEFORMATEX CWaveSoundRead::GetFormat()
{
    WAVEFORMATEX wf = {};
    if (m_pwfx)
        std::memcpy(&wf, m_pwfx, sizeof(WAVEFORMATEX));
    return wf;
}
