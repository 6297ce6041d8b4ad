// A desktop laid out by a test for the monitor enumeration.
#pragma once

#include "Engine/DisplayAdapters.h"

#include <cstdio>
#include <cstring>
#include <vector>

// A desktop laid out by the test: devices with their flags, positions and
// sizes, some of them not on the desktop or mirroring another.
class FakeDisplayDevices : public IDisplayDevices
{
public:
    struct Device
    {
        const char* pszName;
        DWORD dwFlags;
        POINTL position;
        DWORD dwWidth, dwHeight, dwHz;
    };
    std::vector<Device> devices;

    bool EnumDevice(const char* pszDeviceName, DWORD i, DISPLAY_DEVICEA* p) override
    {
        if (pszDeviceName)
        {
            if (i != 0)
                return false;
            std::snprintf(p->DeviceString, sizeof(p->DeviceString), "Monitor of %s", pszDeviceName);
            return true;
        }
        if (i >= devices.size())
            return false;
        std::strcpy(p->DeviceName, devices[i].pszName);
        std::strcpy(p->DeviceString, "Fake display");
        p->StateFlags = devices[i].dwFlags;
        return true;
    }
    bool GetCurrentSettings(const char* pszDeviceName, DEVMODEA* p) override
    {
        for (const Device& d : devices)
            if (std::strcmp(d.pszName, pszDeviceName) == 0)
            {
                p->dmPosition = d.position;
                p->dmPelsWidth = d.dwWidth;
                p->dmPelsHeight = d.dwHeight;
                p->dmDisplayFrequency = d.dwHz;
                return true;
            }
        return false;
    }
    HMONITOR MonitorFromRect(const RECT& rc) override
    {
        return reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(0x1000 + rc.left));
    }
};
