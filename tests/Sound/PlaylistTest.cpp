// The playlist's text form: entries, comments, folders, missing files and
// lines of any length.
#include "Engine/Playlist.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <string>

namespace
{
void Touch(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

void WriteText(const std::string& path, const std::string& text)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

class PlaylistTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Folder = TestEnv::RunFolder() + "\\";
        Touch(m_Folder + "a.ogg");
        Touch(m_Folder + "b.mp3");
        CreateDirectoryA((m_Folder + "Music").c_str(), nullptr);
    }
    std::string m_Folder;
};

TEST_F(PlaylistTest, FileEntriesResolveBesideTheList)
{
    const std::string list = m_Folder + "list.m3u";
    WriteText(list, "a.ogg\r\n\r\n# a comment\r\nb.mp3\r\nmissing.wav\r\n");
    CPlaylist playlist;
    ASSERT_TRUE(playlist.Load(list));
    ASSERT_EQ(playlist.GetCount(), 2);
    EXPECT_EQ(playlist.GetItem(0), m_Folder + "a.ogg");
    EXPECT_EQ(playlist.GetItem(1), m_Folder + "b.mp3");
}

TEST_F(PlaylistTest, ParseCases)
{
    struct Case
    {
        const char* name;
        std::string folder;
        std::string text;
        std::vector<std::string> expected;
    };
    const std::string a = m_Folder + "a.ogg", b = m_Folder + "b.mp3";
    const Case cases[] = {
        {"absolute entries, no final line feed", "", a + "\n" + b, {a, b}},
        {"comments and empty lines", "", "#" + a + "\n\n" + b + "\n", {b}},
        {"missing files are dropped", "", a + "\n" + m_Folder + "gone.wav\n", {a}},
        {"relative entries try the folder first", m_Folder, "a.ogg\nb.mp3\n", {a, b}},
        {"absolute entry behind a folder is kept as it is", m_Folder, a + "\n", {a}},
        {"a carriage return stays part of the entry", "", a + "\r\n", {}},
        {"empty text", "", "", {}},
        {"folders are no tracks", m_Folder, ".\nMusic\n" + m_Folder + "Music\na.ogg\n", {a}},
        {"a line with a zero byte is left out", m_Folder, std::string("a.ogg") + '\0' + ".mp3\nb.mp3\n", {b}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlaylist playlist;
        LogCapture log;
        EXPECT_EQ(playlist.Parse(c.folder, c.text), !c.expected.empty());
        EXPECT_EQ(log.Text(), c.text.find('\0') == std::string::npos ? ""
                                                                      : "Playlist: lines holding a zero byte left out: 1\n");
        ASSERT_EQ(playlist.GetCount(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(playlist.GetItem(static_cast<int>(i)), c.expected[i]);
    }
}

TEST_F(PlaylistTest, ListsFarLargerThanAnyRealOneAreRefusedWhole)
{
    std::string manyEntries = "a.ogg\n";
    for (int i = 0; i < 32768; ++i)
        manyEntries += "x\n";
    std::string manyComments = "a.ogg\n";
    for (int i = 0; i < 40000; ++i)
        manyComments += "#\n";
    const std::string large = "a.ogg\n" + std::string(4 * 1024 * 1024, '#');
    struct Case
    {
        const char* name;
        std::string text;
        const char* logged;
    } cases[] = {
        {"entries past the bound", manyEntries, "Playlist refused: more than 32768 entries\n"},
        {"bytes past the bound", large, "Playlist refused: larger than 4194304 bytes\n"},
        {"comments are no entries", manyComments, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // What the list held before stays.
        CPlaylist playlist;
        playlist.Add(m_Folder + "b.mp3");
        LogCapture log;
        EXPECT_TRUE(playlist.Parse(m_Folder, c.text));
        EXPECT_EQ(log.Text(), c.logged);
        EXPECT_EQ(playlist.GetCount(), *c.logged ? 1 : 2);

        // The same as a file.
        const std::string list = m_Folder + "large.m3u";
        WriteText(list, c.text);
        CPlaylist loaded;
        EXPECT_EQ(loaded.Load(list), !*c.logged);
        EXPECT_EQ(loaded.GetCount(), *c.logged ? 0 : 1);
    }
}

TEST_F(PlaylistTest, LongLinesDoNotEndTheList)
{
    // A line far longer than any path ends neither the reading nor the list.
    const std::string list = m_Folder + "long.m3u";
    WriteText(list, "a.ogg\n" + std::string(5000, 'x') + "\nb.mp3\n");
    CPlaylist playlist;
    ASSERT_TRUE(playlist.Load(list));
    ASSERT_EQ(playlist.GetCount(), 2);
    EXPECT_EQ(playlist.GetItem(1), m_Folder + "b.mp3");
}

TEST_F(PlaylistTest, TextSaveAndParseTwice)
{
    CPlaylist playlist;
    playlist.Add(m_Folder + "a.ogg");
    playlist.Add(m_Folder + "b.mp3");
    std::string text = "keep:";
    playlist.GetText(text);
    EXPECT_EQ(text, "keep:" + m_Folder + "a.ogg\n" + m_Folder + "b.mp3\n");

    const std::string saved = m_Folder + "saved.m3u";
    playlist.Save(saved);
    CPlaylist loaded;
    ASSERT_TRUE(loaded.Load(saved));
    EXPECT_EQ(loaded.GetCount(), 2);
    // Parsing again appends: the entries double.
    loaded.Parse("", m_Folder + "a.ogg\n");
    EXPECT_EQ(loaded.GetCount(), 3);
    loaded.Remove(0);
    EXPECT_EQ(loaded.GetItem(0), m_Folder + "b.mp3");
    EXPECT_FALSE(CPlaylist().Load(m_Folder + "none.m3u"));
}
} // namespace
