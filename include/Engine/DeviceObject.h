// Base of every object that holds default-pool device resources. A device
// resets only when no such resource is alive, so the state cache tells each
// registered object to let go of them first; there is no call after the
// reset: each object re-creates what it lost on its next use.
#pragma once

class CDeviceObject
{
public:
    // Registers with the device state cache (creating the cache when needed).
    CDeviceObject();
    CDeviceObject(const CDeviceObject&) = delete;
    CDeviceObject& operator=(const CDeviceObject&) = delete;
    // Removes every registration of this object.
    virtual ~CDeviceObject();

    // Releases whatever stands in the way of a device reset and keeps what is
    // needed to make it again; must be harmless when nothing is held.
    virtual void OnLostDevice() = 0;
};
