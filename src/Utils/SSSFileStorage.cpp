#include "Engine/Storage.h"

#include "Engine/Log.h"
#include "Utils/StoragePattern.h"

#include <cstring>
#include <utility>

namespace Storage
{

namespace
{
// Reads little-endian fields out of the directory block; every read checks
// what is left, and the first one that would run past the block fails all
// that follow.
class CDirectoryReader
{
public:
    explicit CDirectoryReader(const std::vector<unsigned char>& block) : m_Block(block) {}

    bool ReadU16(uint16_t& value)
    {
        uint64_t v;
        if (!ReadLittleEndian(2, v))
            return false;
        value = static_cast<uint16_t>(v);
        return true;
    }

    bool ReadU64(uint64_t& value) { return ReadLittleEndian(8, value); }

    bool ReadText(size_t length, std::string& text)
    {
        if (!Holds(length))
            return false;
        text.assign(reinterpret_cast<const char*>(m_Block.data() + m_Position), length);
        m_Position += length;
        return true;
    }

private:
    bool Holds(size_t length) const { return length <= m_Block.size() - m_Position; }

    bool ReadLittleEndian(size_t bytes, uint64_t& value)
    {
        if (!Holds(bytes))
            return false;
        value = 0;
        for (size_t i = 0; i < bytes; ++i)
            value |= static_cast<uint64_t>(m_Block[m_Position + i]) << (8 * i);
        m_Position += bytes;
        return true;
    }

    const std::vector<unsigned char>& m_Block;
    size_t m_Position = 0;
};

uint32_t ToU32(const unsigned char bytes[4])
{
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

bool ReadU32(IStorageFile* pFile, uint32_t& value)
{
    unsigned char bytes[4];
    if (!pFile->Read(bytes, sizeof(bytes)))
        return false;
    value = ToU32(bytes);
    return true;
}

// Size of the entry's data record, or false when the record does not lie
// whole inside the container. Only the offset's low 32 bits count.
bool ReadRecordSize(IStorageFile* pFile, uint64_t offset64, uint32_t fileSize, uint32_t& recordSize)
{
    uint32_t offset = static_cast<uint32_t>(offset64);
    if (offset > fileSize || fileSize - offset < 4 || offset > 0x7FFFFFFFu)
        return false;
    pFile->Seek(static_cast<int>(offset));
    if (!ReadU32(pFile, recordSize))
        return false;
    return recordSize <= fileSize - offset - 4;
}
} // namespace

CSSSFile::CSSSFile(std::vector<unsigned char>&& bytes) : m_Bytes(std::move(bytes))
{
    SetData(m_Bytes.data(), static_cast<uint32_t>(m_Bytes.size()));
}

CSSSFileStorage::~CSSSFileStorage()
{
    Close();
}

void CSSSFileStorage::Close()
{
    if (m_pFrom && m_pFile)
        m_pFrom->CloseFile(m_pFile);
    m_pFile = nullptr;
    m_pFrom = nullptr;
    m_Directory.clear();
}

std::string CSSSFileStorage::MakeKey(const std::string& name, const std::string& kind)
{
    static const std::pair<const char*, const char*> kKindWords[] = {
        {"GO", "object"}, {"C", "camera"}, {"L", "light"}, {"M", "material"}, {"Env", "environment"}};
    for (const auto& kindWord : kKindWords)
    {
        if (kind == kindWord.first)
            return name + "+" + kindWord.second;
    }
    return name;
}

bool CSSSFileStorage::Open(IStorage* pFrom, const char* pszName)
{
    Close();
    if (!pFrom)
        return false;
    m_pFile = pFrom->OpenFile(pszName);
    if (!m_pFile)
        return false;
    m_pFrom = pFrom;
    std::string reason;
    if (ReadDirectory(&reason))
        return true;
    LogPrintf(&g_Log, "ERROR: bad container directory in \"%s\" (%s), container refused\n", pszName, reason.c_str());
    Close();
    return false;
}

bool CSSSFileStorage::ReadDirectory(std::string* pReason)
{
    // The container comes from outside: every length and offset is checked
    // against the bytes that are really there before it is followed.
    uint32_t fileSize = m_pFile->GetSize();
    m_pFile->Seek(0);
    uint32_t directorySize;
    if (fileSize < 4 || !ReadU32(m_pFile, directorySize) || directorySize > fileSize - 4)
    {
        *pReason = "directory size past the end of the file";
        return false;
    }
    std::vector<unsigned char> block(directorySize);
    if (directorySize > 0 && !m_pFile->Read(block.data(), directorySize))
    {
        *pReason = "directory unreadable";
        return false;
    }

    CDirectoryReader reader(block);
    uint16_t count;
    if (!reader.ReadU16(count))
    {
        *pReason = "no entry count";
        return false;
    }
    std::map<std::string, Entry> directory;
    for (uint16_t i = 0; i < count; ++i)
    {
        Entry entry;
        uint16_t nameLength, kindLength;
        uint32_t recordSize;
        if (!reader.ReadU16(nameLength) || !reader.ReadText(nameLength, entry.m_Name) ||
            !reader.ReadU16(kindLength) || !reader.ReadText(kindLength, entry.m_Kind) ||
            !reader.ReadU64(entry.m_Offset))
        {
            *pReason = "entry " + std::to_string(i) + " runs past the directory";
            return false;
        }
        // Entries are opened by a terminated key, which would end at the NUL.
        if (entry.m_Name.find('\0') != std::string::npos)
        {
            *pReason = "entry " + std::to_string(i) + " has a NUL byte in its name";
            return false;
        }
        if (!ReadRecordSize(m_pFile, entry.m_Offset, fileSize, recordSize))
        {
            *pReason = "entry " + std::to_string(i) + " has its data past the end of the file";
            return false;
        }
        directory[MakeKey(entry.m_Name, entry.m_Kind)] = std::move(entry);
    }
    m_Directory = std::move(directory);
    return true;
}

IStorageFile* CSSSFileStorage::OpenFile(const char* pszKey)
{
    if (!pszKey || !m_pFile)
        return nullptr;
    auto it = m_Directory.find(pszKey);
    if (it == m_Directory.end())
        return nullptr;
    uint32_t recordSize;
    if (!ReadRecordSize(m_pFile, it->second.m_Offset, m_pFile->GetSize(), recordSize))
        return nullptr;
    std::vector<unsigned char> bytes(recordSize);
    if (recordSize > 0 && !m_pFile->Read(bytes.data(), recordSize))
        return nullptr;
    return new CSSSFile(std::move(bytes));
}

void CSSSFileStorage::CloseFile(IStorageFile* pFile)
{
    delete pFile;
}

bool CSSSFileStorage::FindFiles(const char* pszPattern, std::vector<std::string>* pNames)
{
    CNamePattern pattern;
    if (!pattern.Compile(pszPattern))
        return false;
    bool bFound = false;
    for (const auto& keyEntry : m_Directory)
    {
        if (!pattern.Matches(keyEntry.first))
            continue;
        if (!pNames)
            return true;
        pNames->push_back(keyEntry.first);
        bFound = true;
    }
    return bFound;
}

} // namespace Storage
