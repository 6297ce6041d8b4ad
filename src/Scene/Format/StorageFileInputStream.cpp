#include "Engine/StorageFileInputStream.h"

#include "Engine/Storage.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <new>

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* pFile)
    : m_pFile(pFile), m_nBytesLeft(pFile->GetSize())
{
    m_pBuffer = static_cast<unsigned char*>(_aligned_malloc(BufferSize, 32));
    if (!m_pBuffer)
        throw std::bad_alloc();
    std::memset(m_pBuffer, 0, BufferSize);
}

StorageFileInputStream::~StorageFileInputStream()
{
    _aligned_free(m_pBuffer);
}

bool StorageFileInputStream::Next(const void** ppData, int* pnSize)
{
    if (m_nBytesLeft == 0)
        return false;
    const uint32_t nSize = std::min<uint32_t>(BufferSize, m_nBytesLeft);
    // A short read (a disk file cut while open) would hand out bytes that
    // were never in the file: end the stream there instead.
    if (!m_pFile->Read(m_pBuffer, nSize))
    {
        m_nBytesLeft = 0;
        return false;
    }
    *ppData = m_pBuffer;
    *pnSize = static_cast<int>(nSize);
    m_nByteCount += nSize;
    m_nBytesLeft -= nSize;
    return true;
}

void StorageFileInputStream::BackUp(int nCount)
{
    m_pFile->Seek(static_cast<int>(m_pFile->Tell()) - nCount);
    m_nByteCount -= nCount;
    m_nBytesLeft += nCount;
}

bool StorageFileInputStream::Skip(int nCount)
{
    // Landing exactly on the end is a whole skip.
    if (nCount < 0 || static_cast<uint32_t>(nCount) > m_nBytesLeft)
        return false;
    m_pFile->Seek(static_cast<int>(m_pFile->Tell()) + nCount);
    m_nByteCount += nCount;
    m_nBytesLeft -= nCount;
    return true;
}

int64_t StorageFileInputStream::ByteCount() const
{
    return m_nByteCount;
}
