#include "Engine/StorageFileInputStream.h"

#include "Engine/Storage.h"

#include <windows.h>

#include <algorithm>
#include <new>

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* pFile)
    : m_pFile(pFile), m_nBytesLeft(pFile->GetSize())
{
    // Fresh pages from the system come zero-filled and 64 KiB aligned, and
    // cost nothing until they are touched: clearing the buffer ourselves would
    // touch all 10 MiB for a pack of a few megabytes, and a first touch is the
    // dearest part of a read (a fault per page, 4 us each in a virtual machine).
    m_pBuffer =
        static_cast<unsigned char*>(VirtualAlloc(nullptr, BufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!m_pBuffer)
        throw std::bad_alloc();
}

StorageFileInputStream::~StorageFileInputStream()
{
    VirtualFree(m_pBuffer, 0, MEM_RELEASE);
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
