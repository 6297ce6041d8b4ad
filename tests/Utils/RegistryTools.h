// Seeding and reading the registry from tests the way an installer would:
// straight through the system's registry calls, beside the code under test.
#pragma once

#include <windows.h>

#include <string>

namespace RegistryTools
{
// Creates the key as needed and sets one value. Texts are stored with their
// terminating zero; a REG_DWORD takes its data as a decimal number.
inline bool SetValue(HKEY hRoot, const std::string& key, const std::string& value, DWORD dwType,
                     const std::string& data)
{
    HKEY hKey = nullptr;
    if (RegCreateKeyExA(hRoot, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr) != ERROR_SUCCESS)
        return false;
    LONG lResult;
    if (dwType == REG_DWORD)
    {
        const DWORD dwData = std::stoul(data);
        lResult = RegSetValueExA(hKey, value.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData),
                                 sizeof(dwData));
    }
    else
    {
        lResult = RegSetValueExA(hKey, value.c_str(), 0, dwType, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1));
    }
    RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

// The text of a plain REG_SZ value, or "<missing>" when there is none of that type.
inline std::string StoredText(HKEY hRoot, const std::string& key, const std::string& value)
{
    char szData[4096];
    DWORD dwSize = sizeof(szData);
    if (RegGetValueA(hRoot, key.c_str(), value.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, szData, &dwSize) !=
        ERROR_SUCCESS)
        return "<missing>";
    return szData;
}
} // namespace RegistryTools
