// One real device for a whole test suite (made before its first test and
// released after its last: creating a device under Wine takes a while),
// bound to a fresh state cache for each test, with the buffer pools dropped
// after it.
#pragma once

#include "Engine/BufferManager.h"
#include "Engine/DeviceStateManager.h"
#include "Harness/GraphicsTestUtil.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

namespace TestHarness
{
template <UINT W, UINT H> class CSuiteDeviceTest : public testing::Test
{
public:
    static const UINT Width = W;
    static const UINT Height = H;

protected:
    static void SetUpTestSuite()
    {
        s_pDevice = new CTestDevice;
        if (!s_pDevice->Create(W, H))
        {
            delete s_pDevice;
            s_pDevice = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete s_pDevice;
        s_pDevice = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pDevice, nullptr) << "no Direct3D device";
        GraphicsTest::FreshStateManager(s_pDevice->Device());
    }
    void TearDown() override
    {
        CVertexBufferManager::DestroyInstance();
        CIndexBufferManager::DestroyInstance();
        CDeviceStateManager::SetInstance(nullptr);
    }

    IDirect3DDevice9* Device() const { return s_pDevice->Device(); }

    // Pixels of the back buffer, row by row, without alpha.
    std::vector<D3DCOLOR> Screen() const
    {
        std::vector<D3DCOLOR> pixels = s_pDevice->ReadBackBuffer();
        for (D3DCOLOR& c : pixels)
            c &= 0x00FFFFFF;
        return pixels;
    }

    static inline CTestDevice* s_pDevice = nullptr;
};
} // namespace TestHarness
