// User-interface texts are written in English in the code and translated when
// they are shown. The translations come from one XML document (UTF-8): for
// each language its tag, name and the Windows code page its texts are shown
// in, and named text blocks holding one entry per English text. The English
// text itself is the key.
#pragma once

#include <windows.h>

#include <list>
#include <string>

class TiXmlDocument;
class TiXmlElement;

// Resource ids (RT_RCDATA) of the built-in table in the two programs.
const int kRendererLanguageTableId = 111;
const int kSettingsLanguageTableId = 11;

class CLanguageTable
{
public:
    // Opens the table (Open).
    CLanguageTable(const std::string& fileName, int resourceId);
    ~CLanguageTable();
    CLanguageTable(const CLanguageTable&) = delete;
    CLanguageTable& operator=(const CLanguageTable&) = delete;

    // The file fileName when it exists and is accepted, else the program's
    // own RT_RCDATA resource resourceId. Languages and text blocks are
    // appended to those already held; the first of each becomes the
    // selection. A table that is empty, larger than 1 MiB, nested deeper than
    // MaxXmlNesting, not XML or without a language is refused with its reason
    // in the log and changes nothing.
    bool Load(const std::string& fileName, int resourceId);

    // The program's table in place of what was held: Load, then "en" is
    // selected, so that texts shown before a language is chosen are English
    // rather than in the table's first language.
    bool Open(const std::string& fileName, int resourceId);

    // Select by exact tag; false keeps the previous selection.
    bool SetLanguage(const std::string& tag);
    bool SetTextBlock(const std::string& tag);
    // The last block with the tag: a table loaded later (a file beside the
    // program) then wins over the built-in one.
    bool SetLastTextBlock(const std::string& tag);

    std::string GetLanguageTag();
    std::string GetLanguageName();
    // 0 (the system's ANSI code page) when the language names none.
    unsigned GetCodePage();

    // The selected language's text for key in the selected block, or
    // "translate me!" when there is none.
    std::wstring GetTextW(const std::string& key);
    // GetTextW in the selected language's code page.
    std::string GetText(const std::string& key);

    // out = the translation of text (system ANSI code page in, the language's
    // code page out); false, with out = text, when there is none.
    bool Translate(const std::string& text, std::string* out);

    // Translates the window's own text and that of each direct child.
    void TranslateWindow(HWND window);

private:
    using ElementList = std::list<TiXmlElement*>;

    bool Translate(const std::string& text, std::string* out, bool bLogMissing);
    void TranslateWindowText(HWND window, bool bLogMissing);

    std::list<TiXmlDocument*> m_Documents;
    ElementList m_Languages;
    ElementList m_TextBlocks;
    // end() of its list means nothing is selected.
    ElementList::iterator m_CurrentLanguage;
    ElementList::iterator m_CurrentTextBlock;
};

// The program's table: the renderer's built-in resource. The settings program
// opens its own resource in its place at start (Open).
extern CLanguageTable g_Languages;

// The translation from g_Languages, or text unchanged when there is none.
std::string TranslateString(std::string text);

// Conversions through UTF-16. Texts past the conversion limits are cut at a
// character boundary: 1000 UTF-16 units or 1000 UTF-8 bytes into UTF-8, 4096
// units or bytes into a code page. codePage 0 is the system's ANSI code page.
std::string AnsiToUtf8(const char* text);
std::string Utf8ToCodePage(const char* text, unsigned codePage);
