// Every tunable number of the animation as a named float parameter in one
// tree: loaded from the built-in control file, read and bound from code,
// edited on the panel and saved back with rotating backups.
#pragma once

#include "Engine/TuningGrammar.h"
#include "Engine/TuningTree.h"

#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

class TuningControl
{
public:
    typedef Tuning::EValueType EValueType;
    typedef Tuning::CLabel CLabel;
    typedef Tuning::CDescription CDescription;
    typedef Tuning::CValue CValue;
    typedef Tuning::CRow CRow;
    typedef Tuning::CNode CNode;
    typedef Tuning::CLeaf CLeaf;
    typedef Tuning::CBranch CBranch;
    typedef Tuning::CStructLoader CStructLoader;
    typedef Tuning::CPanelColour CPanelColour;
    typedef Tuning::CPanelStyle CPanelStyle;

    // Told of every change made on the panel.
    class CChangeHandler
    {
    public:
        virtual void OnTuningChanged(const std::string& name, const float& value) = 0;

    protected:
        ~CChangeHandler() = default;
    };

    // Turns dotted names into leaves, creating missing ones.
    class CPathResolver
    {
    public:
        explicit CPathResolver(CBranch* pRoot) : m_pRoot(pRoot) {}
        // Cut at every '.'; empty parts count.
        std::vector<std::string> Split(const std::string& name);
        CLeaf* GetLeaf(const std::string& name, bool bVector);
        bool Exists(const std::string& name);

    private:
        CBranch* m_pRoot;
        std::vector<std::string> m_Parts;
    };

    // The panel's name filter: words separated by '.'.
    class CVisibleFilter
    {
    public:
        explicit CVisibleFilter(CBranch* pRoot) : m_pRoot(pRoot) {}
        bool Clear();
        bool AddChar(char c);
        bool SetText(const std::string& text);
        bool Backspace();
        const std::string& GetText() const { return m_Text; }
        const std::vector<std::string>& GetWords() const { return m_Words; }
        bool Apply();

    private:
        CBranch* m_pRoot;
        std::vector<std::string> m_Words;
        std::string m_Text;
    };

    TuningControl();
    virtual ~TuningControl();
    TuningControl(const TuningControl&) = delete;
    TuningControl& operator=(const TuningControl&) = delete;

    static const int ControlFileResourceId = 106;

    bool LoadControlFile();
    bool LoadFile(const std::string& path, int nMode);
    bool LoadFromStorage(const std::string& name, int nMode);
    bool LoadFileOrResource(const std::string& path, int nResourceId, int nMode);
    bool SaveFile(const std::string& path);

    // The live value inside the tree, created (0) when missing, enabled and
    // marked in use. The reference stays valid as long as this object: edits
    // and reloads change the value in place.
    float& GetValue(const std::string& name);
    float& GetValue(const std::string& name, float fDefault);
    std::vector<float> GetValues(const std::string& name);
    CValue* GetParameter(const std::string& name, float fDefault);
    bool HasParameter(const std::string& name);
    bool HasChanges() const;
    void SetChangeHandler(CChangeHandler* pHandler) { m_pChangeHandler = pHandler; }

    // Each Bind stores the callback under every name and calls it once with
    // the current values, in binding order.
    void Bind(const std::string& name, std::function<void(float)> callback);
    void Bind(const std::string& name1, const std::string& name2, std::function<void(float, float)> callback);
    void Bind(const std::string& name1, const std::string& name2, const std::string& name3,
              std::function<void(float, float, float)> callback);
    void Bind(const std::string& name1, const std::string& name2, const std::string& name3, const std::string& name4,
              std::function<void(float, float, float, float)> callback);
    void Bind(const std::string& name1, const std::string& name2, const std::string& name3, const std::string& name4,
              const std::string& name5, std::function<void(float, float, float, float, float)> callback);

    void OnValueChanged(float fValue, const std::string& name);
    void NotifyAll();
    void NotifyParameter(const std::string& name);
    // Removes every binding entry whose name the regular expression matches.
    void Unbind(const std::string& pattern);

    // Ties the single-value bindings whose names the pattern matches to one
    // shared parameter named by the replacement ("&": the whole name, "\1"..:
    // groups).
    void AddRenameRule(const std::string& pattern, const std::string& replacement);
    std::string ApplyRenameRules(const std::string& name) const;

    void MoveSelection(int nDelta);
    void SelectParameter(const std::vector<std::string>& parts, int nValueIndex);

    // The panel. Its look comes from the parameters under the prefix (the
    // shell's is "Tuning"); keys edit the tree while "Tuning.EnableDraw" is
    // on, and 'X' switches it.
    CPanelStyle GetPanelStyle(const std::string& prefix);
    bool OnKey(unsigned nKey);
    void OpenAll(bool bOpen);
    bool IsShowDetails() const { return m_bShowDetails; }
    // Drawing builds into the framework library with the fonts.
    void DrawPanel(CachedText& text, const CPanelStyle& style);
    void DrawPath(CachedText& text, const CPanelStyle& style);

    CBranch& GetRoot() { return m_Root; }
    CVisibleFilter& GetFilter() { return *m_pVisibleFilter; }
    CNode* GetCurrentNode() const { return m_pCurrentNode; }
    int GetCurrentValue() const { return m_iCurrentValue; }
    const std::string& GetCurrentName() const { return m_strCurrentName; }
    int GetCurrentRow() const { return m_iCurrentRow; }

private:
    template <size_t K, typename... Args>
    struct FloatFunction : FloatFunction<K - 1, float, Args...>
    {
    };
    template <typename... Args>
    struct FloatFunction<0, Args...>
    {
        typedef std::function<void(Args...)> Type;
    };

    template <size_t K>
    struct CBinding
    {
        typename FloatFunction<K>::Type m_Callback;
        std::array<std::string, K> m_Names;
    };

    struct CRenameRule
    {
        std::regex m_Expression;
        std::string m_Replacement;
    };

    template <size_t K>
    void BindNames(std::multimap<std::string, CBinding<K>>& table, const CBinding<K>& binding);
    template <size_t K>
    void CallWithCurrentValues(const CBinding<K>& binding);
    template <size_t K>
    void CallEntriesUnder(const std::multimap<std::string, CBinding<K>>& table, const std::string& name);
    template <size_t K>
    void CallAllEntries(const std::multimap<std::string, CBinding<K>>& table);
    void CallSingleEntriesUnder(const std::string& name, float fValue);

    // Reads lines from a source until it ends; a failing line is logged and
    // either skipped or ends the reading.
    bool ParseLines(const std::function<bool(std::string*)>& nextLine, int nMode, bool bStopAtFailure);
    // Parses the file's lines (as fgets cuts them) and closes it; a file far
    // larger than a control file is refused with a line in the log.
    bool ParseOpenFile(FILE* pFile, const std::string& path, int nMode, bool bStopAtFailure);
    bool LoadFromResource(int nResourceId, int nMode, size_t nMaxLine);
    void FinishLoading();

    CStructLoader* m_pStructLoader;
    CPathResolver* m_pPathResolver;
    CVisibleFilter* m_pVisibleFilter;
    CBranch m_Root;
    CChangeHandler* m_pChangeHandler = nullptr;
    CNode* m_pCurrentNode = nullptr;
    int m_iCurrentValue = 0;
    std::string m_strCurrentName;
    int m_iCurrentRow = 0;
    bool m_bShowDetails = true;
    std::multimap<std::string, std::function<void(float)>> m_Callbacks1;
    std::multimap<std::string, CBinding<2>> m_Callbacks2;
    std::multimap<std::string, CBinding<3>> m_Callbacks3;
    std::multimap<std::string, CBinding<4>> m_Callbacks4;
    std::multimap<std::string, CBinding<5>> m_Callbacks5;
    std::vector<CRenameRule> m_RenameRules;
};
