#include "Engine/DeviceObject.h"

#include "Engine/DeviceStateManager.h"

CDeviceObject::CDeviceObject()
{
    CDeviceStateManager::GetInstance()->RegisterDeviceObject(this);
}

CDeviceObject::~CDeviceObject()
{
    // Peek, not GetInstance: during process exit the cache may already be gone,
    // and a cache made here would only be leaked.
    if (CDeviceStateManager* pManager = CDeviceStateManager::PeekInstance())
        pManager->UnregisterDeviceObject(this);
}
