#include "Engine/Log.h"
#include "Engine/Storage.h"
#include "Harness/WineTestEnv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using Storage::CDiskStorage;
using Storage::CMainStorage;
using Storage::CMetaStorage;
using Storage::CSSSFileStorage;
using Storage::IStorageFile;
using testing::ElementsAre;
using testing::IsEmpty;

namespace
{

// A fresh folder under the temporary folder, removed with everything in it.
class CTempFolder
{
public:
    explicit CTempFolder(const char* pszName)
    {
        m_Path = TestEnv::RunPath(pszName);
        RemoveAll(m_Path);
        CreateDirectoryA(m_Path.c_str(), nullptr);
    }
    ~CTempFolder() { RemoveAll(m_Path); }

    const std::string& Path() const { return m_Path; }

    void Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream out(m_Path + "\\" + name, std::ios::binary);
        out << bytes;
    }

    void MakeFolder(const std::string& name) const { CreateDirectoryA((m_Path + "\\" + name).c_str(), nullptr); }

private:
    static void RemoveAll(const std::string& path)
    {
        WIN32_FIND_DATAA data;
        HANDLE hFind = FindFirstFileA((path + "\\*").c_str(), &data);
        if (hFind != INVALID_HANDLE_VALUE)
        {
            do
            {
                std::string name = data.cFileName;
                if (name == "." || name == "..")
                    continue;
                std::string child = path + "\\" + name;
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    RemoveAll(child);
                else
                    DeleteFileA(child.c_str());
            } while (FindNextFileA(hFind, &data));
            FindClose(hFind);
        }
        RemoveDirectoryA(path.c_str());
    }

    std::string m_Path;
};

std::string ReadAll(IStorageFile* pFile)
{
    std::string text(pFile->GetSize(), '\0');
    if (!text.empty() && !pFile->Read(&text[0], static_cast<unsigned>(text.size())))
        return "<read failed>";
    return text;
}

// A folder storage that counts what it takes back.
class CCountingStorage : public CDiskStorage
{
public:
    void CloseFile(IStorageFile* pFile) override
    {
        ++m_nClosed;
        CDiskStorage::CloseFile(pFile);
    }
    int m_nClosed = 0;
};

// ---- Program resources through the main storage ----

class MainStorageTest : public testing::Test
{
protected:
    CMainStorage m_Main;
};

TEST_F(MainStorageTest, OpensDataResourcesByNameInAnyCase)
{
    for (const char* pszName : {"DIFFUSE.XML", "diffuse.xml", "Diffuse.Xml"})
    {
        SCOPED_TRACE(pszName);
        IStorageFile* pFile = m_Main.OpenFile(pszName);
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(ReadAll(pFile), "<diffuse/>");
        m_Main.CloseFile(pFile);
    }
}

TEST_F(MainStorageTest, OnlyDataResourcesOpen)
{
    EXPECT_EQ(m_Main.OpenFile("ONLYHTML"), nullptr);
    EXPECT_EQ(m_Main.OpenFile("MISSING.XML"), nullptr);
}

TEST_F(MainStorageTest, FindsWholeNamesOfEveryResourceType)
{
    std::vector<std::string> names;
    EXPECT_TRUE(m_Main.FindFiles(".*\\.xml", &names));
    EXPECT_THAT(names, ElementsAre("DIFFUSE.XML", "SPECULAR.XML"));

    names.clear();
    EXPECT_TRUE(m_Main.FindFiles("onlyhtml", &names));
    EXPECT_THAT(names, ElementsAre("ONLYHTML"));

    names.clear();
    EXPECT_FALSE(m_Main.FindFiles("nothing.*", &names));
    EXPECT_THAT(names, IsEmpty());
}

TEST_F(MainStorageTest, FindWithoutListOnlyAnswersWhetherAnyMatched)
{
    EXPECT_TRUE(m_Main.FindFiles(".*\\.txt", nullptr));
    EXPECT_FALSE(m_Main.FindFiles(".*\\.dds", nullptr));
}

TEST_F(MainStorageTest, NumberedResourceIsListedBareAndOpenedWithNumberSign)
{
    std::vector<std::string> names;
    EXPECT_TRUE(m_Main.FindFiles("1+", &names));
    EXPECT_THAT(names, ElementsAre("111"));

    EXPECT_EQ(m_Main.OpenFile("111"), nullptr);
    IStorageFile* pFile = m_Main.OpenFile("#111");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "numbered");
    m_Main.CloseFile(pFile);
}

TEST_F(MainStorageTest, ResourceFileNeverServesPastItsBytes)
{
    IStorageFile* pFile = m_Main.OpenFile("SHARED.TXT");
    ASSERT_NE(pFile, nullptr);
    ASSERT_EQ(pFile->GetSize(), 14u);

    char buffer[32] = {};
    EXPECT_EQ(pFile->Read(buffer, 15), 0);
    EXPECT_EQ(pFile->Tell(), 0u);

    pFile->Seek(5);
    const char* pBytes = static_cast<const char*>(pFile->GetBuffer(9));
    ASSERT_NE(pBytes, nullptr);
    EXPECT_EQ(std::string(pBytes, 9), "resources");
    EXPECT_EQ(pFile->GetBuffer(10), nullptr);
    EXPECT_EQ(pFile->Tell(), 5u);

    EXPECT_NE(pFile->Read(buffer, 9), 0);
    EXPECT_EQ(pFile->Tell(), 14u);
    EXPECT_EQ(pFile->Read(buffer, 1), 0);

    pFile->Seek(-1);
    EXPECT_EQ(pFile->Read(buffer, 1), 0);
    EXPECT_EQ(pFile->GetBuffer(1), nullptr);
    m_Main.CloseFile(pFile);
}

TEST(MainStorageInstanceTest, CreatedOnFirstUseAndReplaceable)
{
    static bool s_bDeleted = false;
    struct CWatched : CMainStorage
    {
        ~CWatched() override { s_bDeleted = true; }
    };

    CMainStorage::SetInstance(nullptr);
    EXPECT_EQ(CMainStorage::PeekInstance(), nullptr);
    CMainStorage* pFirst = CMainStorage::GetInstance();
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(CMainStorage::GetInstance(), pFirst);
    EXPECT_EQ(CMainStorage::PeekInstance(), pFirst);

    auto* pWatched = new CWatched();
    CMainStorage::SetInstance(pWatched);
    EXPECT_EQ(CMainStorage::GetInstance(), pWatched);
    CMainStorage::SetInstance(nullptr);
    EXPECT_TRUE(s_bDeleted);
}

// ---- The chain with folders in front of and behind the resources ----

class StorageChainTest : public testing::Test
{
protected:
    StorageChainTest() : m_Folder("chain")
    {
        m_Folder.Write("shared.txt", "from folder");
        m_Folder.Write("folder.xml", "<folder/>");
        m_Folder.Write("second.txt", "second");
        m_Disk.SetRoot(m_Folder.Path().c_str());
    }
    ~StorageChainTest() override { m_Main.RemoveStorage(&m_Disk); }

    CTempFolder m_Folder;
    CCountingStorage m_Disk;
    CMainStorage m_Main;
};

TEST_F(StorageChainTest, FolderInFrontHidesResourceOfSameName)
{
    m_Main.AddStorage(&m_Disk, true);
    IStorageFile* pFile = m_Main.OpenFile("SHARED.TXT");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "from folder");
    m_Main.CloseFile(pFile);
    EXPECT_NE(m_Main.GetFileTime("SHARED.TXT"), 0);

    std::vector<std::string> names;
    EXPECT_TRUE(m_Main.FindFiles("shared\\.txt", &names));
    EXPECT_THAT(names, ElementsAre("shared.txt", "SHARED.TXT"));

    names.clear();
    EXPECT_TRUE(m_Main.FindFiles(".*\\.XML", &names));
    EXPECT_THAT(names, ElementsAre("folder.xml", "DIFFUSE.XML", "SPECULAR.XML"));
}

TEST_F(StorageChainTest, FolderBehindOnlyServesWhatResourcesLack)
{
    m_Main.AddStorage(&m_Disk, false);
    IStorageFile* pShared = m_Main.OpenFile("shared.txt");
    ASSERT_NE(pShared, nullptr);
    EXPECT_EQ(ReadAll(pShared), "from resources");
    m_Main.CloseFile(pShared);
    EXPECT_EQ(m_Disk.m_nClosed, 0);

    IStorageFile* pFolderOnly = m_Main.OpenFile("folder.xml");
    ASSERT_NE(pFolderOnly, nullptr);
    EXPECT_EQ(ReadAll(pFolderOnly), "<folder/>");
    m_Main.CloseFile(pFolderOnly);
    EXPECT_EQ(m_Disk.m_nClosed, 1);

    std::vector<std::string> names;
    m_Main.FindFiles("shared\\.txt", &names);
    EXPECT_THAT(names, ElementsAre("SHARED.TXT", "shared.txt"));
}

TEST_F(StorageChainTest, FileGoesBackToItsStorageOnce)
{
    m_Main.AddStorage(&m_Disk, true);
    IStorageFile* pFile = m_Main.OpenFile("second.txt");
    ASSERT_NE(pFile, nullptr);
    m_Main.CloseFile(pFile);
    EXPECT_EQ(m_Disk.m_nClosed, 1);
    m_Main.CloseFile(pFile);
    m_Main.CloseFile(nullptr);
    EXPECT_EQ(m_Disk.m_nClosed, 1);
}

TEST_F(StorageChainTest, ForeignFileIsLeftAlone)
{
    m_Main.AddStorage(&m_Disk, true);
    IStorageFile* pOwn = m_Disk.OpenFile("second.txt");
    ASSERT_NE(pOwn, nullptr);
    m_Main.CloseFile(pOwn);
    EXPECT_EQ(m_Disk.m_nClosed, 0);
    EXPECT_EQ(ReadAll(pOwn), "second");
    m_Disk.CloseFile(pOwn);
}

TEST_F(StorageChainTest, RemoveStorageClosesOnlyItsOwnFiles)
{
    CTempFolder otherFolder("other");
    otherFolder.Write("other.txt", "other");
    CCountingStorage other;
    other.SetRoot(otherFolder.Path().c_str());

    m_Main.AddStorage(&m_Disk, true);
    m_Main.AddStorage(&other, false);
    IStorageFile* pFirst = m_Main.OpenFile("shared.txt");
    IStorageFile* pSecond = m_Main.OpenFile("second.txt");
    IStorageFile* pOther = m_Main.OpenFile("other.txt");
    IStorageFile* pResource = m_Main.OpenFile("DIFFUSE.XML");
    ASSERT_TRUE(pFirst && pSecond && pOther && pResource);

    m_Main.RemoveStorage(&m_Disk);
    EXPECT_EQ(m_Disk.m_nClosed, 2);
    EXPECT_EQ(m_Main.OpenFile("second.txt"), nullptr);

    // The other files are still recorded and go back to their own storages.
    EXPECT_EQ(ReadAll(pOther), "other");
    m_Main.CloseFile(pOther);
    EXPECT_EQ(other.m_nClosed, 1);
    EXPECT_EQ(ReadAll(pResource), "<diffuse/>");
    m_Main.CloseFile(pResource);
    m_Main.RemoveStorage(&other);
}

TEST_F(StorageChainTest, StorageAddedTwiceIsRemovedWhole)
{
    m_Main.AddStorage(&m_Disk, true);
    m_Main.AddStorage(&m_Disk, false);
    std::vector<std::string> names;
    m_Main.FindFiles("second\\.txt", &names);
    EXPECT_THAT(names, ElementsAre("second.txt", "second.txt"));

    m_Main.RemoveStorage(&m_Disk);
    names.clear();
    EXPECT_FALSE(m_Main.FindFiles("second\\.txt", &names));
    EXPECT_EQ(m_Main.OpenFile("second.txt"), nullptr);
}

// ---- Folder storage ----

TEST(DiskStorageTest, RootGetsTrailingBackslash)
{
    struct RootCase
    {
        const char* folder;
        const char* root;
    };
    for (const RootCase& c : {RootCase{"data", "data\\"}, RootCase{"data\\", "data\\"}, RootCase{"data/", "data/\\"},
                              RootCase{"", ""}})
    {
        CDiskStorage disk;
        disk.SetRoot(c.folder);
        EXPECT_EQ(disk.GetRoot(), c.root) << c.folder;
    }
}

TEST(DiskStorageTest, FindFilesOnMissingAndEmptyFolders)
{
    CTempFolder folder("empty");
    CDiskStorage disk;
    std::vector<std::string> names;

    disk.SetRoot((folder.Path() + "\\missing").c_str());
    EXPECT_FALSE(disk.FindFiles(".*", &names));
    EXPECT_FALSE(disk.FindFiles(".*", nullptr));

    disk.SetRoot(folder.Path().c_str());
    EXPECT_TRUE(disk.FindFiles("x.*", &names));
    EXPECT_THAT(names, IsEmpty());
    EXPECT_TRUE(disk.FindFiles(".*", nullptr));
}

TEST(DiskStorageTest, FindFilesListsEveryEntryNameThatMatchesWhole)
{
    CTempFolder folder("find");
    folder.Write("Effect.xml", "");
    folder.Write("effect.xml.bak", "");
    folder.MakeFolder("textures.xml");
    CDiskStorage disk;
    disk.SetRoot(folder.Path().c_str());

    std::vector<std::string> names;
    EXPECT_TRUE(disk.FindFiles(".*\\.XML", &names));
    EXPECT_THAT(names, testing::UnorderedElementsAre("Effect.xml", "textures.xml"));

    names.clear();
    EXPECT_TRUE(disk.FindFiles("\\.+", &names));
    EXPECT_THAT(names, testing::UnorderedElementsAre(".", ".."));
}

TEST(DiskStorageTest, RefusesNamesThatLeaveTheRoot)
{
    CTempFolder outer("outer");
    outer.Write("secret.txt", "secret");
    outer.MakeFolder("root");
    outer.MakeFolder("root\\sub");
    outer.Write("root\\sub\\inside.txt", "inside");
    CDiskStorage disk;
    disk.SetRoot((outer.Path() + "\\root").c_str());
    std::string absolute = outer.Path() + "\\secret.txt";

    for (const char* pszName : {"..\\secret.txt", "../secret.txt", "sub\\..\\..\\secret.txt", "sub/../../secret.txt",
                                "...\\secret.txt", ". .\\secret.txt", absolute.c_str(), "\\secret.txt", "/secret.txt",
                                "Z:secret.txt", "sub\\inside.txt:stream", "", static_cast<const char*>(nullptr)})
    {
        SCOPED_TRACE(pszName ? pszName : "(null)");
        EXPECT_FALSE(CDiskStorage::IsNameInsideRoot(pszName));
        IStorageFile* pFile = disk.OpenFile(pszName);
        EXPECT_EQ(pFile, nullptr);
        disk.CloseFile(pFile);
        EXPECT_EQ(disk.GetFileTime(pszName), 0);
    }
    EXPECT_NE(g_Log.GetText().find("refused file name"), std::string::npos);

    for (const char* pszName : {"sub\\inside.txt", "sub/inside.txt", ".\\sub\\inside.txt", "sub\\.\\inside.txt"})
    {
        SCOPED_TRACE(pszName);
        IStorageFile* pFile = disk.OpenFile(pszName);
        ASSERT_NE(pFile, nullptr);
        EXPECT_EQ(ReadAll(pFile), "inside");
        disk.CloseFile(pFile);
        EXPECT_NE(disk.GetFileTime(pszName), 0);
    }
    for (const char* pszName : {"a..b", ".hidden", "..name", "name.."})
        EXPECT_TRUE(CDiskStorage::IsNameInsideRoot(pszName)) << pszName;
}

TEST(DiskStorageTest, GetFileTimeIsModificationTime)
{
    CTempFolder folder("time");
    folder.Write("stamped.txt", "x");
    std::string path = folder.Path() + "\\stamped.txt";
    // 2020-01-01 00:00:00 UTC as FILETIME.
    const int64_t kSeconds = 1577836800;
    ULARGE_INTEGER value;
    value.QuadPart = (kSeconds + 11644473600LL) * 10000000ULL;
    FILETIME time = {value.LowPart, value.HighPart};
    HANDLE hFile = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(hFile, INVALID_HANDLE_VALUE);
    SetFileTime(hFile, nullptr, nullptr, &time);
    CloseHandle(hFile);

    CDiskStorage disk;
    disk.SetRoot(folder.Path().c_str());
    EXPECT_EQ(disk.GetFileTime("stamped.txt"), kSeconds);
    EXPECT_EQ(disk.GetFileTime("missing.txt"), 0);
}

TEST(DiskStorageTest, DiskFileReadsAndLendsBuffers)
{
    CTempFolder folder("file");
    folder.Write("data.bin", "0123456789");
    CDiskStorage disk;
    disk.SetRoot(folder.Path().c_str());
    IStorageFile* pFile = disk.OpenFile("data.bin");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->GetSize(), 10u);

    pFile->Seek(2);
    const char* pFirst = static_cast<const char*>(pFile->GetBuffer(3));
    ASSERT_NE(pFirst, nullptr);
    EXPECT_EQ(std::string(pFirst, 3), "234");
    EXPECT_EQ(pFile->Tell(), 2u);

    pFile->Seek(6);
    const char* pSecond = static_cast<const char*>(pFile->GetBuffer(4));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(std::string(pSecond, 4), "6789");
    EXPECT_EQ(pFile->GetBuffer(5), nullptr);
    EXPECT_EQ(pFile->Tell(), 6u);
    pFile->ReleaseBuffer();

    char buffer[8];
    EXPECT_NE(pFile->Read(buffer, 4), 0);
    EXPECT_EQ(std::string(buffer, 4), "6789");
    EXPECT_EQ(pFile->Read(buffer, 1), 0);
    disk.CloseFile(pFile);
}

// ---- Directory container ----

struct ContainerEntry
{
    std::string name;
    std::string kind;
    std::string data;
};

void PutLittleEndian(std::string& bytes, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// A container laid out as the loader expects: directory size, directory,
// then one size-prefixed data record per entry. highOffsetBits go into the
// unused upper half of every offset.
std::string MakeContainer(const std::vector<ContainerEntry>& entries, uint32_t highOffsetBits = 0)
{
    size_t directorySize = 2;
    for (const ContainerEntry& e : entries)
        directorySize += 2 + e.name.size() + 2 + e.kind.size() + 8;
    std::string directory, records;
    PutLittleEndian(directory, entries.size(), 2);
    for (const ContainerEntry& e : entries)
    {
        PutLittleEndian(directory, e.name.size(), 2);
        directory += e.name;
        PutLittleEndian(directory, e.kind.size(), 2);
        directory += e.kind;
        uint64_t offset = 4 + directorySize + records.size();
        PutLittleEndian(directory, offset | (static_cast<uint64_t>(highOffsetBits) << 32), 8);
        PutLittleEndian(records, e.data.size(), 4);
        records += e.data;
    }
    std::string container;
    PutLittleEndian(container, directory.size(), 4);
    return container + directory + records;
}

class ContainerTest : public testing::Test
{
protected:
    ContainerTest() : m_Folder("container") { m_Disk.SetRoot(m_Folder.Path().c_str()); }

    bool OpenContainer(const std::string& bytes)
    {
        m_Folder.Write("scene.sss", bytes);
        return m_Container.Open(&m_Disk, "scene.sss");
    }

    std::vector<std::string> Keys()
    {
        std::vector<std::string> keys;
        m_Container.FindFiles(".*", &keys);
        return keys;
    }

    CTempFolder m_Folder;
    CCountingStorage m_Disk;
    CSSSFileStorage m_Container;
};

TEST_F(ContainerTest, KeysCarryTheWordForTheirKind)
{
    ASSERT_TRUE(OpenContainer(MakeContainer({{"Log01", "GO", "log"},
                                             {"Cam", "C", "camera"},
                                             {"Sun", "L", "light"},
                                             {"Bark", "M", "material"},
                                             {"Room", "Env", "environment"},
                                             {"Raw", "go", "other"},
                                             {"Plain", "", "plain"}},
                                            0xDEADBEEF)));
    EXPECT_THAT(Keys(), ElementsAre("Bark+material", "Cam+camera", "Log01+object", "Plain", "Raw", "Room+environment",
                                    "Sun+light"));

    IStorageFile* pFile = m_Container.OpenFile("Log01+object");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "log");
    m_Container.CloseFile(pFile);
    pFile = m_Container.OpenFile("Raw");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "other");
    m_Container.CloseFile(pFile);
}

TEST_F(ContainerTest, OpenIsExactWhileFindIgnoresCase)
{
    ASSERT_TRUE(OpenContainer(MakeContainer({{"Log01", "GO", "log"}})));
    EXPECT_EQ(m_Container.OpenFile("log01+object"), nullptr);
    EXPECT_EQ(m_Container.OpenFile("Log01"), nullptr);

    std::vector<std::string> keys;
    EXPECT_TRUE(m_Container.FindFiles("log01\\+object", &keys));
    EXPECT_THAT(keys, ElementsAre("Log01+object"));
    EXPECT_TRUE(m_Container.FindFiles("LOG.*", nullptr));
    EXPECT_FALSE(m_Container.FindFiles("Log", nullptr));
}

TEST_F(ContainerTest, LaterEntryOfSameKeyWins)
{
    ASSERT_TRUE(OpenContainer(MakeContainer({{"Log01", "GO", "first"}, {"Log01", "GO", "second"}})));
    EXPECT_THAT(Keys(), ElementsAre("Log01+object"));
    IStorageFile* pFile = m_Container.OpenFile("Log01+object");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(ReadAll(pFile), "second");
    m_Container.CloseFile(pFile);
}

TEST_F(ContainerTest, EmptyDirectoryAndMissingContainer)
{
    ASSERT_TRUE(OpenContainer(MakeContainer({})));
    EXPECT_THAT(Keys(), IsEmpty());

    CSSSFileStorage missing;
    EXPECT_FALSE(missing.Open(&m_Disk, "missing.sss"));
    EXPECT_EQ(missing.OpenFile("Log01+object"), nullptr);
}

// An empty entry or file still lends a valid buffer of no bytes: null would
// say that the bytes are not there.
TEST_F(ContainerTest, EmptyEntryLendsAnEmptyBuffer)
{
    ASSERT_TRUE(OpenContainer(MakeContainer({{"Nothing", "GO", ""}})));
    IStorageFile* pFile = m_Container.OpenFile("Nothing+object");
    ASSERT_NE(pFile, nullptr);
    EXPECT_EQ(pFile->GetSize(), 0u);
    EXPECT_NE(pFile->GetBuffer(0), nullptr);
    EXPECT_EQ(pFile->GetBuffer(1), nullptr);
    char c;
    EXPECT_NE(pFile->Read(&c, 0), 0);
    m_Container.CloseFile(pFile);

    m_Folder.Write("empty.bin", "");
    pFile = m_Disk.OpenFile("empty.bin");
    ASSERT_NE(pFile, nullptr);
    EXPECT_NE(pFile->GetBuffer(0), nullptr);
    EXPECT_EQ(pFile->GetBuffer(1), nullptr);
    m_Disk.CloseFile(pFile);
}

TEST_F(ContainerTest, ContainerFileGoesBackWhenStorageDies)
{
    {
        CSSSFileStorage container;
        m_Folder.Write("scene.sss", MakeContainer({{"Log01", "GO", "log"}}));
        ASSERT_TRUE(container.Open(&m_Disk, "scene.sss"));
        EXPECT_EQ(m_Disk.m_nClosed, 0);
    }
    EXPECT_EQ(m_Disk.m_nClosed, 1);
}

struct BadContainerCase
{
    const char* name;
    std::string bytes;
    std::string reason = "";
};

class BadContainerTest : public ContainerTest, public testing::WithParamInterface<BadContainerCase>
{
};

// Replaces the bytes at position with a little-endian value.
std::string Patched(std::string bytes, size_t position, uint64_t value, int width)
{
    std::string field;
    PutLittleEndian(field, value, width);
    return bytes.replace(position, width, field);
}

const std::string kGood = MakeContainer({{"Log01", "GO", "log"}, {"Bark", "M", "bark"}});
// Positions in kGood: directory size at 0, entry count at 4, first name length
// at 6, first kind length at 13, first offset at 17, first record at 42.
const size_t kFirstOffset = 17;
const size_t kFirstRecord = 42;

INSTANTIATE_TEST_SUITE_P(
    Refused, BadContainerTest,
    testing::Values(
        BadContainerCase{"EmptyFile", ""}, BadContainerCase{"ShortSizeField", std::string("\x02\x00", 2)},
        BadContainerCase{"DirectoryPastFile", Patched(kGood, 0, kGood.size(), 4)},
        BadContainerCase{"HugeDirectory", Patched(kGood, 0, 0xFFFFFFFF, 4)},
        BadContainerCase{"NoEntryCount", std::string(4, '\0')},
        BadContainerCase{"MoreEntriesThanDirectory", Patched(kGood, 4, 3, 2)},
        BadContainerCase{"NamePastDirectory", Patched(kGood, 6, 0xFFFF, 2)},
        BadContainerCase{"KindPastDirectory", Patched(kGood, 13, 200, 2)},
        BadContainerCase{"OffsetPastFile", Patched(kGood, kFirstOffset, kGood.size(), 8)},
        BadContainerCase{"RecordSizeCutOff", Patched(kGood, kFirstOffset, kGood.size() - 2, 8)},
        BadContainerCase{"RecordPastFile", Patched(kGood, kFirstRecord, 1000, 4)},
        BadContainerCase{"RecordSizeWraps", Patched(kGood, kFirstRecord, 0xFFFFFFFF, 4)},
        // Listed, but no terminated key could ever open it.
        BadContainerCase{"NulInName", MakeContainer({{std::string("Log\0" "01", 6), "GO", "log"}}),
                         "entry 0 has a NUL byte in its name"}),
    [](const testing::TestParamInfo<BadContainerCase>& info) { return std::string(info.param.name); });

TEST_P(BadContainerTest, IsRefusedAndLogged)
{
    ASSERT_TRUE(OpenContainer(kGood)) << "the unpatched container must open";
    EXPECT_THAT(Keys(), ElementsAre("Bark+material", "Log01+object"));

    size_t logged = g_Log.GetText().size();
    EXPECT_FALSE(OpenContainer(GetParam().bytes));
    EXPECT_THAT(Keys(), IsEmpty());
    EXPECT_EQ(m_Container.OpenFile("Log01+object"), nullptr);
    const std::string message = "ERROR: bad container directory in \"scene.sss\" (" + GetParam().reason;
    EXPECT_NE(g_Log.GetText().find(message, logged), std::string::npos) << g_Log.GetText().substr(logged);
    // The refused container went back to its storage: the good one and this one.
    EXPECT_EQ(m_Disk.m_nClosed, 2);
}

} // namespace
