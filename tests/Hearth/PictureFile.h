// Image files read back by the system's codecs: the pictures a testing run
// saves, and pictures kept beside the tests.
#pragma once

#include "Harness/ScreenCapture.h"

#include <wincodec.h>
#include <windows.h>

#include <string>
#include <vector>

namespace PictureFile
{
// After a successful read, pixels holds width * height entries, so pixel (x, y) is at y * width +
// x.
struct Picture
{
    UINT width = 0;
    UINT height = 0;
    std::vector<TestEnv::Rgb> pixels; // row by row
};

// Does nothing for a null pointer, so the reader can release everything at its end, whichever step
// failed.
template <class T> void ReleaseInterface(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The pixels of an image file; empty when it cannot be read.
inline Picture ReadPicture(const std::string& path)
{
    Picture picture;
    // Fails if the thread already runs COM in another mode; COM is still usable then, so the
    // result only decides whether to uninitialize.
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
    // Whatever format the file has, the copy below gets three bytes a pixel.
    if (SUCCEEDED(hr))
        hr = WICConvertBitmapSource(GUID_WICPixelFormat24bppBGR, pFrame, &pRgb);
    if (SUCCEEDED(hr))
        hr = pRgb->GetSize(&picture.width, &picture.height);
    std::vector<BYTE> bgr;
    if (SUCCEEDED(hr))
    {
        // Rows are packed without padding: 760 x 360 pixels take 2280 bytes a row, 820800 in all.
        bgr.resize(size_t(picture.width) * picture.height * 3);
        hr = pRgb->CopyPixels(nullptr, picture.width * 3, static_cast<UINT>(bgr.size()), bgr.data());
    }
    // The bytes come blue first, hence the reversed indices. On failure the size may already be
    // set, so the whole picture is reset.
    if (SUCCEEDED(hr))
        for (size_t i = 0; i + 2 < bgr.size(); i += 3)
            picture.pixels.push_back(TestEnv::Rgb{bgr[i + 2], bgr[i + 1], bgr[i]});
    else
        picture = Picture();
    // The interfaces must go before COM is shut down.
    ReleaseInterface(pRgb);
    ReleaseInterface(pFrame);
    ReleaseInterface(pDecoder);
    ReleaseInterface(pFactory);
    if (SUCCEEDED(hrCom))
        CoUninitialize();
    return picture;
}
} // namespace PictureFile
