/*
 * Runs the playlist dialog from reading the stored value to writing it back. The text read from
 * the registry is parsed into rows when the dialog opens; adding and removing change the list view
 * and m_Entries together, and OK writes m_Entries out as text. Row i of the list view and entry i
 * of m_Entries must stay the same file, because removal uses one index for both. The free
 * functions turn an open-file answer or a \".pls\" file into paths.
 */
#include "PlaylistDlg.h"

#include "ScreensaverEntry.h"
#include "SettingsDlg.h"
#include "SettingsResources.h"

#include "Engine/LanguageTable.h"
#include "Engine/Registry.h"
#include "Engine/StringUtils.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <limits>

namespace
{
// The open-file dialog's buffer: many files of long paths fit.
const size_t kFileBufferChars = 65535;
// As the playlist files' own reader: longer lines end the reading.
const size_t kMaxLineChars = 2022;

// The text after the last dot in lower case, without the dot: \"B.MP3\" gives \"mp3\". A dot that
// stands before the last slash belongs to a folder, so \"C:\\Old.set\\track\" gives an empty
// string.
std::string LowerExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    const size_t slash = path.find_last_of("\\/");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string extension = path.substr(dot + 1);
    for (char& c : extension)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// The open-file dialog wants pairs of label and pattern, each ended by a zero, and one more zero
// after the last pair. The zeros are appended as single characters, because a literal holding them
// would be cut at the first.
std::string BuildFilter()
{
    const char* const kFixed[][2] = {
        {"MP3 (*.mp3)", "*.mp3"},
        {"Windows Media Audio (*.wma)", "*.wma"},
        {"Advanced Audio Coding (*.aac)", "*.aac"},
        {"Ogg Vorbis (*.ogg)", "*.ogg"},
        {"Advanced Audio Coding (*.m4a)", "*.m4a"},
        {"FLAC (*.flac)", "*.flac"},
        {"Windows Audio File (*.wav)", "*.wav"},
        {"MIDI File (*.mid)", "*.mid"},
    };
    std::string filter;
    auto add = [&filter](const std::string& label, const std::string& patterns) {
        filter += label;
        filter += '\0';
        filter += patterns;
        filter += '\0';
    };
    add(TranslateString("All supported files") + " (*.m3u,*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid)",
        "*.m3u;*.pls;*.mp3;*.wma;*.aac;*.ogg;*.m4a;*.flac;*.wav;*.mid");
    add(TranslateString("Playlist Files") + " (*.m3u,*.pls)", "*.m3u;*.pls");
    for (const auto& entry : kFixed)
        add(entry[0], entry[1]);
    filter += '\0';
    return filter;
}

// A list view repaints at every item put in or taken out: for a long list
// that takes minutes. One repaint after the whole change instead.
void PauseListRedraw(HWND hList, bool bPause)
{
    // Turning redraw back on does not repaint what changed meanwhile, hence the invalidation after
    // it. Each pause needs its matching call with false, or the list stays frozen.
    SendMessageA(hList, WM_SETREDRAW, bPause ? FALSE : TRUE, 0);
    if (!bPause)
        InvalidateRect(hList, nullptr, TRUE);
}

bool ChooseFilesWithDialog(HWND hOwner, std::vector<std::string>* pFiles)
{
    // Kept in a local because ofn holds only a pointer to it, which has to stay valid during the
    // dialog.
    const std::string filter = BuildFilter();
    // The zero fill matters: a first character of zero tells the dialog that no file name is
    // preset.
    std::vector<char> files(kFileBufferChars, '\0');
    char szTitle[MAX_PATH + 1] = {};
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hOwner;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = files.data();
    ofn.nMaxFile = DWORD(files.size());
    ofn.lpstrFileTitle = szTitle;
    ofn.nMaxFileTitle = sizeof(szTitle);
    ofn.lpstrDefExt = "*.*";
    // With multiple selection, OFN_EXPLORER makes the dialog separate the names by zeros, the form
    // SplitOpenFileNames reads.
    ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_ALLOWMULTISELECT;
    // Cancelling and failing, for instance because the chosen names outgrow the buffer, both
    // return false and leave *pFiles as it was.
    if (!GetOpenFileNameA(&ofn))
    {
        CommDlgExtendedError();
        return false;
    }
    *pFiles = SplitOpenFileNames(files.data(), ofn.nFileOffset);
    return true;
}
} // namespace

// The character before the offset tells the two forms apart. In \"C:\\Music\\a.mp3\" the offset is
// 9 and character 8 is a backslash, so it is one path. With several files, character 8 is the zero
// that ends \"C:\\Music\", and the names start at 9.
std::vector<std::string> SplitOpenFileNames(const char* pszBuffer, size_t nFileOffset)
{
    std::vector<std::string> files;
    // One file: the offset points into the full path.
    if (nFileOffset == 0 || pszBuffer[nFileOffset - 1] != '\0')
    {
        if (*pszBuffer)
            files.push_back(pszBuffer);
        return files;
    }
    std::string folder = pszBuffer;
    // A drive's root, such as \"C:\\\", already ends with a backslash and gets no second one.
    if (folder.empty() || folder.back() != '\\')
        folder += '\\';
    // Steps over each name and its zero; an empty name ends the list, so the buffer must close
    // with two zeros.
    for (const char* pszName = pszBuffer + nFileOffset; *pszName; pszName += std::strlen(pszName) + 1)
        files.push_back(folder + pszName);
    return files;
}

bool ReadPlsPlaylist(const std::string& path, CPlaylist* pEntries)
{
    std::ifstream file(path);
    if (!file)
        return false;
    std::string line;
    std::string text;
    bool bHeader = false;
    while (std::getline(file, line) && line.size() <= kMaxLineChars)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The lower-case copy serves the comparisons only. It has the same length as the line, so
        // positions found in it also fit the original, from which the path is taken with its case
        // kept.
        std::string lower = line;
        for (char& c : lower)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (lower == "[playlist]")
            bHeader = true;
        // FileN=path; the other keys (titles, lengths, the count) say nothing
        // about which files play.
        const size_t equals = lower.find('=');
        // Only digits may stand between \"file\" and the equals sign, and at least one.
        // \"File12=a.mp3\" passes: the equals sign is at 6, and so is the first non-digit from 4
        // on. \"File=a.mp3\" fails with the sign at 4, \"FileX1=a.mp3\" with a non-digit at 4.
        if (lower.compare(0, 4, "file") != 0 || equals == std::string::npos || equals == 4 ||
            lower.find_first_not_of("0123456789", 4) != equals)
            continue;
        text += line.substr(equals + 1) + "\n";
    }
    // The header may stand on any line read; without it the collected paths are dropped and
    // pEntries is not touched.
    if (!bHeader)
        return false;
    pEntries->Parse(GetDirectoryOfPath(path), text);
    return true;
}

CPlaylistDlg::CPlaylistDlg(std::string fullName, Node* pSettings)
    : m_pSettings(pSettings), m_FullName(std::move(fullName))
{
    // Both functions are public members, so a caller can replace these defaults before the dialog
    // runs.
    m_ChooseFiles = ChooseFilesWithDialog;
    m_MessageBox = SystemMessageBox();
}

bool CPlaylistDlg::ProcessWindowMessage(HWND /*hWnd*/, UINT uMsg, WPARAM wParam, LPARAM /*lParam*/,
                                        LRESULT* pResult)
{
    *pResult = 0;
    switch (uMsg)
    {
    case WM_INITDIALOG:
        *pResult = OnInitDialog();
        return true;
    case WM_CLOSE:
        // Closing the window and Cancel end the same way: nothing is written, so the stored list
        // stays as it was.
        EndDialog(0);
        return true;
    case WM_COMMAND:
        if (HIWORD(wParam) != BN_CLICKED)
            return false;
        switch (LOWORD(wParam))
        {
        case IDC_PLAYLIST_ADD:
            OnAdd();
            return true;
        case IDC_PLAYLIST_REMOVE:
            OnRemove();
            return true;
        case IDCANCEL:
            EndDialog(0);
            return true;
        case IDOK:
            OnOK();
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

BOOL CPlaylistDlg::OnInitDialog()
{
    m_hList = GetItem(IDC_PLAYLIST);
    std::string columnText = "FileName" + std::string(98, ' ');
    LVCOLUMNA column = {};
    column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    // The column is sized by measuring the heading with its 98 trailing blanks, 106 characters in
    // all, and adding 15 pixels, so the width follows the list's font.
    column.cx = int(SendMessageA(m_hList, LVM_GETSTRINGWIDTHA, 0, reinterpret_cast<LPARAM>(columnText.c_str()))) + 15;
    column.pszText = &columnText[0];
    SendMessageA(m_hList, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));

    std::string text;
    ReadRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(m_FullName).c_str(), "PlayList", &text, true);
    // All of it, even past what the renderer plays: a list stored before
    // that bound, or by hand, must not lose its end at the next OK.
    CPlaylist stored;
    stored.Parse("", text, std::numeric_limits<size_t>::max());
    PauseListRedraw(m_hList, true);
    // Uses AppendItem rather than AddFile, because AddFile applies the bound and would also expand
    // an entry that names a playlist.
    for (int i = 0; i < stored.GetCount(); ++i)
        AppendItem(stored.GetItem(i));
    PauseListRedraw(m_hList, false);

    g_Languages.SetTextBlock("Screensaver Settings Dialog");
    TranslateDialog(m_hWnd);
    return TRUE;
}

// Puts the path at the end of both the list view and m_Entries, which keeps their indexes equal.
// It checks no bound itself; that is left to the caller.
void CPlaylistDlg::AppendItem(const std::string& path)
{
    LVITEMA item = {};
    item.mask = LVIF_TEXT;
    item.iItem = int(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));
    std::string text = path;
    item.pszText = &text[0];
    SendMessageA(m_hList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    m_Entries.Add(path);
}

size_t CPlaylistDlg::AddFile(const std::string& path)
{
    // The list takes no more than the renderer reads of it.
    size_t nNotAdded = 0;
    auto add = [&](const std::string& entry) {
        if (static_cast<size_t>(m_Entries.GetCount()) < CPlaylist::MaxEntries)
            AppendItem(entry);
        else
            ++nNotAdded;
    };
    // A playlist stands for its entries; it is no music itself.
    const std::string extension = LowerExtension(path);
    if (extension == "m3u" || extension == "pls")
    {
        CPlaylist list;
        if (extension == "m3u")
            list.Load(path);
        else
            ReadPlsPlaylist(path, &list);
        // Entries that the playlist object itself left out count as not added, along with those
        // that find this list full below. With room for one more and a playlist of three read in
        // full, one is added and two are counted.
        nNotAdded += list.GetLeftOutCount();
        for (int i = 0; i < list.GetCount(); ++i)
            add(list.GetItem(i));
        return nNotAdded;
    }
    add(path);
    return nNotAdded;
}

void CPlaylistDlg::OnAdd()
{
    std::vector<std::string> files;
    if (!m_ChooseFiles(m_hWnd, &files))
        return;
    // The count is summed over all chosen files, so the user gets one message at the end instead
    // of one per file.
    size_t nNotAdded = 0;
    PauseListRedraw(m_hList, true);
    for (const std::string& file : files)
        nNotAdded += AddFile(file);
    PauseListRedraw(m_hList, false);
    if (nNotAdded > 0)
        m_MessageBox(m_hWnd,
                     FormatString(TranslateFormat("The playlist holds at most %u files. Files not added: %u."),
                                  static_cast<unsigned>(CPlaylist::MaxEntries), static_cast<unsigned>(nNotAdded)),
                     TranslateString("Playlist"), MB_ICONWARNING);
}

void CPlaylistDlg::OnRemove()
{
    if (SendMessageA(m_hList, LVM_GETSELECTEDCOUNT, 0, 0) == 0)
        return;
    PauseListRedraw(m_hList, true);
    // The index moves on only when nothing was deleted, because the next row slides into the freed
    // place. With rows 0 to 3 and 1 and 2 selected, both deletions happen at index 1; old row 3
    // then stands there, and the loop ends at a count of 2.
    for (int i = 0; i < int(SendMessageA(m_hList, LVM_GETITEMCOUNT, 0, 0));)
    {
        if (SendMessageA(m_hList, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) & LVIS_SELECTED)
        {
            SendMessageA(m_hList, LVM_DELETEITEM, WPARAM(i), 0);
            m_Entries.Remove(i);
        }
        else
            ++i;
    }
    PauseListRedraw(m_hList, false);
}

void CPlaylistDlg::OnOK()
{
    std::string text;
    m_Entries.GetText(text);
    // Key, value name and last argument match the read in OnInitDialog, so the next opening finds
    // what was stored here.
    if (FAILED(WriteRegistryString(HKEY_LOCAL_MACHINE, ProductSettingsKey(m_FullName).c_str(), "PlayList", text,
                                   true)))
    {
        // The list stays open, so that nothing the user chose is lost.
        ShowRegistryWriteError(m_MessageBox, m_hWnd);
        return;
    }
    EndDialog(0);
}
