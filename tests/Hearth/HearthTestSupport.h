// Helpers of the hearth's drawing tests: the suite's real device behind a
// recording device, a camera that looks along +y at the origin (scene axes,
// z up) with one world unit to a pixel, and pictures read back.
#pragma once

#include "Engine/ControlEffect.h"
#include "Engine/DeviceStateManager.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <d3dx9.h>

#include <vector>

namespace HearthTesting
{
const UINT kPictureSize = 64;

inline int Red(D3DCOLOR c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
inline int Green(D3DCOLOR c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
inline int Blue(D3DCOLOR c)
{
    return static_cast<int>(c & 0xFF);
}

class CHearthDeviceTest : public TestHarness::CSuiteDeviceTest<kPictureSize>
{
protected:
    void SetUp() override
    {
        CSuiteDeviceTest::SetUp();
        ResetControlEffectTechniques();
    }
    void TearDown() override
    {
        ResetControlEffectTechniques();
        CSuiteDeviceTest::TearDown();
    }

    // The recording device in front of the real one.
    IDirect3DDevice9* Recording() const { return m_pDevice.get(); }

    // World x to the right, world z up, the origin in the middle.
    void LookAtOrigin()
    {
        D3DXMATRIX view, projection, identity;
        const D3DXVECTOR3 eye(0, -50, 0), at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixOrthoLH(&projection, static_cast<float>(kPictureSize), static_cast<float>(kPictureSize), 1.0f,
                          200.0f);
        D3DXMatrixIdentity(&identity);
        m_pManager->SetTransform(D3DTS_VIEW, &view);
        m_pManager->SetTransform(D3DTS_PROJECTION, &projection);
        m_pManager->SetTransform(D3DTS_WORLD, &identity);
        m_pManager->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    void BeginPicture(D3DCOLOR background)
    {
        ASSERT_EQ(Device()->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0), D3D_OK);
        ASSERT_EQ(Device()->BeginScene(), D3D_OK);
    }
    std::vector<D3DCOLOR> EndPicture()
    {
        Device()->EndScene();
        return Screen();
    }
    static D3DCOLOR At(const std::vector<D3DCOLOR>& picture, int x, int y)
    {
        return picture[static_cast<size_t>(y) * kPictureSize + static_cast<size_t>(x)];
    }
};
} // namespace HearthTesting
