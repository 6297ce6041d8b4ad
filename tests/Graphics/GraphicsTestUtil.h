// Small helpers shared by the device-layer tests.
#pragma once

#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"

#include <string>

namespace GraphicsTest
{
// Log text written since construction.
class CLogCapture
{
public:
    CLogCapture() : m_nStart(g_Log.GetText().size()) {}
    std::string Text() const { return g_Log.GetText().substr(m_nStart); }

private:
    size_t m_nStart;
};

// A fresh state cache bound to the device, made the singleton.
inline CDeviceStateManager* FreshStateManager(IDirect3DDevice9* pDevice)
{
    CDeviceStateManager* pManager = new CDeviceStateManager;
    CDeviceStateManager::SetInstance(pManager);
    pManager->Init(pDevice);
    return pManager;
}
} // namespace GraphicsTest
