// The user's list of music files, one path per line. The same text is a
// playlist file (relative entries are looked up beside the list first) and
// the "PlayList" settings value. Entries naming no existing file (a folder is
// none) are left out when the list is read; a list far larger than any real
// one is refused whole, with a line in the log.
#pragma once

#include <string>
#include <vector>

class CPlaylist
{
public:
    // Reads the file and adds its existing entries; false when the list is
    // empty afterwards.
    bool Load(const std::string& path);
    // One entry per line, CR LF line ends.
    void Save(const std::string& path) const;
    // Adds the existing entries of the text; relative ones are tried behind
    // the folder first (which ends with a backslash or is empty). A line
    // holding a zero byte is left out.
    bool Parse(const std::string& folder, const std::string& text);
    // Appends every entry and a line feed to the text.
    void GetText(std::string& text) const;
    void Add(const std::string& path) { m_Entries.push_back(path); }
    void Remove(int nIndex);
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    std::string GetItem(int nIndex) const;

private:
    std::vector<std::string> m_Entries;
};
