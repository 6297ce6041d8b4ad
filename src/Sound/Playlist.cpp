#include "Engine/Playlist.h"

#include <windows.h>

#include <cstdio>

namespace
{
bool FileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}
} // namespace

bool CPlaylist::Load(const std::string& path)
{
    std::string text;
    if (FILE* pFile = std::fopen(path.c_str(), "rt"))
    {
        // Lines of any length: a long entry must not end the list.
        int c;
        while ((c = std::fgetc(pFile)) != EOF)
            text += static_cast<char>(c);
        if (!text.empty() && text.back() != '\n')
            text += '\n';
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
        if (FileExists(folder + piece))
            m_Entries.push_back(folder + piece);
        else if (FileExists(piece))
            m_Entries.push_back(piece);
    }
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
