#include "Engine/Node.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace
{
// Registry names and data are read into buffers of this size; longer values
// are logged and left out.
const DWORD kRegistryBufferSize = 2048;
// Longest line of the text form.
const size_t kMaxFileLine = 199;

void SplitPath(const std::string& path, std::string* pKey, std::string* pRest)
{
    size_t nSlash = path.find('/');
    if (nSlash == std::string::npos)
    {
        *pKey = path;
        pRest->clear();
        return;
    }
    *pKey = path.substr(0, nSlash);
    *pRest = path.substr(nSlash + 1);
}

bool ParseFloat(const std::string& text, float* pValue)
{
    const char* pszStart = text.c_str();
    char* pszEnd = nullptr;
    float f = std::strtof(pszStart, &pszEnd);
    if (pszEnd == pszStart)
        return false;
    *pValue = f;
    return true;
}

// Decimal, hexadecimal after "0x" or octal after a leading 0, as "%i" reads.
bool ParseInt(const std::string& text, int* pValue)
{
    const char* pszStart = text.c_str();
    char* pszEnd = nullptr;
    long n = std::strtol(pszStart, &pszEnd, 0);
    if (pszEnd == pszStart)
        return false;
    *pValue = static_cast<int>(n);
    return true;
}

bool ReadFileLine(std::istream& in, std::string* pLine, bool* pbTooLong)
{
    if (!std::getline(in, *pLine))
        return false;
    if (!pLine->empty() && pLine->back() == '\r')
        pLine->pop_back();
    *pbTooLong = pLine->size() > kMaxFileLine;
    return !*pbTooLong;
}
} // namespace

NodeValue::NodeValue() = default;

NodeValue::NodeValue(int nValue) : m_nValue(nValue), m_Type(TypeInt) {}

NodeValue::NodeValue(float fValue) : m_fValue(fValue), m_Type(TypeFloat) {}

NodeValue::NodeValue(const std::string& text) : m_Text(text), m_Type(TypeString) {}

NodeValue::NodeValue(const char* pszText) : m_Text(pszText ? pszText : ""), m_Type(TypeString) {}

NodeValue::NodeValue(Node* pNode) : m_pNode(pNode), m_Type(TypeNode) {}

int NodeValue::GetInt() const
{
    return m_Type == TypeInt ? m_nValue : 0;
}

bool NodeValue::GetBool() const
{
    return m_Type == TypeInt && m_nValue != 0;
}

float NodeValue::GetFloat() const
{
    return m_Type == TypeFloat ? m_fValue : 0.0f;
}

std::string NodeValue::GetString() const
{
    return m_Type == TypeString ? m_Text : std::string();
}

Node* NodeValue::GetNode() const
{
    return m_Type == TypeNode ? m_pNode.get() : nullptr;
}

Node::Node() : m_bUse64BitView(Is64BitWindows()) {}

NodeValue& Node::GetValue(const std::string& path)
{
    std::string key, rest;
    SplitPath(path, &key, &rest);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
    {
        if (rest.empty())
            return m_Entries[key];
        Node* pSubtree = new Node;
        m_Entries[key] = NodeValue(pSubtree);
        return pSubtree->GetValue(rest);
    }
    if (rest.empty())
        return it->second;
    if (it->second.GetType() != NodeValue::TypeNode)
        throw KeyNotFound();
    return it->second.GetNode()->GetValue(rest);
}

NodeValue& Node::GetValueOrFallback(const std::string& path, const std::string& fallbackPath)
{
    NodeValue& value = GetValue(path);
    if (value.GetType() != NodeValue::TypeEmpty)
        return value;
    return GetValue(fallbackPath);
}

bool Node::HasValueOfType(const std::string& path, NodeValue::Type type) const
{
    std::string key, rest;
    SplitPath(path, &key, &rest);
    auto it = m_Entries.find(key);
    if (it == m_Entries.end())
        return false;
    if (!rest.empty())
    {
        const Node* pSubtree = it->second.GetNode();
        return pSubtree && pSubtree->HasValueOfType(rest, type);
    }
    return it->second.GetType() == type;
}

bool Node::SaveToRegistry(HKEY hRoot, const std::string& subKey) const
{
    HKEY hKey;
    REGSAM access = KEY_SET_VALUE | (m_bUse64BitView ? KEY_WOW64_64KEY : 0);
    if (RegCreateKeyExA(hRoot, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &hKey,
                        nullptr) != ERROR_SUCCESS)
        return false;

    std::vector<char> buffer(kRegistryBufferSize);
    for (const auto& entry : m_Entries)
    {
        const NodeValue& value = entry.second;
        int nLen = -1;
        switch (value.GetType())
        {
        case NodeValue::TypeNode:
            if (!value.GetNode()->SaveToRegistry(hKey, entry.first))
            {
                RegCloseKey(hKey);
                return false;
            }
            continue;
        case NodeValue::TypeFloat:
            nLen = std::snprintf(buffer.data(), buffer.size(), "%u: %f", static_cast<unsigned>(NodeValue::TypeFloat),
                                 static_cast<double>(value.GetFloat()));
            break;
        case NodeValue::TypeInt:
            nLen = std::snprintf(buffer.data(), buffer.size(), "%u: %i", static_cast<unsigned>(NodeValue::TypeInt),
                                 value.GetInt());
            break;
        case NodeValue::TypeString:
        {
            const std::string text = value.GetString();
            if (text.empty())
                continue;
            nLen = std::snprintf(buffer.data(), buffer.size(), "%u: %s", static_cast<unsigned>(NodeValue::TypeString),
                                 text.c_str());
            if (nLen >= 0 && static_cast<size_t>(nLen) >= buffer.size())
            {
                buffer.resize(nLen + 1);
                nLen = std::snprintf(buffer.data(), buffer.size(), "%u: %s",
                                     static_cast<unsigned>(NodeValue::TypeString), text.c_str());
            }
            break;
        }
        case NodeValue::TypeEmpty:
            continue;
        }
        if (nLen < 0 || RegSetValueExA(hKey, entry.first.c_str(), 0, REG_SZ,
                                       reinterpret_cast<const BYTE*>(buffer.data()),
                                       static_cast<DWORD>(nLen)) != ERROR_SUCCESS)
        {
            RegCloseKey(hKey);
            return false;
        }
    }
    RegFlushKey(hKey);
    RegCloseKey(hKey);
    return true;
}

bool Node::LoadFromRegistry(HKEY hRoot, const std::string& subKey)
{
    HKEY hKey;
    REGSAM access = KEY_READ | (m_bUse64BitView ? KEY_WOW64_64KEY : 0);
    if (RegOpenKeyExA(hRoot, subKey.c_str(), 0, access, &hKey) != ERROR_SUCCESS)
        return false;
    DWORD dwValueCount = 0;
    if (RegQueryInfoKeyA(hKey, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &dwValueCount, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
    {
        RegCloseKey(hKey);
        return false;
    }

    char szName[kRegistryBufferSize];
    for (DWORD i = 0; RegEnumKeyA(hKey, i, szName, kRegistryBufferSize) == ERROR_SUCCESS; ++i)
    {
        // A key name is one level, even when it holds a '/'.
        std::string name = szName;
        NodeValue& value = m_Entries[name];
        if (value.GetType() != NodeValue::TypeNode)
            value = NodeValue(new Node);
        if (!value.GetNode()->LoadFromRegistry(hKey, name))
        {
            RegCloseKey(hKey);
            return false;
        }
    }

    bool bResult = LoadValuesFromKey(hKey, dwValueCount, subKey);
    RegCloseKey(hKey);
    return bResult;
}

bool Node::LoadValuesFromKey(HKEY hKey, DWORD dwValueCount, const std::string& subKey)
{
    char szName[kRegistryBufferSize];
    std::vector<char> data(kRegistryBufferSize);
    for (DWORD i = 0; i < dwValueCount; ++i)
    {
        DWORD dwNameLen = kRegistryBufferSize;
        DWORD dwDataLen = kRegistryBufferSize;
        DWORD dwType = REG_NONE;
        LONG lResult = RegEnumValueA(hKey, i, szName, &dwNameLen, nullptr, &dwType,
                                     reinterpret_cast<BYTE*>(data.data()), &dwDataLen);
        if (lResult == ERROR_MORE_DATA)
        {
            // Name the value that is left out: ask for the name alone.
            dwNameLen = kRegistryBufferSize;
            if (RegEnumValueA(hKey, i, szName, &dwNameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                szName[0] = '\0';
            LogPrintf(&g_Log, "Settings value \"%s\" in \"%s\" is longer than %lu bytes and was not read\n", szName,
                      subKey.c_str(), static_cast<unsigned long>(kRegistryBufferSize));
            continue;
        }
        if (lResult != ERROR_SUCCESS)
            continue;

        std::string text(data.data(), dwDataLen);
        // Stored texts carry no terminating zero, but other writers add one.
        size_t nZero = text.find('\0');
        if (nZero != std::string::npos)
            text.resize(nZero);
        if (text.size() < 3 || text[0] < '1' || text[0] > '3' || text[1] != ':' || text[2] != ' ')
        {
            // Plain texts beside the typed values are the program's own (an
            // installation folder, a playlist); a number or binary data in
            // their place is someone's mistake worth a line.
            if (dwType != REG_SZ && dwType != REG_EXPAND_SZ && dwType != REG_MULTI_SZ)
                LogPrintf(&g_Log,
                          "Settings value \"%s\" in \"%s\" is not a typed text (registry type %lu) and was not read\n",
                          szName, subKey.c_str(), static_cast<unsigned long>(dwType));
            continue;
        }
        const int nType = text[0] - '0';
        // The text ends at its first tab; leading blanks of a text value stay.
        const size_t nTab = text.find('\t', 3);
        std::string rest = text.substr(3, nTab == std::string::npos ? std::string::npos : nTab - 3);
        NodeValue value(rest);
        float f = 0.0f;
        int n = 0;
        if (nType == NodeValue::TypeFloat ? ParseFloat(rest, &f) : nType == NodeValue::TypeInt && ParseInt(rest, &n))
            value = nType == NodeValue::TypeFloat ? NodeValue(f) : NodeValue(n);
        else if (nType != NodeValue::TypeString)
        {
            LogPrintf(&g_Log, "Settings value \"%s\" in \"%s\" holds no number: \"%s\"\n", szName, subKey.c_str(),
                      text.c_str());
            continue;
        }
        try
        {
            GetValue(szName) = value;
        }
        catch (const KeyNotFound&)
        {
            LogPrintf(&g_Log, "Settings value \"%s\" in \"%s\" runs below a value that is no subtree\n", szName,
                      subKey.c_str());
        }
    }
    return true;
}

void Node::WriteToStream(std::ostream& out, const std::string& prefix) const
{
    for (const auto& entry : m_Entries)
    {
        const NodeValue& value = entry.second;
        const std::string path = prefix + entry.first;
        switch (value.GetType())
        {
        case NodeValue::TypeNode:
            value.GetNode()->WriteToStream(out, path + "/");
            break;
        case NodeValue::TypeFloat:
            out << path << std::endl << static_cast<int>(NodeValue::TypeFloat) << std::endl
                << value.GetFloat() << std::endl;
            break;
        case NodeValue::TypeInt:
            out << path << std::endl << static_cast<int>(NodeValue::TypeInt) << std::endl
                << value.GetInt() << std::endl;
            break;
        case NodeValue::TypeString:
            out << path << std::endl << static_cast<int>(NodeValue::TypeString) << std::endl
                << value.GetString() << std::endl;
            break;
        case NodeValue::TypeEmpty:
            break;
        }
    }
}

bool Node::SaveToFile(const std::string& path) const
{
    std::ofstream out(path);
    if (!out)
        return false;
    WriteToStream(out, "");
    return static_cast<bool>(out);
}

bool Node::LoadFromFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string valuePath, line;
    bool bTooLong = false;
    while (ReadFileLine(in, &valuePath, &bTooLong))
    {
        int nType = 0;
        if (!ReadFileLine(in, &line, &bTooLong) || !ParseInt(line, &nType))
            return false;
        if (nType == NodeValue::TypeFloat || nType == NodeValue::TypeInt || nType == NodeValue::TypeString)
        {
            if (!ReadFileLine(in, &line, &bTooLong))
                return false;
            NodeValue value(line);
            float f = 0.0f;
            int n = 0;
            if (nType == NodeValue::TypeFloat && ParseFloat(line, &f))
                value = NodeValue(f);
            else if (nType == NodeValue::TypeInt && ParseInt(line, &n))
                value = NodeValue(n);
            else if (nType != NodeValue::TypeString)
                return false;
            try
            {
                GetValue(valuePath) = value;
            }
            catch (const KeyNotFound&)
            {
                return false;
            }
        }
    }
    // Reading stopped at the end of the file or at an overlong line.
    return !bTooLong;
}
