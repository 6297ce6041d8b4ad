// The storage chain: every loader opens its data by name through the main
// storage, which searches the program's own data resources and whatever
// folder storages were put in front of or behind them. A file belongs to the
// storage that handed it out and goes back to that storage's CloseFile.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace Storage
{

class IStorageFile
{
public:
    IStorageFile() = default;
    IStorageFile(const IStorageFile&) = delete;
    IStorageFile& operator=(const IStorageFile&) = delete;

    virtual uint32_t GetSize() = 0;
    // Non-zero when all size bytes were copied and the position moved on.
    virtual int Read(void* pBuffer, unsigned size) = 0;
    virtual uint32_t Tell() = 0;
    // Counted from the start of the file.
    virtual void Seek(int position) = 0;
    // size bytes from the current position without moving it; null when the
    // file does not hold that many bytes there.
    virtual const void* GetBuffer(unsigned size) = 0;
    virtual void ReleaseBuffer() = 0;
    virtual ~IStorageFile() = default;
};

class IStorage
{
public:
    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;

    // Null when this storage holds no file of that name.
    virtual IStorageFile* OpenFile(const char* pszName) = 0;
    // Takes back and deletes a file this storage handed out; null is allowed.
    virtual void CloseFile(IStorageFile* pFile) = 0;
    // Appends the names that the pattern (an ECMAScript expression, case
    // ignored) matches whole.
    virtual bool FindFiles(const char* pszPattern, std::vector<std::string>* pNames) = 0;
    // Modification time in seconds since 1970 UTC; 0 means unknown.
    virtual int64_t GetFileTime(const char* pszName);
    virtual ~IStorage() = default;
};

// A file on disk. Keeps at most one GetBuffer scratch buffer alive.
class CDiskFile : public IStorageFile
{
public:
    explicit CDiskFile(FILE* pStream) : m_pStream(pStream) {}
    ~CDiskFile() override;

    uint32_t GetSize() override;
    int Read(void* pBuffer, unsigned size) override;
    uint32_t Tell() override;
    void Seek(int position) override;
    const void* GetBuffer(unsigned size) override;
    void ReleaseBuffer() override;

private:
    FILE* m_pStream;
    std::vector<char>* m_pScratch = nullptr;
};

// Reads bytes that stay in memory while the file is open; a read or buffer
// that would run past the data is refused.
class CMemoryFile : public IStorageFile
{
public:
    uint32_t GetSize() override { return m_Size; }
    int Read(void* pBuffer, unsigned size) override;
    uint32_t Tell() override { return m_Position; }
    void Seek(int position) override;
    const void* GetBuffer(unsigned size) override;
    void ReleaseBuffer() override {}

protected:
    void SetData(const unsigned char* pData, uint32_t size);

private:
    bool HoldsFromPosition(unsigned size) const;

    const unsigned char* m_pData = nullptr;
    uint32_t m_Size = 0;
    uint32_t m_Position = 0;
};

// A data resource of the program, read straight from the locked resource.
class CResourceFile : public CMemoryFile
{
public:
    CResourceFile(HMODULE hModule, HRSRC hResource);
    ~CResourceFile() override;

private:
    HGLOBAL m_hResource;
};

// One container entry, copied out of the container file.
class CSSSFile : public CMemoryFile
{
public:
    explicit CSSSFile(std::vector<unsigned char>&& bytes);

private:
    std::vector<unsigned char> m_Bytes;
};

// A folder on disk. Names are taken relative to the root and may not leave it.
class CDiskStorage : public IStorage
{
public:
    void SetRoot(const char* pszFolder);
    const std::string& GetRoot() const { return m_Root; }

    IStorageFile* OpenFile(const char* pszName) override;
    void CloseFile(IStorageFile* pFile) override;
    bool FindFiles(const char* pszPattern, std::vector<std::string>* pNames) override;
    int64_t GetFileTime(const char* pszName) override;

    // Names come from pack data: one that is absolute, names a drive or a
    // stream, or climbs with ".." would reach outside the root.
    static bool IsNameInsideRoot(const char* pszName);

private:
    // root + name, or empty when the name is refused.
    std::string MakePath(const char* pszName) const;

    std::string m_Root;
};

// The RT_RCDATA resources of the program's own executable, by name (case
// ignored, "#123" for numbered ones).
class CResourceStorage : public IStorage
{
public:
    CResourceStorage();

    IStorageFile* OpenFile(const char* pszName) override;
    void CloseFile(IStorageFile* pFile) override;
    // Lists the names of every resource of every type, numbered ones as bare
    // decimal numbers.
    bool FindFiles(const char* pszPattern, std::vector<std::string>* pNames) override;

private:
    HMODULE m_hModule;
    std::vector<std::string> m_Names;
};

// A read-only directory container inside a file of another storage.
class CSSSFileStorage : public IStorage
{
public:
    struct Entry
    {
        std::string m_Name;
        std::string m_Kind;
        uint64_t m_Offset = 0;
    };

    CSSSFileStorage() = default;
    ~CSSSFileStorage() override;

    // False when the file is missing or its directory is not sound (logged).
    bool Open(IStorage* pFrom, const char* pszName);

    IStorageFile* OpenFile(const char* pszKey) override;
    void CloseFile(IStorageFile* pFile) override;
    bool FindFiles(const char* pszPattern, std::vector<std::string>* pNames) override;

    // Entry name, "+" and the word for its kind; the bare name for other kinds.
    static std::string MakeKey(const std::string& name, const std::string& kind);

private:
    // False with the reason when the directory is not sound.
    bool ReadDirectory(std::string* pReason);
    void Close();

    IStorageFile* m_pFile = nullptr;
    IStorage* m_pFrom = nullptr;
    std::map<std::string, Entry> m_Directory;
};

// A search chain over storages it does not own.
class CMetaStorage : public IStorage
{
public:
    void AddStorage(IStorage* pStorage, bool bAtFront);
    // Closes what is still open from the storage, then drops it from the order.
    void RemoveStorage(IStorage* pStorage);

    IStorageFile* OpenFile(const char* pszName) override;
    // The storage of the chain that handed out a file still open; null for
    // files the chain did not hand out.
    IStorage* GetFileOwner(IStorageFile* pFile) const;
    // Files the chain did not hand out are left alone.
    void CloseFile(IStorageFile* pFile) override;
    bool FindFiles(const char* pszPattern, std::vector<std::string>* pNames) override;
    int64_t GetFileTime(const char* pszName) override;

private:
    std::vector<IStorage*> m_Storages;
    std::map<IStorageFile*, IStorage*> m_OpenFiles;
};

// The chain every loader uses; starts with the program's own resources.
class CMainStorage : public CMetaStorage
{
public:
    CMainStorage();

    static CMainStorage* GetInstance();
    // Puts another instance in place and deletes the previous one.
    static void SetInstance(CMainStorage* pStorage);
    static CMainStorage* PeekInstance();

    // The program's own resources alone, for readers that must not take data
    // from folders added to the chain.
    IStorage* GetResourceStorage() { return &m_ResourceStorage; }

private:
    CResourceStorage m_ResourceStorage;
};

} // namespace Storage
