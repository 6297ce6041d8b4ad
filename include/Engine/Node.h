// The typed settings tree: values addressed by paths with '/' between the
// levels. Asking for a missing value creates it, so code writes the defaults
// first and the registry is read over them. In the registry every value is a
// text "<type>: <value>" and every subtree a sub-key.
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <ostream>
#include <string>

class Node;

class NodeValue
{
public:
    // The numbers 1 to 3 are also the type numbers of the stored texts.
    enum Type
    {
        TypeNode = 0,
        TypeFloat = 1,
        TypeInt = 2,
        TypeString = 3,
        TypeEmpty = 4
    };

    NodeValue();
    NodeValue(int nValue);
    NodeValue(float fValue);
    NodeValue(const std::string& text);
    NodeValue(const char* pszText);
    // Takes ownership of the subtree.
    NodeValue(Node* pNode);

    Type GetType() const { return m_Type; }
    int GetInt() const;
    bool GetBool() const;
    float GetFloat() const;
    std::string GetString() const;
    Node* GetNode() const;

private:
    // Shared, so that copies of a value see the same subtree and assigning
    // over a subtree value frees the subtree once nothing refers to it.
    std::shared_ptr<Node> m_pNode;
    float m_fValue = 0.0f;
    int m_nValue = 0;
    std::string m_Text;
    Type m_Type = TypeEmpty;
};

class Node
{
public:
    // Thrown when a path runs below a value that is not a subtree.
    class KeyNotFound
    {
    };

    Node();

    NodeValue& GetValue(const std::string& path);
    // The value at the path, or the one at the fallback path when the first is
    // empty (the first is created either way).
    NodeValue& GetValueOrFallback(const std::string& path, const std::string& fallbackPath);
    bool HasValueOfType(const std::string& path, NodeValue::Type type) const;

    bool SaveToRegistry(HKEY hRoot, const std::string& subKey) const;
    bool LoadFromRegistry(HKEY hRoot, const std::string& subKey);

    // Text form: three lines per value (path, type number, value).
    bool SaveToFile(const std::string& path) const;
    bool LoadFromFile(const std::string& path);
    void WriteToStream(std::ostream& out, const std::string& prefix) const;

private:
    bool LoadValuesFromKey(HKEY hKey, DWORD dwValueCount, const std::string& subKey);

    std::map<std::string, NodeValue> m_Entries;
    bool m_bUse64BitView;
};
