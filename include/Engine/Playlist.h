// The user's list of music files, one path per line. The same text is a
// playlist file (relative entries are looked up beside the list first) and
// the "PlayList" settings value. Entries naming no existing file (a folder is
// none) are left out when the list is read. A list far larger than any real
// one is read up to its first MaxEntries entries; the rest is left out, with
// a line in the log.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CPlaylist
{
public:
    // Entry lines one reading takes: far past any real list (this many
    // tracks play for weeks), and each asks the file system.
    static constexpr size_t MaxEntries = 32768;

    // Reads the file and adds its existing entries; false when the list is
    // empty afterwards.
    bool Load(const std::string& path);
    // One entry per line, CR LF line ends.
    void Save(const std::string& path) const;
    // Adds the existing entries of the text's first nMaxEntries entry lines;
    // relative ones are tried behind the folder first (which ends with a
    // backslash or is empty). A line holding a zero byte is left out.
    bool Parse(const std::string& folder, const std::string& text, size_t nMaxEntries = MaxEntries);
    // Entry lines the last Load or Parse left out for the bound.
    size_t GetLeftOutCount() const { return m_nLeftOut; }
    // Appends every entry and a line feed to the text.
    void GetText(std::string& text) const;
    void Add(const std::string& path) { m_Entries.push_back(path); }
    void Remove(int nIndex);
    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    std::string GetItem(int nIndex) const;

private:
    std::vector<std::string> m_Entries;
    size_t m_nLeftOut = 0;
};
