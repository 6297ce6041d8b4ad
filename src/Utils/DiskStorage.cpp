#include "Engine/Storage.h"

#include "Engine/Log.h"
#include "Utils/StoragePattern.h"

#include <sys/stat.h>

#include <cstring>

namespace Storage
{

CDiskFile::~CDiskFile()
{
    delete m_pScratch;
    if (m_pStream)
        std::fclose(m_pStream);
}

uint32_t CDiskFile::GetSize()
{
    long position = std::ftell(m_pStream);
    std::fseek(m_pStream, 0, SEEK_END);
    long size = std::ftell(m_pStream);
    std::fseek(m_pStream, position, SEEK_SET);
    return static_cast<uint32_t>(size);
}

int CDiskFile::Read(void* pBuffer, unsigned size)
{
    if (size == 0)
        return 1;
    return std::fread(pBuffer, size, 1, m_pStream) == 1 ? 1 : 0;
}

uint32_t CDiskFile::Tell()
{
    return static_cast<uint32_t>(std::ftell(m_pStream));
}

void CDiskFile::Seek(int position)
{
    std::fseek(m_pStream, position, SEEK_SET);
}

const void* CDiskFile::GetBuffer(unsigned size)
{
    ReleaseBuffer();
    // Never empty: the buffer of zero bytes must still be a valid pointer.
    m_pScratch = new std::vector<char>(size > 0 ? size : 1);
    uint32_t position = Tell();
    int bRead = Read(m_pScratch->data(), size);
    Seek(static_cast<int>(position));
    // A short read would hand out bytes that were never in the file.
    if (!bRead)
    {
        ReleaseBuffer();
        return nullptr;
    }
    return m_pScratch->data();
}

void CDiskFile::ReleaseBuffer()
{
    delete m_pScratch;
    m_pScratch = nullptr;
}

void CDiskStorage::SetRoot(const char* pszFolder)
{
    m_Root = pszFolder ? pszFolder : "";
    if (!m_Root.empty() && m_Root.back() != '\\')
        m_Root += '\\';
}

bool CDiskStorage::IsNameInsideRoot(const char* pszName)
{
    if (!pszName || !*pszName)
        return false;
    if (pszName[0] == '\\' || pszName[0] == '/')
        return false;
    // A colon names a drive ("C:x"), a device or an alternate stream.
    if (std::strchr(pszName, ':'))
        return false;
    // Windows drops trailing dots and spaces from a path part, so "..." and
    // ". ." climb like "..".
    const char* pszPart = pszName;
    while (true)
    {
        size_t length = std::strcspn(pszPart, "\\/");
        size_t dots = 0;
        bool bOnlyDotsAndSpaces = length > 0;
        for (size_t i = 0; i < length; ++i)
        {
            if (pszPart[i] == '.')
                ++dots;
            else if (pszPart[i] != ' ')
                bOnlyDotsAndSpaces = false;
        }
        if (bOnlyDotsAndSpaces && dots >= 2)
            return false;
        if (pszPart[length] == '\0')
            return true;
        pszPart += length + 1;
    }
}

std::string CDiskStorage::MakePath(const char* pszName) const
{
    if (!IsNameInsideRoot(pszName))
    {
        LogPrintf(&g_Log, "WARNING: refused file name outside the folder \"%s\": \"%s\"\n", m_Root.c_str(),
                  pszName ? pszName : "");
        return std::string();
    }
    return m_Root + pszName;
}

IStorageFile* CDiskStorage::OpenFile(const char* pszName)
{
    std::string path = MakePath(pszName);
    if (path.empty())
        return nullptr;
    FILE* pStream = std::fopen(path.c_str(), "rb");
    if (!pStream)
        return nullptr;
    return new CDiskFile(pStream);
}

void CDiskStorage::CloseFile(IStorageFile* pFile)
{
    delete pFile;
}

bool CDiskStorage::FindFiles(const char* pszPattern, std::vector<std::string>* pNames)
{
    // The root already ends in a backslash; an empty root is the working folder.
    std::string search = m_Root + "*";
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(search.c_str(), &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return false;
    CNamePattern pattern;
    if (pNames && pattern.Compile(pszPattern))
    {
        do
        {
            if (pattern.Matches(data.cFileName))
                pNames->push_back(data.cFileName);
        } while (FindNextFileA(hFind, &data));
    }
    FindClose(hFind);
    return true;
}

int64_t CDiskStorage::GetFileTime(const char* pszName)
{
    std::string path = MakePath(pszName);
    if (path.empty())
        return 0;
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0)
        return 0;
    return static_cast<int64_t>(status.st_mtime);
}

} // namespace Storage
