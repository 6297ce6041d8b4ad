// The playlist's text form: entries, comments, folders, missing files and
// lines of any length.
#include "Engine/Playlist.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Leaves an empty file behind, which is enough for the lists here: entries naming these files are
// accepted although they hold no sound. The ASSERT only leaves this helper on failure, so the
// calling test still runs on.
void Touch(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fclose(f);
}

// Binary mode and an explicit size put the text on disk byte for byte, so that line feeds stay
// single and each carriage return in a file is one the test wrote.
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
        // The backslash at the end lets file names be appended directly.
        m_Folder = TestEnv::RunFolder() + "\\";
        Touch(m_Folder + "a.ogg");
        Touch(m_Folder + "b.mp3");
        // The result is not checked: a folder that already exists serves just as well.
        CreateDirectoryA((m_Folder + "Music").c_str(), nullptr);
    }
    std::string m_Folder;
};

TEST_F(PlaylistTest, FileEntriesResolveBesideTheList)
{
    const std::string list = m_Folder + "list.m3u";
    // Five lines, two tracks: the empty line, the comment and the file that does not exist are
    // dropped. The lines end in CR LF, and Load must find the files all the same, whereas Parse
    // keeps the carriage return as part of the name (see ParseCases).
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
    // In the last case the zero byte is added as a character, since a literal would end there. Cut
    // at that byte the line would read a.ogg, which exists, so the expected list of b.mp3 alone
    // shows that the line is dropped and not shortened.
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
        // Parse returns true just when an entry got into the list; text made up only of dropped
        // lines counts as a failure.
        EXPECT_EQ(playlist.Parse(c.folder, c.text), !c.expected.empty());
        // Missing files, comments and folders are dropped without a word; a zero byte is reported,
        // with the number of lines it cost.
        EXPECT_EQ(log.Text(), c.text.find('\0') == std::string::npos ? ""
                                                                      : "Playlist: lines holding a zero byte left out: 1\n");
        // Fatal on a mismatch, so the loop below never asks for an item that is not there.
        ASSERT_EQ(playlist.GetCount(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(playlist.GetItem(static_cast<int>(i)), c.expected[i]);
    }
}

std::string Repeat(const std::string& line, size_t nTimes)
{
    std::string text;
    text.reserve(line.size() * nTimes);
    for (size_t i = 0; i < nTimes; ++i)
        text += line;
    return text;
}

TEST_F(PlaylistTest, AListPastItsBoundKeepsItsFirstEntries)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t nMaxEntries;
        std::vector<std::string> expected; // beside the list
        const char* logged;
    };
    // In the first case a.ogg and the missing file use up the two places, so b.mp3 and the second
    // a.ogg are the two left out, and only a.ogg ends up in the list. The bound counts lines that
    // name something, not files that were found.
    const Case cases[] = {
        {"missing files take their places", "#c\na.ogg\n\nmissing\nb.mp3\na.ogg\n", 2, {"a.ogg"},
         "Playlist: entries past the first 2 left out: 2\n"},
        {"comments and empty lines take none", "#\n\n#\na.ogg\n\n#\nb.mp3\n", 2, {"a.ogg", "b.mp3"}, ""},
        {"no bound", "a.ogg\nb.mp3\na.ogg\n", SIZE_MAX, {"a.ogg", "b.mp3", "a.ogg"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // What the list held before stays, and counts for nothing.
        CPlaylist playlist;
        // Add takes the name without looking for a file: nothing called "before" is created, yet
        // it is counted below.
        playlist.Add("before");
        LogCapture log;
        EXPECT_TRUE(playlist.Parse(m_Folder, c.text, c.nMaxEntries));
        EXPECT_EQ(log.Text(), c.logged);
        // The expected count follows from the log: the one case that logs leaves out two entries,
        // the others none.
        EXPECT_EQ(playlist.GetLeftOutCount(), *c.logged ? 2u : 0u);
        ASSERT_EQ(playlist.GetCount(), static_cast<int>(c.expected.size()) + 1);
        // Shifted by one, because "before" holds index 0.
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(playlist.GetItem(static_cast<int>(i) + 1), m_Folder + c.expected[i]);
    }
}

TEST_F(PlaylistTest, TheBoundIsTheSameForTheValueAndForFiles)
{
    // The last entry within the bound and two past it.
    const std::string text = Repeat("a.ogg\n", CPlaylist::MaxEntries - 1) + "b.mp3\nb.mp3\na.ogg\n";
    // The text has 32767 times a.ogg, then b.mp3 as entry 32768, then two more. The different name
    // in the last place shows that the bound is neither one too low nor one too high.
    const std::string list = m_Folder + "long.m3u";
    WriteText(list, text);
    for (const bool bFile : {false, true})
    {
        SCOPED_TRACE(bFile ? "file" : "text");
        CPlaylist playlist;
        LogCapture log;
        EXPECT_TRUE(bFile ? playlist.Load(list) : playlist.Parse(m_Folder, text));
        // The bound is spelled out here and below, so a change to CPlaylist::MaxEntries has to be
        // made in these lines too.
        EXPECT_EQ(log.Text(), "Playlist: entries past the first 32768 left out: 2\n");
        EXPECT_EQ(playlist.GetLeftOutCount(), 2u);
        ASSERT_EQ(playlist.GetCount(), 32768);
        EXPECT_EQ(playlist.GetItem(32766), m_Folder + "a.ogg");
        EXPECT_EQ(playlist.GetItem(32767), m_Folder + "b.mp3");
    }
}

TEST_F(PlaylistTest, AFileKeepsWhatFitsInMemory)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
        const char* logged;
    };
    // 524 lines of 32,000 characters fit in 16 MiB after the first entry,
    // the 525th does not.
    const std::string longName(32000, 'y');
    // In the last case b.mp3 and 524 long names make the 525 entries that are kept; the 525th long
    // name, a.ogg and b.mp3 are the three left out. The short names would still fit in the
    // remaining 9,216 bytes, so the first entry that does not fit ends the taking of entries. The
    // long names match no file, which leaves b.mp3 alone in the list.
    const Case cases[] = {
        {"a comment far larger than the memory bound takes nothing",
         "#" + std::string(20 * 1024 * 1024, 'c') + "\na.ogg\n", {"a.ogg"}, ""},
        {"a line far longer than any path takes a place but no memory",
         "a.ogg\n" + std::string(17 * 1024 * 1024, 'z') + "\nb.mp3\n", {"a.ogg", "b.mp3"}, ""},
        {"entries past the memory bound", "b.mp3\n" + Repeat(longName + "\n", 525) + "a.ogg\nb.mp3\n", {"b.mp3"},
         "Playlist: entries past the first 525 left out: 3\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string list = m_Folder + "large.m3u";
        WriteText(list, c.text);
        CPlaylist playlist;
        LogCapture log;
        EXPECT_TRUE(playlist.Load(list));
        EXPECT_EQ(log.Text(), c.logged);
        ASSERT_EQ(playlist.GetCount(), static_cast<int>(c.expected.size()));
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(playlist.GetItem(static_cast<int>(i)), m_Folder + c.expected[i]);
    }
}

TEST_F(PlaylistTest, LongLinesDoNotEndTheList)
{
    // A line far longer than any path ends neither the reading nor the list.
    const std::string list = m_Folder + "long.m3u";
    // Neither long line names a file, so b.mp3 can only be item 1 if reading went on properly
    // after both.
    WriteText(list, "a.ogg\n" + std::string(5000, 'x') + "\n" + std::string(40000, 'z') + "\nb.mp3\n");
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
    // The prefix shows that GetText appends to the string it is given and does not clear it.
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
    // Two entries from the saved file and one from the parsed text.
    EXPECT_EQ(loaded.GetCount(), 3);
    // Removing an entry moves the later ones down, so b.mp3 goes from index 1 to 0.
    loaded.Remove(0);
    EXPECT_EQ(loaded.GetItem(0), m_Folder + "b.mp3");
    EXPECT_FALSE(CPlaylist().Load(m_Folder + "none.m3u"));
}
} // namespace
