// The playlist dialog: the user's music files (the product key's PlayList
// value) in a list view, added from the open-file dialog, removed by
// selection, and written back on OK, independently of the settings dialog.
#pragma once

#include "DialogWindow.h"

#include "Engine/Playlist.h"

#include <functional>
#include <string>
#include <vector>

class Node;

class CPlaylistDlg : public CDialogWindow
{
public:
    CPlaylistDlg(std::string fullName, Node* pSettings);

    // Adds one chosen file: the entries of a playlist (".m3u" or ".pls"),
    // or the file itself, while the list holds fewer than the renderer
    // reads. Returns how many entries were not added for that bound.
    size_t AddFile(const std::string& path);
    const CPlaylist& GetEntries() const { return m_Entries; }

    // Asks the user for files (the open-file dialog); false when cancelled.
    // Tests choose for the user.
    std::function<bool(HWND, std::vector<std::string>*)> m_ChooseFiles;
    MessageBoxFunction m_MessageBox;

protected:
    bool ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

private:
    BOOL OnInitDialog();
    void OnAdd();
    void OnRemove();
    void OnOK();
    void AppendItem(const std::string& path);

    Node* m_pSettings;
    std::string m_FullName;
    HWND m_hList = nullptr;
    CPlaylist m_Entries;
};

// The files of an open-file dialog's answer: one full path, or (several
// chosen) the folder and then each name, every piece ending with a zero.
std::vector<std::string> SplitOpenFileNames(const char* pszBuffer, size_t nFileOffset);

// The existing files a ".pls" playlist names (its FileN= lines, in file
// order), relative ones looked up beside the playlist first. False when the
// file cannot be read or is no such playlist.
bool ReadPlsPlaylist(const std::string& path, CPlaylist* pEntries);
