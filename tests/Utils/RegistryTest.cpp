#include "Engine/Registry.h"

#include "RegistryTools.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace
{
const char kUserKey[] = "Software\\TorvellaTest\\Registry";
const char kMachineKey[] = "Software\\TorvellaTest\\Registry";

void RegAdd(HKEY hRoot, const char* pszValue, DWORD dwType, const char* pszData)
{
    ASSERT_TRUE(RegistryTools::SetValue(hRoot, hRoot == HKEY_LOCAL_MACHINE ? kMachineKey : kUserKey, pszValue, dwType,
                                        pszData));
}

class RegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegDeleteTreeA(HKEY_CURRENT_USER, kUserKey);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMachineKey);
    }
    void TearDown() override { SetUp(); }
};

struct ReadCase
{
    const char* name;
    DWORD type; // REG_NONE: value not created
    const char* data;
    HRESULT expectedResult;
    const char* expectedOutput;
};

class ReadRegistryStringTest : public RegistryTest, public testing::WithParamInterface<ReadCase>
{
};

TEST_P(ReadRegistryStringTest, ReadsOnlyPlainStrings)
{
    const ReadCase& c = GetParam();
    if (c.type)
        RegAdd(HKEY_CURRENT_USER, "Value", c.type, c.data);
    std::string out = "default";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kUserKey, "Value", &out, false), c.expectedResult);
    EXPECT_EQ(out, c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Types, ReadRegistryStringTest,
    testing::Values(ReadCase{"PlainString", REG_SZ, "C:\\Program Files\\X", S_OK, "C:\\Program Files\\X"},
                    ReadCase{"EmptyStringWithItsZero", REG_SZ, "", S_OK, ""},
                    ReadCase{"ExpandString", REG_EXPAND_SZ, "%TEMP%", E_FAIL, "default"},
                    ReadCase{"Dword", REG_DWORD, "7", E_FAIL, "default"},
                    ReadCase{"MissingValue", REG_NONE, "", E_FAIL, "default"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST_F(RegistryTest, StringOfZeroBytesSucceedsAndKeepsTheOutput)
{
    HKEY hKey;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kUserKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(hKey, "Empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0), ERROR_SUCCESS);
    RegCloseKey(hKey);

    std::string out = "default";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kUserKey, "Empty", &out, false), S_OK);
    EXPECT_EQ(out, "default");
}

TEST_F(RegistryTest, MissingKeyFailsAndKeepsTheOutput)
{
    std::string out = "default";
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, "Software\\TorvellaTest\\Nowhere", "Value", &out, true), E_FAIL);
    EXPECT_EQ(out, "default");
}

TEST_F(RegistryTest, WrittenStringIsAPlainStringValue)
{
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kUserKey, "Playlist", "C:\\Music\\list.m3u", true), S_OK);
    EXPECT_EQ(RegistryTools::StoredText(HKEY_CURRENT_USER, kUserKey, "Playlist"), "C:\\Music\\list.m3u");

    std::string out;
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, kUserKey, "Playlist", &out, true), S_OK);
    EXPECT_EQ(out, "C:\\Music\\list.m3u");
}

TEST_F(RegistryTest, EmptyStringIsWrittenWithoutTerminatingZero)
{
    ASSERT_EQ(WriteRegistryString(HKEY_CURRENT_USER, kUserKey, "Empty", "", false), S_OK);
    HKEY hKey;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kUserKey, 0, KEY_READ, &hKey), ERROR_SUCCESS);
    DWORD dwType = 0, dwSize = 99;
    EXPECT_EQ(RegQueryValueExA(hKey, "Empty", nullptr, &dwType, nullptr, &dwSize), ERROR_SUCCESS);
    RegCloseKey(hKey);
    EXPECT_EQ(dwType, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(dwSize, 0u);
}

TEST_F(RegistryTest, DwordIsReadFromTheMachineKey)
{
    RegAdd(HKEY_LOCAL_MACHINE, "Count", REG_DWORD, "42");
    RegAdd(HKEY_LOCAL_MACHINE, "Text", REG_SZ, "42");

    DWORD dw = 5;
    EXPECT_EQ(ReadRegistryDword(kMachineKey, "Count", &dw), S_OK);
    EXPECT_EQ(dw, 42u);

    dw = 5;
    EXPECT_EQ(ReadRegistryDword(kMachineKey, "Text", &dw), E_FAIL);
    EXPECT_EQ(dw, 5u);
    EXPECT_EQ(ReadRegistryDword(kMachineKey, "Missing", &dw), E_FAIL);
    EXPECT_EQ(dw, 5u);
}

TEST(SystemTest, Is64BitWindowsOnlyForA32BitProcessUnderWow64)
{
    BOOL bWow = FALSE;
    IsWow64Process(GetCurrentProcess(), &bWow);
    EXPECT_EQ(Is64BitWindows(), bWow != FALSE);
    if (sizeof(void*) == 8)
    {
        EXPECT_FALSE(Is64BitWindows());
    }
}

TEST(SystemTest, CpuSpeedIsMeasured)
{
    CpuSpeed speed;
    EXPECT_GT(speed.m_nMhz, 100);
    EXPECT_LT(speed.m_nMhz, 100000);
}

TEST(SystemTest, FileSizeByName)
{
    std::string path = TestEnv::RunPath("torvella_size.bin");
    {
        std::ofstream out(path, std::ios::binary);
        out << "12345";
    }
    bool bExists = false;
    EXPECT_EQ(GetFileSizeByName(path.c_str(), &bExists), 5);
    EXPECT_TRUE(bExists);
    DeleteFileA(path.c_str());
    EXPECT_EQ(GetFileSizeByName(path.c_str(), &bExists), 0);
    EXPECT_FALSE(bExists);
}

// The secure-start library is looked for in the system folder only.
class RunProcessTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RegGetValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", RRF_RT_REG_SZ, nullptr,
                     m_szOldSecure, &m_dwOldSize);
        char szSystem[MAX_PATH];
        GetSystemDirectoryA(szSystem, MAX_PATH);
        m_SystemCopy = std::string(szSystem) + "\\Quorrex.dll";
        char szExe[MAX_PATH];
        GetModuleFileNameA(nullptr, szExe, MAX_PATH);
        m_Stub = szExe;
        m_Stub = m_Stub.substr(0, m_Stub.find_last_of('\\') + 1) + "Quorrex.dll";
        SetEnvironmentVariableA("TORVELLA_SECURE_START", nullptr);
    }
    void TearDown() override
    {
        DeleteFileA(m_SystemCopy.c_str());
        WriteRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure",
                            m_dwOldSize > 1 ? m_szOldSecure : "0", false);
    }

    static std::string SecureStartedProgram()
    {
        char szValue[MAX_PATH] = {};
        GetEnvironmentVariableA("TORVELLA_SECURE_START", szValue, MAX_PATH);
        return szValue;
    }

    char m_szOldSecure[16] = {};
    DWORD m_dwOldSize = sizeof(m_szOldSecure);
    std::string m_SystemCopy;
    std::string m_Stub;
};

TEST_F(RunProcessTest, StartsWithCreateProcess)
{
    WriteRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", "0", false);
    EXPECT_TRUE(RunProcess("", "cmd.exe /c exit 0", false));
    EXPECT_FALSE(RunProcess("C:\\no\\such\\program.exe", "", false));
}

TEST_F(RunProcessTest, SecureStartIgnoresALibraryOutsideTheSystemFolder)
{
    ASSERT_NE(GetFileAttributesA(m_Stub.c_str()), INVALID_FILE_ATTRIBUTES) << m_Stub;
    WriteRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", "1", false);
    // Falls through to CreateProcess, which cannot start a missing program.
    EXPECT_FALSE(RunProcess("C:\\no\\such\\program.exe", "", false));
    EXPECT_EQ(SecureStartedProgram(), "");
}

TEST_F(RunProcessTest, SecureStartGoesThroughTheSystemLibrary)
{
    ASSERT_TRUE(CopyFileA(m_Stub.c_str(), m_SystemCopy.c_str(), FALSE));
    WriteRegistryString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "ScreenSaverIsSecure", "1", false);
    EXPECT_TRUE(RunProcess("C:\\no\\such\\program.exe", "", false));
    EXPECT_EQ(SecureStartedProgram(), "C:\\no\\such\\program.exe");
}
} // namespace
