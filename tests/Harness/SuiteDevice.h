// The device-layer fixture for tests that draw and read back: the suite's
// real device, a fresh state cache per test, and the buffer pools dropped
// after each test so that every test starts without buffers.
#pragma once

#include "Engine/BufferManager.h"
#include "Harness/DeviceFixture.h"

#include <vector>

namespace TestHarness
{
template <UINT Size> class CSuiteDeviceTest : public GraphicsTest::TDeviceFixture<Size>
{
public:
    static const UINT Width = Size;
    static const UINT Height = Size;

protected:
    typedef GraphicsTest::TDeviceFixture<Size> Base;

    void TearDown() override
    {
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        Base::TearDown();
    }

    IDirect3DDevice9* Device() const { return Base::s_pReal->Device(); }

    // Pixels of the back buffer, row by row, without alpha.
    std::vector<D3DCOLOR> Screen() const
    {
        std::vector<D3DCOLOR> pixels = Base::s_pReal->ReadBackBuffer();
        for (D3DCOLOR& c : pixels)
            c &= 0x00FFFFFF;
        return pixels;
    }
};
} // namespace TestHarness
