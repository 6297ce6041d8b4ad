// A concrete shell application for the tests, with its own product key, and
// registry values that a test sets for its own time.
#pragma once

#include "D3DApplication/Shell/ScreensaverApp.h"

#include "Engine/Log.h"
#include "Engine/Registry.h"

#include <windows.h>

#include <string>
#include <utility>

class CShellTestApp : public CScreensaverApp
{
public:
    static constexpr const char* FullName = "ShellTest 3D Screensaver";

    explicit CShellTestApp(const std::string& commandLine = "") : CScreensaverApp(commandLine)
    {
        m_FullName = FullName;
    }

    HRESULT UpdateFrame() override { return S_OK; }
    HRESULT SetupScene() override { return S_OK; }
    void DeleteSceneObjects() override { LogPrintf(&g_Log, "DeleteSceneObjects\n"); }
    void RenderScene() override {}
};

// A value under HKLM that exists (as given) only while the object lives; the
// value it replaced, if any, is not kept, so tests use names nothing else
// writes in the test prefix.
class CScopedMachineValue
{
public:
    CScopedMachineValue(std::string key, std::string name) : m_Key(std::move(key)), m_Name(std::move(name))
    {
        Delete();
    }
    CScopedMachineValue(std::string key, std::string name, const std::string& text)
        : CScopedMachineValue(std::move(key), std::move(name))
    {
        WriteRegistryString(HKEY_LOCAL_MACHINE, m_Key.c_str(), m_Name.c_str(), text, true);
    }
    ~CScopedMachineValue() { Delete(); }
    CScopedMachineValue(const CScopedMachineValue&) = delete;
    CScopedMachineValue& operator=(const CScopedMachineValue&) = delete;

    // Any registry type, for values the program must refuse.
    void SetRaw(DWORD dwType, const void* pData, DWORD dwSize)
    {
        HKEY hKey = nullptr;
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_Key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey,
                            nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(hKey, m_Name.c_str(), 0, dwType, static_cast<const BYTE*>(pData), dwSize);
        RegCloseKey(hKey);
    }

private:
    void Delete()
    {
        HKEY hKey = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, m_Key.c_str(), 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
            return;
        RegDeleteValueA(hKey, m_Name.c_str());
        RegCloseKey(hKey);
    }

    std::string m_Key;
    std::string m_Name;
};

// A product key that does not exist while the object lives.
class CScopedNoKey
{
public:
    explicit CScopedNoKey(std::string key) : m_Key(std::move(key))
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_Key.c_str());
    }
    ~CScopedNoKey() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_Key.c_str()); }
    CScopedNoKey(const CScopedNoKey&) = delete;
    CScopedNoKey& operator=(const CScopedNoKey&) = delete;

private:
    std::string m_Key;
};
