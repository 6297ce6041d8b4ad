// The playlist dialog: the stored list, files added (playlists expanded),
// entries removed, and OK writing the value at once.
#include "Settings/SettingsTestSupport.h"

#include "Engine/StringUtils.h"
#include "Harness/LogCapture.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
using namespace SettingsTest;

// Runs CPlaylistDlg on the test's own thread and compares its list control and the stored PlayList
// value with what each step should leave. A test seeds the value with WriteMachine, opens the
// dialog, sets m_Chosen and then clicks Add, because the replaced file picker hands over m_Chosen
// at that moment. Message boxes are replaced too and end up in m_Boxes, so nothing waits for a
// user. The last test goes through the settings dialog instead, where the playlist dialog is modal
// and a timer callback has to do the clicking.
void WriteFile(const std::string& path, const std::string& text)
{
    // Binary mode keeps the bytes as given; text mode would turn each \r\n of the list.m3u text
    // into \r\r\n.
    std::ofstream file(path, std::ios::binary);
    file << text;
}

class PlaylistDialog : public DialogFixture
{
protected:
    void SetUp() override
    {
        DialogFixture::SetUp();
        m_Folder = TestEnv::RunPath("music");
        // The result is not checked: if the folder is already there the call fails harmlessly, and
        // WriteFile replaces the files in it.
        CreateDirectoryA(m_Folder.c_str(), nullptr);
        for (const char* pszName : {"a.mp3", "b.ogg", "c.wav", "d.flac"})
            WriteFile(m_Folder + "\\" + pszName, "x");
    }
    void TearDown() override
    {
        // A dialog closed by OK has a null m_hWnd, so this destroys only a window still open, such
        // as the one the failed-write test leaves behind.
        if (m_pPlaylist && m_pPlaylist->m_hWnd)
            DestroyWindow(m_pPlaylist->m_hWnd);
        DialogFixture::TearDown();
    }

    // May be called several times in a test. Each call replaces the dialog object, so the tests
    // close the previous window with OK or Cancel first.
    CPlaylistDlg& OpenPlaylist(const std::string& fullName = kFullName)
    {
        m_pPlaylist.reset(new CPlaylistDlg(fullName, nullptr));
        // An empty m_Chosen answers false, like a file picker that was cancelled. m_Chosen is not
        // cleared by the call, so a second Add offers the same files again.
        m_pPlaylist->m_ChooseFiles = [this](HWND, std::vector<std::string>* pFiles) {
            *pFiles = m_Chosen;
            return !m_Chosen.empty();
        };
        // A real message box would hold up the click that caused it, since PlaylistClick returns
        // only when the click is handled.
        m_pPlaylist->m_MessageBox = [this](HWND, const std::string& text, const std::string& caption, UINT) {
            m_Boxes.push_back({text, caption});
            return IDOK;
        };
        m_pPlaylist->Create(GetModuleHandleA(nullptr), IDD_PLAYLIST, nullptr);
        ShowWindow(m_pPlaylist->m_hWnd, SW_SHOW);
        // Fetched anew for each dialog, as the handle dies with its window.
        m_hList = GetDlgItem(m_pPlaylist->m_hWnd, IDC_PLAYLIST);
        return *m_pPlaylist;
    }
    std::vector<std::string> ListItems() const
    {
        std::vector<std::string> items;
        const int n = int(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i)
        {
            // Zeroed for every item, so a read that fills nothing gives an empty string and not
            // the previous item's text. Texts longer than 519 characters would be cut.
            char sz[MAX_PATH * 2] = {};
            LVITEMA item = {};
            item.iSubItem = 0;
            item.pszText = sz;
            item.cchTextMax = sizeof(sz);
            SendMessageA(m_hList, LVM_GETITEMTEXTA, WPARAM(i), LPARAM(&item));
            items.push_back(sz);
        }
        return items;
    }
    // Sent, not posted: the button's work is done when this returns, so the next line can check
    // the list or the registry.
    void PlaylistClick(int nId) { SendMessageA(GetDlgItem(m_pPlaylist->m_hWnd, nId), BM_CLICK, 0, 0); }
    std::string Path(const char* pszName) const { return m_Folder + "\\" + pszName; }

    std::string m_Folder;
    std::unique_ptr<CPlaylistDlg> m_pPlaylist;
    HWND m_hList = nullptr;
    std::vector<std::string> m_Chosen;
};

TEST_F(PlaylistDialog, TheStoredListOpensWithItsExistingFilesAndOkWritesTheEdits)
{
    // gone.mp3 is never created, so the dialog leaves it out of its list, yet it stays in the
    // stored value until OK.
    WriteMachine("PlayList", Path("a.mp3") + "\n" + Path("gone.mp3") + "\n" + Path("b.ogg") + "\n");
    OpenPlaylist();
    EXPECT_EQ(ListItems(), (std::vector<std::string>{Path("a.mp3"), Path("b.ogg")}));

    m_Chosen = {Path("c.wav"), Path("d.flac")};
    PlaylistClick(IDC_PLAYLIST_ADD);
    EXPECT_EQ(ListItems().size(), 4u);
    // Remove the first and the third: exactly those go.
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendMessageA(m_hList, LVM_SETITEMSTATE, 0, LPARAM(&state));
    SendMessageA(m_hList, LVM_SETITEMSTATE, 2, LPARAM(&state));
    PlaylistClick(IDC_PLAYLIST_REMOVE);
    // Tells a right removal from one that ignores the shift: taking item 0 and then item 2 of the
    // remaining b, c, d would remove d.flac and leave c.wav.
    EXPECT_EQ(ListItems(), (std::vector<std::string>{Path("b.ogg"), Path("d.flac")}));
    EXPECT_EQ(ReadMachine("PlayList"), Path("a.mp3") + "\n" + Path("gone.mp3") + "\n" + Path("b.ogg") + "\n")
        << "nothing before OK";
    PlaylistClick(IDOK);
    EXPECT_EQ(m_pPlaylist->m_hWnd, nullptr);
    // OK writes just what the list shows, each path followed by a newline, so the missing gone.mp3
    // is now dropped from the value too.
    EXPECT_EQ(ReadMachine("PlayList"), Path("b.ogg") + "\n" + Path("d.flac") + "\n");
}

TEST_F(PlaylistDialog, PlaylistsAddTheirEntriesAndNeverThemselves)
{
    // The entries are bare names and must resolve against the playlist's own folder. The # line
    // and the missing file add nothing.
    WriteFile(Path("list.m3u"), "#EXTM3U\r\na.mp3\r\nmissing.mp3\r\n");
    // The upper-case extension must still be recognised, or the playlist itself would be added as
    // a file.
    WriteFile(Path("UPPER.M3U"), "b.ogg\n");
    WriteFile(Path("radio.pls"), "[playlist]\nFile1=c.wav\nNumberOfEntries=1\n");
    WriteFile(Path("broken.pls"), "not a playlist\n");
    OpenPlaylist();
    m_Chosen = {Path("list.m3u"), Path("UPPER.M3U"), Path("radio.pls"), Path("broken.pls"), Path("d.flac")};
    PlaylistClick(IDC_PLAYLIST_ADD);
    // Five chosen files give four entries, in the order chosen: one from each of the first three
    // playlists, none from broken.pls, and d.flac itself.
    EXPECT_EQ(ListItems(), (std::vector<std::string>{Path("a.mp3"), Path("b.ogg"), Path("c.wav"), Path("d.flac")}));
    PlaylistClick(IDOK);
    EXPECT_EQ(ReadMachine("PlayList"), Path("a.mp3") + "\n" + Path("b.ogg") + "\n" + Path("c.wav") + "\n" +
                                           Path("d.flac") + "\n");
}

TEST_F(PlaylistDialog, CancelKeepsTheStoredListAndAnEmptyListIsWrittenEmpty)
{
    WriteMachine("PlayList", Path("a.mp3") + "\n");
    OpenPlaylist();
    m_Chosen = {Path("b.ogg")};
    PlaylistClick(IDC_PLAYLIST_ADD);
    PlaylistClick(IDCANCEL);
    EXPECT_EQ(ReadMachine("PlayList"), Path("a.mp3") + "\n");

    OpenPlaylist();
    // Item index -1 applies the state to all items. The structure is static because the lambda
    // returns its address, which must still be valid while the message is handled.
    SendMessageA(m_hList, LVM_SETITEMSTATE, WPARAM(-1), [] {
        static LVITEMA all = {};
        all.stateMask = LVIS_SELECTED;
        all.state = LVIS_SELECTED;
        return LPARAM(&all);
    }());
    PlaylistClick(IDC_PLAYLIST_REMOVE);
    PlaylistClick(IDOK);
    // Checks that the value exists apart from its text, so an empty value is not confused with a
    // deleted one.
    EXPECT_TRUE(HasMachineValue("PlayList"));
    EXPECT_EQ(ReadMachine("PlayList"), "") << "the value stays, with no text";
}

TEST_F(PlaylistDialog, AFailedWriteIsReportedAndTheListStaysOpen)
{
    // Registry key names are limited to 255 characters, so a key with this name cannot be created
    // and the write on OK fails.
    const std::string longName(300, 'y');
    OpenPlaylist(longName);
    m_Chosen = {Path("a.mp3")};
    PlaylistClick(IDC_PLAYLIST_ADD);
    PlaylistClick(IDOK);
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_NE(m_Boxes[0].text.find("Error writing to the system registry"), std::string::npos);
    // The window and its list are still there after the failure, so the edits are not lost;
    // TearDown closes it.
    EXPECT_NE(m_pPlaylist->m_hWnd, nullptr);
    EXPECT_EQ(ListItems(), std::vector<std::string>{Path("a.mp3")});
}

// A list of 40,000 entries, as the dialog saves it (a dialog from before the
// bound added without one): the renderer plays its first 32,768 and says how
// many it left out; the dialog shows it whole and saves it unchanged, and adds
// no more. A list one short of the bound takes one more file, and a playlist
// file past the bound adds its first 32,768 entries. The entries name 400
// files over and over (Wine takes long to make many files).
TEST_F(PlaylistDialog, AListPastTheBoundIsPlayedToItAndKeptWhole)
{
    const std::string folder = TestEnv::RunPath("many");
    CreateDirectoryA(folder.c_str(), nullptr);
    const int nFiles = 400;
    std::vector<std::string> files;
    // Makes 401 files, 000.mp3 to 400.mp3. The stored list repeats the first 400, and the last one
    // is kept apart as a file the list does not hold yet.
    for (int i = 0; i < nFiles + 1; ++i)
    {
        files.push_back(FormatString("%s\\%03d.mp3", folder.c_str(), i));
        // CREATE_NEW fails on a file that exists, so the folder must not hold these files from an
        // earlier run.
        const HANDLE hFile = CreateFileA(files.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
        ASSERT_NE(hFile, INVALID_HANDLE_VALUE) << files.back();
        CloseHandle(hFile);
    }
    const std::string extra = files.back();
    const int nStored = 40000;
    CPlaylist saved;
    // Add does not stop at the bound, so saved really holds 40,000 entries, each file 100 times;
    // it is Parse that cuts the list.
    for (int i = 0; i < nStored; ++i)
        saved.Add(files[static_cast<size_t>(i % nFiles)]);
    std::string value;
    saved.GetText(value);
    WriteMachine("PlayList", value);
    ASSERT_EQ(ReadMachine("PlayList"), value);

    // How the renderer reads the value at its sound set-up.
    {
        CPlaylist played;
        LogCapture log;
        played.Parse(std::string(), ReadMachine("PlayList"));
        ASSERT_EQ(played.GetCount(), 32768);
        for (int i = 0; i < played.GetCount(); ++i)
            ASSERT_EQ(played.GetItem(i), saved.GetItem(i)) << i;
        // 40000 - 32768 = 7232.
        EXPECT_TRUE(log.HasLine("Playlist: entries past the first 32768 left out: 7232")) << log.Text();
    }

    OpenPlaylist();
    ASSERT_EQ(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0), nStored);
    // Read once before the loop, because ListItems sends a message for every entry.
    const std::vector<std::string> shown = ListItems();
    for (int i = 0; i < nStored; ++i)
        ASSERT_EQ(shown[static_cast<size_t>(i)], saved.GetItem(i)) << i;
    m_Chosen = {extra, Path("a.mp3")};
    PlaylistClick(IDC_PLAYLIST_ADD);
    EXPECT_EQ(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0), nStored);
    // One box for the whole Add, with both refused files counted in it.
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].text, "The playlist holds at most 32768 files. Files not added: 2.");
    EXPECT_EQ(m_Boxes[0].caption, "Playlist");
    PlaylistClick(IDOK);
    EXPECT_EQ(ReadMachine("PlayList"), value);

    // One short of the bound: one more fits, the other does not.
    CPlaylist shorter;
    for (int i = 0; i < 32767; ++i)
        shorter.Add(saved.GetItem(i));
    std::string shorterValue;
    shorter.GetText(shorterValue);
    WriteMachine("PlayList", shorterValue);
    OpenPlaylist();
    m_Boxes.clear();
    // m_Chosen still holds the two files from before: the extra file becomes entry 32768 and a.mp3
    // is refused, hence the count of 1.
    PlaylistClick(IDC_PLAYLIST_ADD);
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].text, "The playlist holds at most 32768 files. Files not added: 1.");
    PlaylistClick(IDOK);
    EXPECT_EQ(ReadMachine("PlayList"), shorterValue + extra + "\n");
    CPlaylist kept;
    kept.Parse(std::string(), ReadMachine("PlayList"));
    EXPECT_EQ(kept.GetCount(), 32768);
    EXPECT_EQ(kept.GetLeftOutCount(), 0u);

    // A playlist file past the bound adds what its reading keeps.
    std::string m3u;
    // Two entries more than the bound, all naming files that exist, so the bound alone accounts
    // for the 2 reported below.
    for (int i = 0; i < 32770; ++i)
        m3u += FormatString("%03d.mp3\r\n", i % nFiles);
    WriteFile(folder + "\\long.m3u", m3u);
    WriteMachine("PlayList", "");
    OpenPlaylist();
    m_Boxes.clear();
    m_Chosen = {folder + "\\long.m3u"};
    PlaylistClick(IDC_PLAYLIST_ADD);
    EXPECT_EQ(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0), 32768);
    ASSERT_EQ(m_Boxes.size(), 1u);
    EXPECT_EQ(m_Boxes[0].text, "The playlist holds at most 32768 files. Files not added: 2.");
    PlaylistClick(IDCANCEL);
}

// The settings dialog's button runs the playlist dialog modally; a timer in
// its loop plays the user: it removes the first entry and presses OK.
int g_nSeenItems = -1;
void CALLBACK EditPlaylistAndPressOk(HWND, UINT, UINT_PTR nTimer, DWORD)
{
    // Looked up by its caption, since the test has no handle to a dialog that the settings dialog
    // creates. If it is not up yet, the timer simply tries again.
    HWND hPlaylist = FindWindowA(nullptr, "Playlist");
    if (!hPlaylist)
        return;
    // Stopped before the edits so that they happen once. The ID comes from the callback, because a
    // timer without a window gets its ID from the system.
    KillTimer(nullptr, nTimer);
    g_nSeenItems = int(SendDlgItemMessageA(hPlaylist, IDC_PLAYLIST, LVM_GETITEMCOUNT, 0, 0));
    LVITEMA state = {};
    state.stateMask = LVIS_SELECTED;
    state.state = LVIS_SELECTED;
    SendDlgItemMessageA(hPlaylist, IDC_PLAYLIST, LVM_SETITEMSTATE, 0, LPARAM(&state));
    SendDlgItemMessageA(hPlaylist, IDC_PLAYLIST_REMOVE, BM_CLICK, 0, 0);
    // Posted, so the modal loop handles OK after this callback has returned, not from inside it.
    PostMessageA(hPlaylist, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
}

TEST_F(PlaylistDialog, TheSettingsButtonOpensItAndItsOkSurvivesTheSettingsCancel)
{
    WriteMachine("PlayList", Path("a.mp3") + "\n" + Path("c.wav") + "\n");
    WriteMachine("UsePlaylist", "2: 1");
    Open();
    ASSERT_TRUE(Enabled(IDC_EDIT_PLAYLIST));
    // -1 tells a callback that never found the dialog from a dialog with an empty list.
    g_nSeenItems = -1;
    // Must be set before the click, which does not return until the modal dialog has closed.
    SetTimer(nullptr, 0, 50, EditPlaylistAndPressOk);
    Click(IDC_EDIT_PLAYLIST);
    EXPECT_EQ(g_nSeenItems, 2);
    EXPECT_EQ(ReadMachine("PlayList"), Path("c.wav") + "\n") << "the playlist's OK writes at once";
    Click(IDCANCEL);
    EXPECT_EQ(ReadMachine("PlayList"), Path("c.wav") + "\n") << "the settings' Cancel keeps it";
}
} // namespace
