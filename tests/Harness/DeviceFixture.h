// A fixture for tests of the device layer: a real device on the test display,
// shared by the test suite, and for each test a recording device wrapped
// around it with a fresh state cache bound to that.
#pragma once

#include "Harness/GraphicsTestUtil.h"
#include "Harness/RecordingDevice.h"
#include "Harness/TestDevice.h"

#include <gtest/gtest.h>

#include <memory>

namespace GraphicsTest
{
template <UINT Size> class TDeviceFixture : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_pReal = new TestHarness::CTestDevice;
        ASSERT_TRUE(s_pReal->Create(Size, Size));
    }
    static void TearDownTestSuite()
    {
        delete s_pReal;
        s_pReal = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_pReal->Device(), nullptr);
        m_pDevice = std::make_unique<TestHarness::CRecordingDevice>(s_pReal->Device());
        m_pManager = FreshStateManager(m_pDevice.get());
    }
    // The device outlives the test while its cache does not: what the cache
    // put back but holds back until a draw goes to the device now, so that
    // the next test's fresh cache finds the states it assumes.
    void TearDown() override
    {
        if (CDeviceStateManager* pManager = CDeviceStateManager::PeekInstance())
            if (pManager->GetDevice() && pManager->GetLevel() == 0)
                pManager->CommitStates();
        CDeviceStateManager::SetInstance(nullptr);
    }

    static inline TestHarness::CTestDevice* s_pReal = nullptr;
    std::unique_ptr<TestHarness::CRecordingDevice> m_pDevice;
    CDeviceStateManager* m_pManager = nullptr;
};

// The same with the real device reset before each test, so that every test
// starts from the device's default states, as a fresh cache assumes.
template <UINT Size> class TResetDeviceFixture : public TDeviceFixture<Size>
{
protected:
    typedef TDeviceFixture<Size> Base;

    void SetUp() override
    {
        ASSERT_NE(Base::s_pReal->Device(), nullptr);
        D3DPRESENT_PARAMETERS pp = Base::s_pReal->PresentParameters();
        ASSERT_EQ(Base::s_pReal->Device()->Reset(&pp), D3D_OK);
        Base::SetUp();
    }
};
} // namespace GraphicsTest
