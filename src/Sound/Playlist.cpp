#include "Engine/Playlist.h"

#include "Engine/Log.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace
{
// Far past any real list (a list of this many tracks plays for weeks): a
// larger one is refused whole before its entries are looked up, each of which
// asks the file system.
const size_t kMaxListBytes = 4 * 1024 * 1024;
const size_t kMaxListEntries = 32768;

// An existing file; a folder is no track.
bool FileExists(const std::string& path)
{
    const DWORD dwAttributes = GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The lines that name a file: neither empty nor comments.
size_t CountEntryLines(const std::string& text)
{
    size_t nEntries = 0;
    for (size_t nStart = 0; nStart < text.size();)
    {
        const size_t nEnd = std::min(text.find('\n', nStart), text.size());
        if (nEnd > nStart && text[nStart] != '#')
            ++nEntries;
        nStart = nEnd + 1;
    }
    return nEntries;
}
} // namespace

bool CPlaylist::Load(const std::string& path)
{
    std::string text;
    if (FILE* pFile = std::fopen(path.c_str(), "rt"))
    {
        // Lines of any length: a long entry must not end the list. One
        // character past the limit shows a list that is too large.
        int c;
        while (text.size() <= kMaxListBytes && (c = std::fgetc(pFile)) != EOF)
            text += static_cast<char>(c);
        std::fclose(pFile);
    }
    const size_t nSlash = path.find_last_of('\\');
    const std::string folder = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
    return Parse(folder, text);
}

void CPlaylist::Save(const std::string& path) const
{
    FILE* pFile = std::fopen(path.c_str(), "wt");
    if (!pFile)
        return;
    for (const std::string& entry : m_Entries)
    {
        std::fputs(entry.c_str(), pFile);
        std::fputs("\n", pFile);
        std::fflush(pFile);
    }
    std::fclose(pFile);
}

bool CPlaylist::Parse(const std::string& folder, const std::string& text)
{
    if (text.size() > kMaxListBytes)
    {
        LogPrintf(&g_Log, "Playlist refused: larger than %u bytes\n", static_cast<unsigned>(kMaxListBytes));
        return !m_Entries.empty();
    }
    if (CountEntryLines(text) > kMaxListEntries)
    {
        LogPrintf(&g_Log, "Playlist refused: more than %u entries\n", static_cast<unsigned>(kMaxListEntries));
        return !m_Entries.empty();
    }
    unsigned nWithZero = 0;
    size_t nStart = 0;
    while (nStart <= text.size())
    {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        const std::string piece = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (piece.empty() || piece[0] == '#')
            continue;
        // A path ends at a zero byte wherever it is looked up, so a line
        // holding one names no file the list could keep as it stands.
        if (piece.find('\0') != std::string::npos)
        {
            ++nWithZero;
            continue;
        }
        if (FileExists(folder + piece))
            m_Entries.push_back(folder + piece);
        else if (FileExists(piece))
            m_Entries.push_back(piece);
    }
    if (nWithZero > 0)
        LogPrintf(&g_Log, "Playlist: lines holding a zero byte left out: %u\n", nWithZero);
    return !m_Entries.empty();
}

void CPlaylist::GetText(std::string& text) const
{
    for (const std::string& entry : m_Entries)
        text += entry + "\n";
}

void CPlaylist::Remove(int nIndex)
{
    if (nIndex >= 0 && nIndex < GetCount())
        m_Entries.erase(m_Entries.begin() + nIndex);
}

std::string CPlaylist::GetItem(int nIndex) const
{
    return nIndex >= 0 && nIndex < GetCount() ? m_Entries[static_cast<size_t>(nIndex)] : std::string();
}
