#include "Engine/Storage.h"

#include "Utils/StoragePattern.h"

namespace Storage
{

CResourceFile::CResourceFile(HMODULE hModule, HRSRC hResource) : m_hResource(LoadResource(hModule, hResource))
{
    const void* pData = m_hResource ? LockResource(m_hResource) : nullptr;
    uint32_t size = pData ? SizeofResource(hModule, hResource) : 0;
    SetData(static_cast<const unsigned char*>(pData), size);
}

CResourceFile::~CResourceFile()
{
    if (m_hResource)
        FreeResource(m_hResource);
}

CResourceStorage::CResourceStorage() : m_hModule(GetModuleHandleA(nullptr)) {}

IStorageFile* CResourceStorage::OpenFile(const char* pszName)
{
    if (!pszName)
        return nullptr;
    HRSRC hResource = FindResourceA(m_hModule, pszName, RT_RCDATA);
    if (!hResource)
        return nullptr;
    return new CResourceFile(m_hModule, hResource);
}

void CResourceStorage::CloseFile(IStorageFile* pFile)
{
    delete pFile;
}

namespace
{
BOOL CALLBACK CollectName(HMODULE, LPCSTR, LPSTR pszName, LONG_PTR param)
{
    auto* pNames = reinterpret_cast<std::vector<std::string>*>(param);
    if (IS_INTRESOURCE(pszName))
        pNames->push_back(std::to_string(reinterpret_cast<ULONG_PTR>(pszName)));
    else
        pNames->push_back(pszName);
    return TRUE;
}

BOOL CALLBACK CollectType(HMODULE hModule, LPSTR pszType, LONG_PTR param)
{
    EnumResourceNamesA(hModule, pszType, CollectName, param);
    return TRUE;
}
} // namespace

bool CResourceStorage::FindFiles(const char* pszPattern, std::vector<std::string>* pNames)
{
    // Listing every resource is the slow part, so it is done once.
    if (m_Names.empty())
        EnumResourceTypesA(m_hModule, CollectType, reinterpret_cast<LONG_PTR>(&m_Names));
    CNamePattern pattern;
    if (!pattern.Compile(pszPattern))
        return false;
    bool bFound = false;
    for (const std::string& name : m_Names)
    {
        if (!pattern.Matches(name))
            continue;
        if (!pNames)
            return true;
        pNames->push_back(name);
        bFound = true;
    }
    return bFound;
}

} // namespace Storage
