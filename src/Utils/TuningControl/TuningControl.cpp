/*
 * Fills the parameter tree m_Root from files, resources or storage, saves it, and serves values,
 * the selected row and a name filter from it. The loaders differ in where lines come from: each
 * wraps its source in a function that ParseLines drains into m_pStructLoader. FinishLoading then
 * opens the root and restores the selection found in the text. Values are reached through the path
 * resolver, which splits dotted names and creates leaves on demand. The three helpers all work on
 * the same m_Root.
 */
#include "Engine/TuningControl.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"
#include "Engine/Storage.h"
#include "TuningMessages.h"

#include <windows.h>

#include <io.h>

#include <climits>
#include <cstdint>
#include <cstdio>

namespace
{
// Line buffer of the file loaders: longer lines arrive in pieces.
const int kFileLineBuffer = 1024;
// The largest size_t, which no line length can exceed, so the length test is never met.
const size_t kUnlimitedLine = static_cast<size_t>(-1);
// Lines of a resource read in place of a file must fit the file loader's buffer.
const size_t kResourceFallbackMaxLine = 1022;
// Far past any real control file (the built-in one is about 22 KB): a larger
// file is refused before its lines are parsed, which takes time by the line.
const uint64_t kMaxFileBytes = 1024 * 1024;

// The limit itself is still accepted: 1048576 bytes pass, 1048577 are refused and logged.
bool IsTooLarge(uint64_t nBytes, const std::string& name)
{
    if (nBytes <= kMaxFileBytes)
        return false;
    LogPrintf(&g_Log, Tuning::Messages::kFileTooLarge, name.c_str(), static_cast<unsigned>(kMaxFileBytes));
    return true;
}

// _filelengthi64 gives -1 on failure; a plain cast to unsigned would turn that into a huge size,
// so it becomes 0.
uint64_t FileSize(FILE* pFile)
{
    const int64_t nSize = _filelengthi64(_fileno(pFile));
    return nSize > 0 ? static_cast<uint64_t>(nSize) : 0;
}

// For the log: takes off "\r\n" or repeated line ends, which the message should not contain.
std::string WithoutLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}
} // namespace

TuningControl::TuningControl()
    : m_pStructLoader(new CStructLoader(&m_Root)), m_pPathResolver(new CPathResolver(&m_Root)),
      m_pVisibleFilter(new CVisibleFilter(&m_Root))
{
    m_Root.SetRoot();
}

// The helpers hold the address of m_Root, which as a member is destroyed after this body, so it is
// still alive while they go.
TuningControl::~TuningControl()
{
    delete m_pStructLoader;
    delete m_pPathResolver;
    delete m_pVisibleFilter;
}

// ---- Loading and saving

bool TuningControl::ParseLines(const std::function<bool(std::string*)>& nextLine, int nMode, bool bStopAtFailure)
{
    // A failed line makes the result false, but lines parsed before it stay in the tree. With
    // bStopAtFailure unset the rest is read as well. A source without lines counts as success.
    bool bResult = true;
    std::string line;
    // nLine counts the pieces handed out by the source, so a file line longer than the buffer
    // counts more than once.
    for (int nLine = 1; nextLine(&line); ++nLine)
    {
        if (m_pStructLoader->ParseLine(line, nMode))
            continue;
        LogPrintf(&g_Log, Tuning::Messages::kBadLine, nLine, WithoutLineEnd(line).c_str());
        bResult = false;
        if (bStopAtFailure)
            break;
    }
    return bResult;
}

// The loaders call this after a failed parse too, so whatever was read can be shown and selected.
void TuningControl::FinishLoading()
{
    m_Root.SetOpen(true);
    const std::vector<std::string>& selected = m_pStructLoader->GetSelectedPath();
    if (!selected.empty())
        SelectParameter(selected, -1);
}

// A missing resource returns false before anything is touched, without FinishLoading. The text is
// not assumed to end in a zero, so nSize bounds the reading.
bool TuningControl::LoadFromResource(int nResourceId, int nMode, size_t nMaxLine)
{
    HMODULE hModule = GetModuleHandleA(nullptr);
    HRSRC hInfo = FindResourceA(hModule, MAKEINTRESOURCEA(nResourceId), "CONTROLFILE");
    HGLOBAL hData = hInfo ? ::LoadResource(hModule, hInfo) : nullptr;
    const char* pText = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    if (!pText)
        return false;
    const size_t nSize = SizeofResource(hModule, hInfo);

    // Cut at every '\n'; the piece after the last one is a line too.
    size_t nPos = 0;
    // Needed because the last piece may be empty: "a\n" gives "a" and then "", and position alone
    // would not tell that second piece from the end.
    bool bEnded = false;
    bool bTooLong = false;
    auto nextLine = [&](std::string* pLine) {
        if (bEnded)
            return false;
        size_t nEnd = nPos;
        while (nEnd < nSize && pText[nEnd] != '\n')
            ++nEnd;
        pLine->assign(pText + nPos, nEnd - nPos);
        // For the fallback limit, 1022 characters plus '\n' and the closing zero make the 1024
        // bytes of the file buffer.
        if (pLine->size() > nMaxLine)
        {
            // Returning false looks like a normal end to ParseLines, so this flag carries the
            // failure to the final result.
            bTooLong = true;
            return false;
        }
        bEnded = nEnd >= nSize;
        nPos = nEnd + 1;
        return true;
    };
    const bool bParsed = ParseLines(nextLine, nMode, true);
    FinishLoading();
    return bParsed && !bTooLong;
}

bool TuningControl::LoadControlFile()
{
    return LoadFromResource(ControlFileResourceId, CStructLoader::ParseKeepDisabled, kUnlimitedLine);
}

// Takes over pFile and closes it on both ways out; callers must not close it again.
bool TuningControl::ParseOpenFile(FILE* pFile, const std::string& path, int nMode, bool bStopAtFailure)
{
    if (IsTooLarge(FileSize(pFile), path))
    {
        std::fclose(pFile);
        FinishLoading();
        return false;
    }
    // fgets stores at most 1023 characters, so a line of 1500 is parsed as two lines, the first of
    // 1023.
    char szLine[kFileLineBuffer];
    const bool bResult = ParseLines(
        [&](std::string* pLine) {
            if (!std::fgets(szLine, sizeof(szLine), pFile))
                return false;
            *pLine = szLine;
            return true;
        },
        nMode, bStopAtFailure);
    std::fclose(pFile);
    FinishLoading();
    return bResult;
}

// Bad lines are logged and skipped here, whereas LoadFileOrResource and LoadFromStorage stop at
// the first. Binary mode leaves '\r' in the text, which the grammar accepts as a blank.
bool TuningControl::LoadFile(const std::string& path, int nMode)
{
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
    {
        LogPrintf(&g_Log, Tuning::Messages::kFileNotFound, path.c_str());
        FinishLoading();
        return false;
    }
    return ParseOpenFile(pFile, path, nMode, false);
}

// The resource steps in when the file cannot be opened, not when the file is too large or has a
// bad line.
bool TuningControl::LoadFileOrResource(const std::string& path, int nResourceId, int nMode)
{
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
        return LoadFromResource(nResourceId, nMode, kResourceFallbackMaxLine);
    return ParseOpenFile(pFile, path, nMode, true);
}

bool TuningControl::LoadFromStorage(const std::string& name, int nMode)
{
    Storage::IStorage* pStorage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* pFile = pStorage->OpenFile(name.c_str());
    // The storage file is opened just to learn its size, so that a file over the limit is turned
    // down before its lines are loaded.
    const uint32_t nSize = pFile ? pFile->GetSize() : 0;
    pStorage->CloseFile(pFile);
    if (IsTooLarge(nSize, name))
    {
        FinishLoading();
        return false;
    }
    std::vector<std::string> lines;
    LoadStringsFile(name, &lines);
    size_t nNext = 0;
    const bool bResult = ParseLines(
        [&](std::string* pLine) {
            if (nNext >= lines.size())
                return false;
            *pLine = lines[nNext++];
            return true;
        },
        nMode, true);
    FinishLoading();
    return bResult;
}

// The text goes to a temporary file first, so if that cannot be created the existing file and its
// backups stay as they are.
bool TuningControl::SaveFile(const std::string& path)
{
    const std::string tempPath = path + ".tmp";
    FILE* pFile = std::fopen(tempPath.c_str(), "w");
    if (!pFile)
        return false;
    std::string text;
    m_Root.Write(text, "");
    // State follows the parameters because an open-state line, when read, acts on nodes already in
    // the tree.
    m_Root.WriteState(text, "");
    // The selectedLine rule of the grammar reads this back, and FinishLoading selects the name
    // again.
    if (!m_strCurrentName.empty())
        text += "(" + m_strCurrentName + ") \n";
    std::fputs(text.c_str(), pFile);
    std::fclose(pFile);

    // Newest is path, then path.bak1 up to path.bak5; missing ones are skipped.
    std::remove((path + ".bak5").c_str());
    // Runs from the oldest down, .bak4 to .bak5 first, so each target name is already free; rename
    // on Windows fails if the target exists.
    for (int i = 4; i >= 1; --i)
        std::rename((path + ".bak" + std::to_string(i)).c_str(), (path + ".bak" + std::to_string(i + 1)).c_str());
    // The current file has to leave its name before the temporary one can take it.
    std::rename(path.c_str(), (path + ".bak1").c_str());
    std::rename(tempPath.c_str(), path.c_str());
    return true;
}

// ---- Values

float& TuningControl::GetValue(const std::string& name)
{
    // A missing name is created as a single value of 0. The result refers to the stored value, so
    // callers can write through it.
    return m_pPathResolver->GetLeaf(name, false)->UseFirst();
}

float& TuningControl::GetValue(const std::string& name, float fDefault)
{
    // Must be asked before GetLeaf, which creates the leaf. The default goes to a new parameter
    // alone; an existing 0 is kept.
    const bool bExists = m_pPathResolver->Exists(name);
    float& value = m_pPathResolver->GetLeaf(name, false)->UseFirst();
    if (!bExists)
        value = fDefault;
    return value;
}

std::vector<float> TuningControl::GetValues(const std::string& name)
{
    // The vector flag matters when the leaf has to be created; an existing leaf is returned as it
    // is.
    return m_pPathResolver->GetLeaf(name, true)->UseAll();
}

TuningControl::CValue* TuningControl::GetParameter(const std::string& name, float fDefault)
{
    // An existing leaf is reached without UseFirst, unlike in GetValue; fDefault is then ignored.
    if (m_pPathResolver->Exists(name))
        return &m_pPathResolver->GetLeaf(name, false)->GetFirstValue();
    CLeaf* pLeaf = m_pPathResolver->GetLeaf(name, false);
    pLeaf->UseFirst() = fDefault;
    return &pLeaf->GetFirstValue();
}

bool TuningControl::HasParameter(const std::string& name)
{
    return m_pPathResolver->Exists(name);
}

bool TuningControl::HasChanges() const
{
    return m_Root.HasChanges();
}

// ---- Selection

void TuningControl::MoveSelection(int nDelta)
{
    // The old mark is removed first, since m_pCurrentNode is about to be replaced.
    m_Root.ClearCurrent();
    const int nRowCount = m_Root.GetRowCount();
    // Rows far out of range (the lookup's "not visible") must not overflow.
    long long nRow = static_cast<long long>(m_iCurrentRow) + nDelta;
    // With 10 rows, row 8 and a delta of 5, 13 becomes 9. The upper limit is applied first, so an
    // empty tree gives -1 here and then 0 below.
    if (nRow >= nRowCount)
        nRow = nRowCount - 1;
    if (nRow < 1)
        nRow = 0;
    m_iCurrentRow = static_cast<int>(nRow);
    CRow row = m_Root.GetRow(m_iCurrentRow, "");
    m_pCurrentNode = row.m_pNode;
    m_iCurrentValue = row.m_nIndex;
    m_strCurrentName = row.m_Name;
    if (!m_pCurrentNode)
        return;
    m_pCurrentNode->SetCurrent(true);
    // SetCurrentIndex belongs to leaves, so the node is checked before the cast.
    if (m_pCurrentNode->IsLeaf())
        static_cast<CLeaf*>(m_pCurrentNode)->SetCurrentIndex(row.m_nIndex);
}

void TuningControl::SelectParameter(const std::vector<std::string>& parts, int nValueIndex)
{
    if (!parts.empty())
    {
        // The parents are opened before the row lookup, as rows inside closed branches are not
        // visible: for a.b.c this opens a.b.
        m_Root.OpenPath(std::vector<std::string>(parts.begin(), parts.end() - 1));
        m_iCurrentRow = m_Root.FindRow(parts, nValueIndex);
    }
    // A delta of 0 brings the row into range and sets the mark and the current name.
    MoveSelection(0);
}

// ---- Path resolution

std::vector<std::string> TuningControl::CPathResolver::Split(const std::string& name)
{
    // Gives at least one part: "" yields one empty part and "a..b" yields "a", "" and "b".
    m_Parts.clear();
    size_t nStart = 0;
    for (;;)
    {
        size_t nDot = name.find('.', nStart);
        m_Parts.push_back(name.substr(nStart, nDot == std::string::npos ? std::string::npos : nDot - nStart));
        if (nDot == std::string::npos)
            break;
        nStart = nDot + 1;
    }
    return m_Parts;
}

bool TuningControl::CPathResolver::Exists(const std::string& name)
{
    return m_pRoot->FindLeafByPath(Split(name)) != nullptr;
}

TuningControl::CLeaf* TuningControl::CPathResolver::GetLeaf(const std::string& name, bool bVector)
{
    // A new leaf starts with one value, 0, whatever bVector says.
    const std::vector<std::string> parts = Split(name);
    if (CLeaf* pLeaf = m_pRoot->FindLeafByPath(parts))
        return pLeaf;
    CDescription description;
    description.m_bVector = bVector;
    return m_pRoot->CreateLeaf(parts, description, std::vector<float>(1, 0.0f));
}

// ---- Filter

bool TuningControl::CVisibleFilter::Clear()
{
    m_Text.clear();
    return Apply();
}

// The result tells whether the whole text was understood. Apply rewrites m_Text, so a character
// that does not fit is dropped again.
bool TuningControl::CVisibleFilter::AddChar(char c)
{
    m_Text += c;
    return Apply();
}

bool TuningControl::CVisibleFilter::SetText(const std::string& text)
{
    m_Text = text;
    return Apply();
}

bool TuningControl::CVisibleFilter::Backspace()
{
    // Nothing to remove, so the filter is not run again.
    if (m_Text.empty())
        return true;
    m_Text.pop_back();
    return Apply();
}

// Splits the text into words, filters the tree by them and writes the text back in tidy form. "
// hud . sc!" gives the words hud and sc, becomes "hud.sc" and returns false because of the '!'.
bool TuningControl::CVisibleFilter::Apply()
{
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    auto isWordChar = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };

    // Groups of an optional word and a '.'; a word without its '.' ends the
    // parse short of the end, but still counts.
    m_Words.clear();
    bool bWhole = true;
    size_t i = 0;
    for (;;)
    {
        while (i < m_Text.size() && isBlank(m_Text[i]))
            ++i;
        if (i >= m_Text.size())
            break;
        if (isWordChar(m_Text[i]))
        {
            size_t nStart = i;
            while (i < m_Text.size() && isWordChar(m_Text[i]))
                ++i;
            m_Words.push_back(m_Text.substr(nStart, i - nStart));
            while (i < m_Text.size() && isBlank(m_Text[i]))
                ++i;
        }
        // The word before a '.' is optional, so "..a" gives the single word a.
        if (i < m_Text.size() && m_Text[i] == '.')
        {
            ++i;
            continue;
        }
        bWhole = false;
        break;
    }

    // Branches opened by the previous filter are reset before the new words are applied.
    m_pRoot->ClearOpenByFilter();
    m_pRoot->ApplyFilter(m_Words);

    // A final dot must survive the rewrite: without it, typing "hud." and then "s" would end as
    // "huds".
    const bool bFinalDot = !m_Text.empty() && m_Text.back() == '.';
    std::string text;
    for (size_t w = 0; w < m_Words.size(); ++w)
        text += (w ? "." : "") + m_Words[w];
    if (bFinalDot)
        text += ".";
    m_Text = text;
    return bWhole;
}
