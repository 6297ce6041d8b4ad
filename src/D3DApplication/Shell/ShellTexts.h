// The English texts the renderer's shell shows, each translated through the
// language table's renderer block before it is shown. The table keys its
// entries by exactly these texts.
#pragma once

#include <vector>

namespace ShellText
{
extern const char* const ResourceMissing;
extern const char* const ErrorCaption;
// A printf format taking the percent done.
extern const char* const Loading;

// Descriptions of the hotkeys in the help list.
extern const char* const HotkeyHelp;
extern const char* const HotkeyWidescreen;
extern const char* const HotkeyShowFPS;
extern const char* const HotkeyMute;
extern const char* const HotkeyScreenshot;
extern const char* const HotkeyOpenSettings;
extern const char* const HotkeyVideoRecording;

// The wallpaper's tray menu and balloon.
extern const char* const TrayStart;
extern const char* const TrayStop;
extern const char* const TrayRestart;
extern const char* const TrayEnableSounds;
extern const char* const TrayEnableMusic;
extern const char* const TraySettings;
extern const char* const TrayAutorun;
extern const char* const TrayExit;
extern const char* const WallpaperStopped;

// Every text above.
const std::vector<const char*>& All();
} // namespace ShellText
