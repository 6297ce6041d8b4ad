// The pictures a testing run of the renderer saves: the hearth as it was
// drawn, the same under Wine (whose front buffer reads black) as on Windows.
#include "Harness/ChildProcess.h"
#include "Harness/ScreenCapture.h"
#include "Harness/WineTestEnv.h"
#include "Hearth/RendererProgram.h"

#include <gtest/gtest.h>

#include <wincodec.h>
#include <windows.h>

#include <string>
#include <vector>

namespace
{
struct Picture
{
    UINT width = 0;
    UINT height = 0;
    std::vector<TestEnv::Rgb> pixels; // row by row
};

template <class T> void ReleaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The pixels of an image file, decoded by the system's codecs; empty when it
// cannot be read.
Picture ReadPicture(const std::string& path)
{
    Picture picture;
    const HRESULT hrCom = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* pFactory = nullptr;
    IWICBitmapDecoder* pDecoder = nullptr;
    IWICBitmapFrameDecode* pFrame = nullptr;
    IWICBitmapSource* pRgb = nullptr;
    const std::wstring widePath(path.begin(), path.end());
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(&pFactory));
    if (SUCCEEDED(hr))
        hr = pFactory->CreateDecoderFromFilename(widePath.c_str(), nullptr, GENERIC_READ,
                                                 WICDecodeMetadataCacheOnDemand, &pDecoder);
    if (SUCCEEDED(hr))
        hr = pDecoder->GetFrame(0, &pFrame);
    if (SUCCEEDED(hr))
        hr = WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, pFrame, &pRgb);
    if (SUCCEEDED(hr))
        hr = pRgb->GetSize(&picture.width, &picture.height);
    std::vector<BYTE> bgr;
    if (SUCCEEDED(hr))
    {
        bgr.resize(size_t(picture.width) * picture.height * 3);
        hr = pRgb->CopyPixels(nullptr, picture.width * 3, static_cast<UINT>(bgr.size()), bgr.data());
    }
    if (SUCCEEDED(hr))
        for (size_t i = 0; i + 2 < bgr.size(); i += 3)
            picture.pixels.push_back(TestEnv::Rgb{bgr[i + 2], bgr[i + 1], bgr[i]});
    else
        picture = Picture();
    ReleaseInterface(pRgb);
    ReleaseInterface(pFrame);
    ReleaseInterface(pDecoder);
    ReleaseInterface(pFactory);
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return picture;
}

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
