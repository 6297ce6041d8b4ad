/*
 * Checks how screenshot files are named and what picture ends up in them. The naming tests fill a
 * temporary folder with empty numbered files and ask for the next name, once with the user's My
 * Pictures setting pointed at such a folder. The picture tests draw plain colours on a small
 * Direct3D device, save a JPG and read its middle back, so the colour tells which frame was saved.
 * The error tests compare the exception's type and full text.
 */
#include "Engine/Screenshot.h"

#include "Harness/GraphicsTestUtil.h"
#include "Harness/TestDevice.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <d3dx9.h>
#include <shlobj.h>
#include <windows.h>

#include <stdexcept>
#include <vector>

namespace
{
std::string MakeTempFolder(const char* pszName)
{
    // The trailing backslash is part of the result, because callers append file names directly. A
    // folder that already exists is used as it is.
    std::string folder = TestEnv::RunPath(pszName) + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

void Touch(const std::string& path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    CloseHandle(h);
}

void RemoveFolder(const std::string& folder)
{
    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA((folder + "*").c_str(), &data);
    if (hFind != INVALID_HANDLE_VALUE)
    {
        // The search also returns "." and "..", on which DeleteFileA simply fails. Subfolders are
        // not entered, and RemoveDirectoryA removes the folder only if it is empty by then.
        do
            DeleteFileA((folder + data.cFileName).c_str());
        while (FindNextFileA(hFind, &data));
        FindClose(hFind);
    }
    RemoveDirectoryA(folder.c_str());
}

std::string Numbered(const std::string& folder, const char* pszApp, const char* pszNumber)
{
    return folder + pszApp + " Screenshot " + pszNumber + ".jpg";
}

struct NumberingCase
{
    // Serves as the folder's name and as the test's name, so it must be unique and made of
    // letters, digits or underscores.
    const char* name;
    std::vector<int> existing;
    // The number as it stands in the file name, or an empty string when no name is to be had.
    const char* expected;
};

class ScreenshotNumberingTest : public testing::TestWithParam<NumberingCase>
{
};

TEST_P(ScreenshotNumberingTest, TakesFirstFreeNumber)
{
    const NumberingCase& c = GetParam();
    const std::string folder = MakeTempFolder(c.name);
    for (int n : c.existing)
    {
        char szNumber[8];
        // At least two digits, more when needed: 7 gives "07" and 100 gives "100".
        std::snprintf(szNumber, sizeof(szNumber), "%02d", n);
        Touch(Numbered(folder, "Hearth", szNumber));
    }
    // No number left: no name, so that no picture is overwritten.
    EXPECT_EQ(GetScreenshotFileNameIn(folder, "Hearth"),
              *c.expected ? Numbered(folder, "Hearth", c.expected) : std::string());
    RemoveFolder(folder);
}

// Both ends are included: Range(1, 5) is 1, 2, 3, 4, 5.
std::vector<int> Range(int nFirst, int nLast)
{
    std::vector<int> numbers;
    for (int n = nFirst; n <= nLast; ++n)
        numbers.push_back(n);
    return numbers;
}

// "Gap" shows that the lowest free number wins over the one after the highest: with 1 and 3 taken
// it is 02. "ThreeDigits" crosses from 99 to 100, and "AllTaken" fixes 999 as the last number.
INSTANTIATE_TEST_SUITE_P(Folders, ScreenshotNumberingTest,
                         testing::Values(NumberingCase{"Empty", {}, "01"}, NumberingCase{"FiveTaken", Range(1, 5), "06"},
                                         NumberingCase{"Gap", {1, 3}, "02"},
                                         NumberingCase{"ThreeDigits", Range(1, 99), "100"},
                                         NumberingCase{"AllTaken", Range(1, 999), ""}),
                         [](const testing::TestParamInfo<NumberingCase>& info) { return info.param.name; });

// The current user's My Pictures folder pointed somewhere else while the
// object lives. The shell reads the first value and copies what it found to
// the second: both are put back as they were.
class CScopedPicturesFolder
{
public:
    explicit CScopedPicturesFolder(const std::string& folder)
    {
        // Both values are read before anything is written; afterwards a shell call may already
        // have copied the new folder into the second one.
        for (Value& value : m_Values)
            value.bPresent = Read(value);
        Write(m_Values[0].pszKey, REG_EXPAND_SZ, folder);
    }
    ~CScopedPicturesFolder()
    {
        for (const Value& value : m_Values)
        {
            // The value goes back with its old registry type. One that did not exist is deleted,
            // which also clears what the shell may have written there meanwhile.
            if (value.bPresent)
                Write(value.pszKey, value.dwType, value.data);
            else
                RegDeleteKeyValueA(HKEY_CURRENT_USER, value.pszKey, kName);
        }
    }
    CScopedPicturesFolder(const CScopedPicturesFolder&) = delete;
    CScopedPicturesFolder& operator=(const CScopedPicturesFolder&) = delete;

private:
    struct Value
    {
        const char* pszKey;
        bool bPresent;
        DWORD dwType;
        std::string data;
    };
    static constexpr const char* kName = "My Pictures";

    static bool Read(Value& value)
    {
        char szData[MAX_PATH * 2] = {};
        DWORD dwSize = sizeof(szData);
        // RRF_NOEXPAND returns text such as %USERPROFILE% unexpanded. Otherwise the restored value
        // would hold one fixed path instead of the variable.
        if (RegGetValueA(HKEY_CURRENT_USER, value.pszKey, kName, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ |
                         RRF_NOEXPAND, &value.dwType, szData, &dwSize) != ERROR_SUCCESS)
            return false;
        value.data = szData;
        return true;
    }
    static void Write(const char* pszKey, DWORD dwType, const std::string& data)
    {
        // The size of a registry string counts its terminating null, hence the + 1.
        RegSetKeyValueA(HKEY_CURRENT_USER, pszKey, kName, dwType, data.c_str(), static_cast<DWORD>(data.size() + 1));
    }

    // The order matters: the constructor redirects the first entry, which is the one the shell
    // reads.
    Value m_Values[2] = {{"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders", false, 0, {}},
                         {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", false, 0, {}}};
};

TEST(ScreenshotName, PercentSignsStayAndDefaultFolderIsPictures)
{
    // Percent signs in the folder and the application name would be garbled if either were used as
    // a format string.
    EXPECT_EQ(GetScreenshotFileNameIn("C:\\100%\\", "Fire %s %d"), "C:\\100%\\Fire %s %d Screenshot 01.jpg");
    const std::string folder = MakeTempFolder("Pictures");
    // The registry value is written without the trailing backslash, while the expected names below
    // still have one after the folder.
    const CScopedPicturesFolder pictures(folder.substr(0, folder.size() - 1));
    EXPECT_EQ(GetScreenshotFileName("Torvella Screenshot Test"), Numbered(folder, "Torvella Screenshot Test", "01"));
    // With 01 now on disk, the same call has to move on to 02.
    Touch(Numbered(folder, "Torvella Screenshot Test", "01"));
    EXPECT_EQ(GetScreenshotFileName("Torvella Screenshot Test"), Numbered(folder, "Torvella Screenshot Test", "02"));
    RemoveFolder(folder);
}

TEST(ScreenshotErrors, MissingDeviceIsAnInvalidArgument)
{
    try
    {
        // The null device has to be noticed before anything is drawn or written, so this test
        // needs no device fixture.
        Screenshot(0, false, nullptr, nullptr, "x.jpg");
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ(e.what(), "Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.");
    }
}

class ScreenshotDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes gtest skip the test body, so the tests can use m_pDevice
        // without checking it.
        ASSERT_TRUE(m_Device.Create(128, 128));
        m_pD3D = m_Device.Direct3D();
        m_pDevice = m_Device.Device();
        m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 80, 20), 1.0f, 0);
        m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    }

    TestHarness::CTestDevice m_Device;
    IDirect3D9* m_pD3D = nullptr;
    IDirect3DDevice9* m_pDevice = nullptr;
};

// Wine's front buffer reads black, and a presented back buffer is gone: a
// picture taken without a copy of the frame is the back buffer as it is, at
// its size (on Windows it is the screen at the display mode's).
TEST_F(ScreenshotDeviceTest, WithoutACopyTheBackBufferAsItIsIsSaved)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(200, 80, 20), 1.0f, 0);
    const std::string path = TestEnv::ScreensFolder() + "\\ScreenshotTest.jpg";
    // Removes the picture of an earlier run, which could otherwise pass for the new one.
    DeleteFileA(path.c_str());
    Screenshot(0, false, m_pDevice, "ignored with a path", path.c_str());
    D3DXIMAGE_INFO info = {};
    const D3DCOLOR middle = GraphicsTest::MiddleOfPictureFile(m_pDevice, path, &info);
    // JPG compression shifts colours slightly, so each channel may be off by a little.
    EXPECT_TRUE(GraphicsTest::IsNearColour(middle, 200, 80, 20, 8)) << std::hex << middle;
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
    EXPECT_EQ(info.Width, 128u);
    EXPECT_EQ(info.Height, 128u);
}

TEST_F(ScreenshotDeviceTest, ACopyTakenBeforePresentingIsTheFrameSaved)
{
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(20, 160, 40), 1.0f, 0);
    CFrameCopy frame;
    // Green is copied here and blue is drawn after the present. A green middle in the file proves
    // that the copy was used, not the back buffer at the time of the call.
    ASSERT_TRUE(frame.Take(0, false, m_pDevice));
    m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    // The next frame is being drawn when the picture is taken.
    m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(30, 30, 200), 1.0f, 0);
    const std::string path = TestEnv::ScreensFolder() + "\\ScreenshotCopyTest.jpg";
    DeleteFileA(path.c_str());
    Screenshot(0, false, m_pDevice, nullptr, path.c_str(), &frame);
    D3DXIMAGE_INFO info = {};
    const D3DCOLOR middle = GraphicsTest::MiddleOfPictureFile(m_pDevice, path, &info);
    EXPECT_TRUE(GraphicsTest::IsNearColour(middle, 20, 160, 40, 8)) << std::hex << middle;
}

TEST_F(ScreenshotDeviceTest, UnwritableFileIsARuntimeError)
{
    // The parent folder is created but "no such folder" is not, so the file cannot be created
    // whatever rights the user has.
    const std::string path = MakeTempFolder("ScreenshotMissing") + "no such folder\\shot.jpg";
    try
    {
        Screenshot(0, false, m_pDevice, nullptr, path.c_str());
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), "Function \"Screenshot\": The file \"" + path + "\" could not be created.");
    }
}
} // namespace
