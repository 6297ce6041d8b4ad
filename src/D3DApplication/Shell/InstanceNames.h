// The maker's named objects; a screensaver run and a wallpaper run each keep
// their own instance, so both may run at once, and the wallpaper watches the
// screensaver's.
#pragma once

struct InstanceNames
{
    const char* pszMutex;
    const char* pszQuitEvent;
};
inline const InstanceNames kScreensaverNames = {"Zorvane Screensaver mutex", "Zorvane Screensaver event"};
inline const InstanceNames kWallpaperNames = {"Zorvane Animated Wallpaper mutex",
                                              "Zorvane Animated Wallpaper event"};
