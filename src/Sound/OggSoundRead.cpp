#include "Engine/SoundRead.h"

#include "Engine/Log.h"

#include <algorithm>
#include <cstring>

namespace
{
size_t ReadMemory(void* pBuffer, size_t nElementSize, size_t nCount, void* pSource)
{
    auto* pMemory = static_cast<COggSoundRead::CMemorySource*>(pSource);
    if (nElementSize == 0 || pMemory->nPosition >= pMemory->nSize)
        return 0;
    // Whole elements only, never past the end of the data.
    size_t nElements = std::min(nCount, (pMemory->nSize - pMemory->nPosition) / nElementSize);
    size_t nBytes = nElements * nElementSize;
    std::memcpy(pBuffer, pMemory->pData + pMemory->nPosition, nBytes);
    pMemory->nPosition += nBytes;
    return nElements;
}

int SeekMemory(void* pSource, ogg_int64_t offset, int whence)
{
    auto* pMemory = static_cast<COggSoundRead::CMemorySource*>(pSource);
    ogg_int64_t base = 0;
    switch (whence)
    {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = static_cast<ogg_int64_t>(pMemory->nPosition);
        break;
    case SEEK_END:
        base = static_cast<ogg_int64_t>(pMemory->nSize);
        break;
    default:
        return -1;
    }
    // As fseek on a read-only file: a position before the start or past the
    // end is refused and the position stays.
    const ogg_int64_t size = static_cast<ogg_int64_t>(pMemory->nSize);
    if ((offset > 0 && base > size - offset) || base + offset < 0 || base + offset > size)
        return -1;
    pMemory->nPosition = static_cast<size_t>(base + offset);
    return 0;
}

int CloseMemory(void*)
{
    return 0;
}

long TellMemory(void* pSource)
{
    return static_cast<long>(static_cast<COggSoundRead::CMemorySource*>(pSource)->nPosition);
}

const ov_callbacks kMemoryCallbacks = {ReadMemory, SeekMemory, CloseMemory, TellMemory};
} // namespace

const ov_callbacks& COggSoundRead::GetMemoryCallbacks()
{
    return kMemoryCallbacks;
}

COggSoundRead::~COggSoundRead()
{
    Close();
}

HRESULT COggSoundRead::OpenDecoder()
{
    if (m_pFile)
    {
        // The file stays this reader's: Reset may open the decoder on it again.
        const int nResult = ov_open_callbacks(m_pFile, &m_Decoder, nullptr, 0, OV_CALLBACKS_NOCLOSE);
        if (nResult < 0)
        {
            LogPrintf(&g_Log, "  CCOggSoundRead::Open error: ov_open returned %i\n", nResult);
            return E_FAIL;
        }
    }
    else
    {
        const int nResult = ov_open_callbacks(&m_Source, &m_Decoder, nullptr, 0, kMemoryCallbacks);
        if (nResult < 0)
        {
            LogPrintf(&g_Log, "  CCOggSoundRead::Open error: ov_open_callbacks returned %i\n", nResult);
            return E_FAIL;
        }
    }
    m_bOpen = true;
    return S_OK;
}

HRESULT COggSoundRead::Open(unsigned nResourceId, const char* pszName)
{
    Close();
    if (HRSRC hResource = FindSoundResource(nResourceId, pszName))
    {
        m_hResource = LoadResource(nullptr, hResource);
        const void* pData = m_hResource ? LockResource(m_hResource) : nullptr;
        if (!pData)
        {
            LogPrintf(&g_Log, "  CCOggSoundRead::LockResource error: returned NULL\n");
            Close();
            return E_FAIL;
        }
        m_Source.pData = static_cast<const BYTE*>(pData);
        m_Source.nSize = SizeofResource(nullptr, hResource);
        m_Source.nPosition = 0;
    }
    else
    {
        m_pFile = pszName && *pszName ? std::fopen(pszName, "rb") : nullptr;
        if (!m_pFile)
        {
            LogPrintf(&g_Log, "  CCOggSoundRead::Open error: fopen call failed\n");
            return E_FAIL;
        }
    }
    if (FAILED(OpenDecoder()))
    {
        Close();
        return E_FAIL;
    }

    vorbis_info* pInfo = ov_info(&m_Decoder, -1);
    ogg_int64_t samples = ov_pcm_total(&m_Decoder, -1);
    // Every link of a chained stream must share the first one's format: the
    // decoded size and the buffer's format assume one format throughout.
    bool bSameFormat = pInfo != nullptr;
    for (long i = 1; bSameFormat && i < ov_streams(&m_Decoder); ++i)
    {
        vorbis_info* pLink = ov_info(&m_Decoder, static_cast<int>(i));
        bSameFormat = pLink && pLink->channels == pInfo->channels && pLink->rate == pInfo->rate;
    }
    const ogg_int64_t kMaxBytes = 0x7fffffff;
    if (!bSameFormat || pInfo->channels <= 0 || pInfo->rate <= 0 || samples < 0 ||
        samples > kMaxBytes / (pInfo->channels * 2))
    {
        LogPrintf(&g_Log, "  CCOggSoundRead::Open error: unsupported stream layout\n");
        Close();
        return E_FAIL;
    }
    m_Format = WAVEFORMATEX{};
    m_Format.wFormatTag = WAVE_FORMAT_PCM;
    m_Format.nChannels = static_cast<WORD>(pInfo->channels);
    m_Format.nSamplesPerSec = static_cast<DWORD>(pInfo->rate);
    m_Format.wBitsPerSample = 16;
    m_Format.nBlockAlign = static_cast<WORD>(pInfo->channels * 2);
    m_Format.nAvgBytesPerSec = m_Format.nBlockAlign * m_Format.nSamplesPerSec;
    m_Format.cbSize = 0;
    m_nDecodedSize = static_cast<unsigned>(samples * m_Format.nBlockAlign);
    if (FAILED(SeekToStart()))
    {
        LogPrintf(&g_Log, "  CCOggSoundRead::Open error: the stream cannot be read from its start\n");
        Close();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT COggSoundRead::SeekToStart()
{
    // Sample 0 is sought even right after opening: on a chained stream
    // whose first stream fits in one page, the decoder opens past that
    // stream. After such a seek its own sample position can be off by a
    // whole stream, so the reader counts what it delivers itself.
    if (ov_pcm_seek(&m_Decoder, 0) != 0)
        return E_FAIL;
    m_nBytesRead = 0;
    m_bEnded = false;
    return S_OK;
}

HRESULT COggSoundRead::Reset()
{
    if (!m_bOpen)
        return E_FAIL;
    m_Source.nPosition = 0;
    if (m_pFile)
        std::fseek(m_pFile, 0, SEEK_SET);
    if (SUCCEEDED(SeekToStart()))
        return S_OK;
    // A decoder that cannot seek back starts again on the same data.
    ov_clear(&m_Decoder);
    m_bOpen = false;
    m_Source.nPosition = 0;
    if (m_pFile)
        std::fseek(m_pFile, 0, SEEK_SET);
    if (FAILED(OpenDecoder()) || FAILED(SeekToStart()))
    {
        LogPrintf(&g_Log, "  COggSoundRead::Reset error: the stream cannot be read from its start again\n");
        Close();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT COggSoundRead::Read(unsigned nSize, BYTE* pBuffer, unsigned* pnRead)
{
    *pnRead = 0;
    if (!m_bOpen)
        return E_FAIL;
    unsigned nMissing = nSize;
    // The loop ends once at least half of the request has arrived: callers
    // read again with what is left, and the loading screen advances per call.
    while (nMissing > *pnRead)
    {
        int nBitstream = 0;
        long n = ov_read(&m_Decoder, reinterpret_cast<char*>(pBuffer + *pnRead),
                         static_cast<int>(std::min(nMissing, 4096u)), 0, 2, 1, &nBitstream);
        if (n == 0)
        {
            m_bEnded = true;
            break;
        }
        if (n < 0)
        {
            LogPrintf(&g_Log, "  COggSoundRead::Read error: error in the stream\n");
            m_nBytesRead += *pnRead;
            return E_FAIL;
        }
        *pnRead += static_cast<unsigned>(n);
        nMissing -= static_cast<unsigned>(n);
    }
    m_nBytesRead += *pnRead;
    return S_OK;
}

HRESULT COggSoundRead::Close()
{
    if (m_bOpen)
    {
        ov_clear(&m_Decoder);
        m_bOpen = false;
    }
    if (m_hResource)
    {
        FreeResource(m_hResource);
        m_hResource = nullptr;
    }
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_Source = CMemorySource{};
    return S_OK;
}

unsigned COggSoundRead::GetRemaining()
{
    if (!m_bOpen || m_bEnded || m_nBytesRead >= m_nDecodedSize)
        return 0;
    return static_cast<unsigned>((m_nDecodedSize - m_nBytesRead) / m_Format.nBlockAlign);
}

double COggSoundRead::GetTimePosition()
{
    return m_bOpen ? static_cast<double>(m_nBytesRead) / m_Format.nAvgBytesPerSec : 0.0;
}

double COggSoundRead::GetTimeTotal()
{
    return m_bOpen ? ov_time_total(&m_Decoder, -1) : 0.0;
}
