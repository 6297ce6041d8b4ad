#include "Engine/Playlist.h"

#include "Engine/Log.h"

#include <windows.h>

#include <cstdio>

namespace
{
// What a file's reading keeps in memory: the full count of entries at the
// usual longest path (260 characters) twice over. The entries past it are
// left out as those past the count are.
const size_t kMaxKeptBytes = 16 * 1024 * 1024;
// The longest path Windows knows: what a line holds past it is not kept (such
// a line names no file either way).
const size_t kMaxLineChars = 32767;

// An existing file; a folder is no track.
bool FileExists(const std::string& path)
{
    const DWORD dwAttributes = GetFileAttributesA(path.c_str());
    return dwAttributes != INVALID_FILE_ATTRIBUTES && !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsEntryLine(const std::string& line)
{
    return !line.empty() && line[0] != '#';
}

void LogLeftOut(size_t nRead, size_t nLeftOut)
{
    if (nLeftOut > 0)
        LogPrintf(&g_Log, "Playlist: entries past the first %u left out: %u\n", static_cast<unsigned>(nRead),
                  static_cast<unsigned>(nLeftOut));
}
} // namespace

bool CPlaylist::Load(const std::string& path)
{
    // Only the entry lines are kept, and once one is left out every later one
    // is too: the list keeps its beginning.
    std::string text;
    size_t nKept = 0;
    size_t nLeftOut = 0;
    if (FILE* pFile = std::fopen(path.c_str(), "rt"))
    {
        std::string line;
        auto endLine = [&] {
            if (IsEntryLine(line))
            {
                if (nLeftOut == 0 && nKept < MaxEntries && text.size() + line.size() < kMaxKeptBytes)
                {
                    ++nKept;
                    text += line + '\n';
                }
                else
                    ++nLeftOut;
            }
            line.clear();
        };
        char buffer[4096];
        size_t nRead;
        while ((nRead = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
            for (size_t i = 0; i < nRead; ++i)
            {
                if (buffer[i] == '\n')
                    endLine();
                else if (line.size() < kMaxLineChars)
                    line += buffer[i];
            }
        endLine();
        std::fclose(pFile);
    }
    const size_t nSlash = path.find_last_of('\\');
    const std::string folder = nSlash == std::string::npos ? std::string() : path.substr(0, nSlash + 1);
    const bool bAny = Parse(folder, text);
    m_nLeftOut = nLeftOut;
    LogLeftOut(nKept, nLeftOut);
    return bAny;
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

bool CPlaylist::Parse(const std::string& folder, const std::string& text, size_t nMaxEntries)
{
    unsigned nWithZero = 0;
    size_t nEntryLines = 0;
    size_t nLeftOut = 0;
    size_t nStart = 0;
    while (nStart <= text.size())
    {
        size_t nEnd = text.find('\n', nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        const std::string piece = text.substr(nStart, nEnd - nStart);
        nStart = nEnd + 1;
        if (!IsEntryLine(piece))
            continue;
        if (++nEntryLines > nMaxEntries)
        {
            ++nLeftOut;
            continue;
        }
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
    m_nLeftOut = nLeftOut;
    LogLeftOut(nMaxEntries, nLeftOut);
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
