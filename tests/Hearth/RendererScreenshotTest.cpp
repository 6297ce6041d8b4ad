// The pictures a testing run of the renderer saves: the hearth as it was
// drawn, the same under Wine (whose front buffer reads black) as on Windows.
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"
#include "Hearth/PictureFile.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace
{
using PictureFile::Picture;
using PictureFile::ReadPicture;

// Pixels of firelight: bright, and red over green over blue.
int CountFlamePixels(const Picture& picture)
{
    int nCount = 0;
    for (const TestEnv::Rgb& p : picture.pixels)
        nCount += p.r > 150 && p.r > p.g + 20 && p.g > p.b;
    return nCount;
}
} // namespace

TEST(RendererScreenshots, ATestingRunSavesPicturesOfTheBurningHearth)
{
    const std::string folder = TestEnv::RunPath("shots");
    CreateDirectoryA(folder.c_str(), nullptr);
    {
        // Two pictures, after two and three seconds of scene time.
        TestEnv::CChildProcess run(RendererProgram::RendererPath(), "/TESTINGMODE=2,2,1", folder);
        ASSERT_TRUE(run.IsStarted());
        DWORD dwExitCode = 0xFFFFFFFF;
        ASSERT_TRUE(run.WaitForExit(150000, &dwExitCode)) << "the run did not end";
        EXPECT_EQ(dwExitCode, 0u);
    }
    for (const char* pszShot : {"\\Torvella01.jpg", "\\Torvella02.jpg"})
    {
        const Picture picture = ReadPicture(folder + pszShot);
        ASSERT_FALSE(picture.pixels.empty()) << pszShot << " cannot be read";
        // The renderer takes the test display's mode.
        EXPECT_EQ(picture.width, 1280u) << pszShot;
        EXPECT_EQ(picture.height, 1024u) << pszShot;
        // Flames over a good part of the picture: not a black one.
        const int nFlame = CountFlamePixels(picture);
        EXPECT_GT(nFlame, static_cast<int>(picture.pixels.size() / 100)) << pszShot << ": " << nFlame
                                                                        << " pixels of firelight";
    }
}
