#include "Engine/LanguageTable.h"

#include "Engine/Log.h"
#include "Engine/XmlLimits.h"

#include <tinyxml.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
const char kUntranslated[] = "translate me!";

const size_t kMaxUnitsToUtf8 = 1000;
const size_t kMaxBytesToUtf8 = 1000;
const size_t kMaxUnitsToCodePage = 4096;
const size_t kMaxBytesToCodePage = 4096;
const size_t kMaxTextWUnits = 255;
const size_t kMaxTextBytes = 1022;
const int kWindowTextChars = 1022;

bool AttributeIs(const TiXmlElement* pElement, const char* pszName, const std::string& value)
{
    const char* pszValue = pElement->Attribute(pszName);
    return pszValue && value == pszValue;
}

template <class List> bool SelectByTag(List& list, typename List::iterator& current, const std::string& tag)
{
    for (auto it = list.begin(); it != list.end(); ++it)
    {
        if (AttributeIs(*it, "Tag", tag))
        {
            current = it;
            return true;
        }
    }
    return false;
}

std::string AttributeOf(const TiXmlElement* pElement, const char* pszName)
{
    const char* pszValue = pElement->Attribute(pszName);
    return pszValue ? pszValue : "";
}

// Whole characters only: a cut never leaves half a surrogate pair.
std::wstring ToWide(const char* pszText, UINT codePage, size_t maxUnits)
{
    const int n = MultiByteToWideChar(codePage, 0, pszText, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring wide(size_t(n), L'\0');
    MultiByteToWideChar(codePage, 0, pszText, -1, &wide[0], n);
    wide.resize(size_t(n) - 1);
    if (wide.size() > maxUnits)
    {
        wide.resize(maxUnits);
        if (IS_HIGH_SURROGATE(wide.back()))
            wide.pop_back();
    }
    return wide;
}

std::string FromWide(const std::wstring& wide, UINT codePage, size_t maxBytes)
{
    if (wide.empty())
        return std::string();
    const int n = WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string text(size_t(n), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), int(wide.size()), &text[0], n, nullptr, nullptr);
    if (text.size() > maxBytes)
    {
        size_t cut = maxBytes;
        if (codePage == CP_UTF8)
            while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
                --cut;
        text.resize(cut);
    }
    return text;
}

// The parser takes time that grows with the damage of a large document, and
// recurses once per nesting level: both are bounded before it sees a text.
// The built-in table is about 25 KB.
const size_t kMaxTableBytes = 1024 * 1024;

// The whole file, or false with the reason.
bool ReadTableFile(const std::string& fileName, std::string* pText, std::string* pReason)
{
    FILE* pFile = std::fopen(fileName.c_str(), "rb");
    if (!pFile)
    {
        *pReason = "cannot be opened\n";
        return false;
    }
    // One byte past the limit tells a file that is too large, whatever its
    // size was when it was looked at.
    pText->resize(kMaxTableBytes + 1);
    pText->resize(std::fread(&(*pText)[0], 1, pText->size(), pFile));
    const bool bFailed = std::ferror(pFile) != 0;
    std::fclose(pFile);
    if (bFailed)
    {
        *pReason = "cannot be read\n";
        return false;
    }
    if (pText->size() > kMaxTableBytes)
    {
        *pReason = "larger than " + std::to_string(kMaxTableBytes) + " bytes\n";
        return false;
    }
    return true;
}

// The file parser's reading: every CR LF pair and every lone CR becomes LF.
std::string NormaliseLineBreaks(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\r')
            result += text[i];
        else
        {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        }
    }
    return result;
}

// Makes the text ready for the parser, or gives false with the reason for a
// text it must not see.
bool PrepareTableText(std::string* pText, std::string* pReason)
{
    if (pText->empty())
    {
        *pReason = "empty\n";
        return false;
    }
    return PrepareXmlText(pText, TIXML_ENCODING_UTF8, kMaxTableBytes, pReason);
}

// Parses a prepared text into the document, or gives false with the reason.
bool ParseTable(TiXmlDocument& document, const std::string& text, std::string* pReason)
{
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
    {
        *pReason = std::string("not valid XML: ") + document.ErrorDesc() + " (line " +
                   std::to_string(document.ErrorRow()) + ", column " + std::to_string(document.ErrorCol()) + ")\n";
        return false;
    }
    return true;
}

// Edit fields hold what the user typed (paths, names, addresses); their text is
// never written to the log, which travels in crash reports.
bool IsEditControl(HWND window)
{
    char szClass[64] = {};
    GetClassNameA(window, szClass, sizeof(szClass));
    std::string name(szClass);
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name == "edit" || name.find("richedit") != std::string::npos;
}
} // namespace

CLanguageTable g_Languages("", kRendererLanguageTableId);

CLanguageTable::CLanguageTable(const std::string& fileName, int resourceId)
    : m_CurrentLanguage(m_Languages.end()), m_CurrentTextBlock(m_TextBlocks.end())
{
    Open(fileName, resourceId);
}

CLanguageTable::~CLanguageTable()
{
    for (TiXmlDocument* pDocument : m_Documents)
        delete pDocument;
}

bool CLanguageTable::Open(const std::string& fileName, int resourceId)
{
    m_Languages.clear();
    m_TextBlocks.clear();
    for (TiXmlDocument* pDocument : m_Documents)
        delete pDocument;
    m_Documents.clear();
    m_CurrentLanguage = m_Languages.end();
    m_CurrentTextBlock = m_TextBlocks.end();
    const bool bLoaded = Load(fileName, resourceId);
    SetLanguage("en");
    return bLoaded;
}

bool CLanguageTable::Load(const std::string& fileName, int resourceId)
{
    // A table that is refused leaves what was loaded before, selections
    // included, as it was.
    auto pDocument = std::make_unique<TiXmlDocument>("Languages.xml");
    std::string source;
    std::string reason;
    bool bLoaded = false;
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    if (!fileName.empty() && GetFileAttributesExA(fileName.c_str(), GetFileExInfoStandard, &attributes) &&
        !(attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    {
        source = "file \"" + fileName + "\"";
        // The parser reads the file with its line breaks made plain, and so
        // is the text checked.
        std::string text;
        bLoaded = ReadTableFile(fileName, &text, &reason);
        if (bLoaded)
        {
            text = NormaliseLineBreaks(text);
            bLoaded = PrepareTableText(&text, &reason) && ParseTable(*pDocument, text, &reason);
        }
        if (!bLoaded)
            LogPrintf(&g_Log, "Language table %s refused: %s", source.c_str(), reason.c_str());
    }
    if (!bLoaded)
    {
        pDocument = std::make_unique<TiXmlDocument>("Languages.xml");
        HMODULE hModule = GetModuleHandleA(nullptr);
        HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(resourceId), RT_RCDATA);
        HGLOBAL hData = hResource ? LoadResource(hModule, hResource) : nullptr;
        const void* pData = hData ? LockResource(hData) : nullptr;
        // A program without a table of its own has nothing to refuse.
        if (!pData)
            return false;
        source = "resource " + std::to_string(resourceId);
        const DWORD size = SizeofResource(hModule, hResource);
        std::string text(static_cast<const char*>(pData), size);
        if (!PrepareTableText(&text, &reason) || !ParseTable(*pDocument, text, &reason))
        {
            LogPrintf(&g_Log, "Language table %s refused: %s", source.c_str(), reason.c_str());
            return false;
        }
    }

    TiXmlElement* pRoot = pDocument->FirstChildElement("Root");
    TiXmlElement* pLanguages = pRoot ? pRoot->FirstChildElement("Languages") : nullptr;
    if (!pLanguages || !pLanguages->FirstChildElement("Language"))
    {
        LogPrintf(&g_Log, "Language table %s refused: no Root, Languages or Language element\n", source.c_str());
        return false;
    }
    for (TiXmlElement* p = pLanguages->FirstChildElement("Language"); p; p = p->NextSiblingElement("Language"))
        m_Languages.push_back(p);
    for (TiXmlElement* p = pRoot->FirstChildElement("TextBlock"); p; p = p->NextSiblingElement("TextBlock"))
        m_TextBlocks.push_back(p);
    m_CurrentLanguage = m_Languages.begin();
    m_CurrentTextBlock = m_TextBlocks.begin();
    m_Documents.push_back(pDocument.release());
    return true;
}

bool CLanguageTable::SetLanguage(const std::string& tag)
{
    return SelectByTag(m_Languages, m_CurrentLanguage, tag);
}

bool CLanguageTable::SetTextBlock(const std::string& tag)
{
    return SelectByTag(m_TextBlocks, m_CurrentTextBlock, tag);
}

bool CLanguageTable::SetLastTextBlock(const std::string& tag)
{
    bool bFound = false;
    for (auto it = m_TextBlocks.begin(); it != m_TextBlocks.end(); ++it)
    {
        if (AttributeIs(*it, "Tag", tag))
        {
            m_CurrentTextBlock = it;
            bFound = true;
        }
    }
    return bFound;
}

std::string CLanguageTable::GetLanguageTag()
{
    return m_CurrentLanguage == m_Languages.end() ? std::string() : AttributeOf(*m_CurrentLanguage, "Tag");
}

std::string CLanguageTable::GetLanguageName()
{
    return m_CurrentLanguage == m_Languages.end() ? std::string() : AttributeOf(*m_CurrentLanguage, "Name");
}

unsigned CLanguageTable::GetCodePage()
{
    if (m_CurrentLanguage == m_Languages.end())
        return 0;
    return unsigned(std::strtoul(AttributeOf(*m_CurrentLanguage, "Codepage").c_str(), nullptr, 10));
}

std::wstring CLanguageTable::GetTextW(const std::string& key)
{
    if (m_CurrentLanguage != m_Languages.end() && m_CurrentTextBlock != m_TextBlocks.end())
    {
        const std::string language = AttributeOf(*m_CurrentLanguage, "Tag");
        for (TiXmlElement* pVar = (*m_CurrentTextBlock)->FirstChildElement("Var"); pVar;
             pVar = pVar->NextSiblingElement("Var"))
        {
            if (!AttributeIs(pVar, "Tag", key))
                continue;
            // An entry without this language does not end the search: a later
            // entry with the same key may have it.
            for (TiXmlElement* pString = pVar->FirstChildElement("String"); pString;
                 pString = pString->NextSiblingElement("String"))
            {
                if (AttributeIs(pString, "Lang", language))
                    return ToWide(AttributeOf(pString, "Text").c_str(), CP_UTF8, kMaxTextWUnits);
            }
        }
    }
    return ToWide(kUntranslated, CP_UTF8, kMaxTextWUnits);
}

std::string CLanguageTable::GetText(const std::string& key)
{
    return FromWide(GetTextW(key), GetCodePage(), kMaxTextBytes);
}

bool CLanguageTable::Translate(const std::string& text, std::string* out)
{
    return Translate(text, out, true);
}

bool CLanguageTable::Translate(const std::string& text, std::string* out, bool bLogMissing)
{
    *out = text;
    if (m_CurrentLanguage == m_Languages.end() || m_CurrentTextBlock == m_TextBlocks.end())
        return false;
    const std::string key = AnsiToUtf8(text.c_str());
    const std::string language = AttributeOf(*m_CurrentLanguage, "Tag");
    for (TiXmlElement* pVar = (*m_CurrentTextBlock)->FirstChildElement("Var"); pVar;
         pVar = pVar->NextSiblingElement("Var"))
    {
        if (!AttributeIs(pVar, "Tag", key))
            continue;
        const TiXmlElement* pFound = nullptr;
        for (TiXmlElement* pString = pVar->FirstChildElement("String"); pString;
             pString = pString->NextSiblingElement("String"))
        {
            if (AttributeIs(pString, "Lang", language))
                pFound = pString;
        }
        if (!pFound)
            return false;
        *out = Utf8ToCodePage(AttributeOf(pFound, "Text").c_str(), GetCodePage());
        return true;
    }
    if (bLogMissing)
        LogPrintf(&g_Log, "Can't translate string \"%s\"\n", text.c_str());
    return false;
}

void CLanguageTable::TranslateWindowText(HWND window, bool bLogMissing)
{
    char szText[kWindowTextChars + 1] = {};
    GetWindowTextA(window, szText, sizeof(szText));
    std::string translated;
    if (Translate(szText, &translated, bLogMissing))
        SetWindowTextA(window, translated.c_str());
}

void CLanguageTable::TranslateWindow(HWND window)
{
    TranslateWindowText(window, true);
    for (HWND child = GetTopWindow(window); child; child = GetWindow(child, GW_HWNDNEXT))
        TranslateWindowText(child, !IsEditControl(child));
}

std::string TranslateString(std::string text)
{
    std::string translated;
    g_Languages.Translate(text, &translated);
    return translated;
}

std::string AnsiToUtf8(const char* text)
{
    return FromWide(ToWide(text, CP_ACP, kMaxUnitsToUtf8), CP_UTF8, kMaxBytesToUtf8);
}

std::string Utf8ToCodePage(const char* text, unsigned codePage)
{
    return FromWide(ToWide(text, CP_UTF8, kMaxUnitsToCodePage), codePage, kMaxBytesToCodePage);
}
