#include "Engine/Storage.h"

#include "Engine/Log.h"
#include "Utils/StoragePattern.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace Storage
{

bool CNamePattern::Compile(const char* pszPattern)
{
    try
    {
        m_Expression = std::regex(pszPattern ? pszPattern : "", std::regex::ECMAScript | std::regex::icase);
        return true;
    }
    catch (const std::regex_error&)
    {
        LogPrintf(&g_Log, "ERROR: bad file name pattern \"%s\"\n", pszPattern ? pszPattern : "");
        return false;
    }
}

bool CNamePattern::Matches(const std::string& name) const
{
    return std::regex_match(name, m_Expression);
}

int64_t IStorage::GetFileTime(const char* /*pszName*/)
{
    return 0;
}

void CMemoryFile::SetData(const unsigned char* pData, uint32_t size)
{
    m_pData = pData;
    m_Size = size;
    m_Position = 0;
}

bool CMemoryFile::HoldsFromPosition(unsigned size) const
{
    return m_Position <= m_Size && size <= m_Size - m_Position;
}

int CMemoryFile::Read(void* pBuffer, unsigned size)
{
    // Callers size their reads by GetSize; a read past the data copies nothing.
    if (!HoldsFromPosition(size))
        return 0;
    if (size > 0)
        std::memcpy(pBuffer, m_pData + m_Position, size);
    m_Position += size;
    return 1;
}

void CMemoryFile::Seek(int position)
{
    // A negative position lands far past the data, where every read fails.
    m_Position = static_cast<uint32_t>(position);
}

const void* CMemoryFile::GetBuffer(unsigned size)
{
    if (!HoldsFromPosition(size))
        return nullptr;
    // An empty file may have no data pointer; null would mean "not there".
    static const unsigned char s_NoBytes = 0;
    return m_pData ? m_pData + m_Position : &s_NoBytes;
}

void CMetaStorage::AddStorage(IStorage* pStorage, bool bAtFront)
{
    if (bAtFront)
        m_Storages.insert(m_Storages.begin(), pStorage);
    else
        m_Storages.push_back(pStorage);
}

void CMetaStorage::RemoveStorage(IStorage* pStorage)
{
    for (auto it = m_OpenFiles.begin(); it != m_OpenFiles.end();)
    {
        if (it->second == pStorage)
        {
            pStorage->CloseFile(it->first);
            it = m_OpenFiles.erase(it);
        }
        else
        {
            ++it;
        }
    }
    // Every listing goes: whoever removes a storage is about to delete it.
    m_Storages.erase(std::remove(m_Storages.begin(), m_Storages.end(), pStorage), m_Storages.end());
}

IStorageFile* CMetaStorage::OpenFile(const char* pszName)
{
    for (IStorage* pStorage : m_Storages)
    {
        if (IStorageFile* pFile = pStorage->OpenFile(pszName))
        {
            m_OpenFiles[pFile] = pStorage;
            return pFile;
        }
    }
    return nullptr;
}

IStorage* CMetaStorage::GetFileOwner(IStorageFile* pFile) const
{
    auto it = m_OpenFiles.find(pFile);
    return it == m_OpenFiles.end() ? nullptr : it->second;
}

void CMetaStorage::CloseFile(IStorageFile* pFile)
{
    auto it = m_OpenFiles.find(pFile);
    if (it == m_OpenFiles.end())
        return;
    IStorage* pOwner = it->second;
    m_OpenFiles.erase(it);
    pOwner->CloseFile(pFile);
}

bool CMetaStorage::FindFiles(const char* pszPattern, std::vector<std::string>* pNames)
{
    bool bFound = false;
    for (IStorage* pStorage : m_Storages)
    {
        if (pStorage->FindFiles(pszPattern, pNames))
            bFound = true;
    }
    return bFound;
}

int64_t CMetaStorage::GetFileTime(const char* pszName)
{
    for (IStorage* pStorage : m_Storages)
    {
        int64_t time = pStorage->GetFileTime(pszName);
        if (time != 0)
            return time;
    }
    return 0;
}

namespace
{
// Deletes the instance at exit.
std::unique_ptr<CMainStorage>& MainStorageHolder()
{
    static std::unique_ptr<CMainStorage> s_pInstance;
    return s_pInstance;
}
} // namespace

CMainStorage::CMainStorage()
{
    AddStorage(&m_ResourceStorage, false);
}

CMainStorage* CMainStorage::GetInstance()
{
    std::unique_ptr<CMainStorage>& pInstance = MainStorageHolder();
    if (!pInstance)
        pInstance.reset(new CMainStorage());
    return pInstance.get();
}

void CMainStorage::SetInstance(CMainStorage* pStorage)
{
    std::unique_ptr<CMainStorage>& pInstance = MainStorageHolder();
    if (pInstance.get() != pStorage)
        pInstance.reset(pStorage);
}

CMainStorage* CMainStorage::PeekInstance()
{
    return MainStorageHolder().get();
}

} // namespace Storage
