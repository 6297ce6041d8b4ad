/*
 * Defines the shell's texts as constant pointers to string literals and gathers them in one list
 * through All(). The wording doubles as the lookup key, so rewording a literal here calls for the
 * same change in the language table.
 */
#include "D3DApplication/Shell/ShellTexts.h"

namespace ShellText
{
const char* const ResourceMissing = "Can't find the resource file! Please reinstall screensaver.";
const char* const ErrorCaption = "Error!";
// The precision asks for at least one digit: 0 gives "Loading... 0%" and 42 gives "Loading...
// 42%". A translation has to keep the single integer conversion and the doubled percent sign.
const char* const Loading = "Loading... %.1i%%";

const char* const HotkeyHelp = "- Help";
const char* const HotkeyWidescreen = "- Widescreen emulation";
const char* const HotkeyShowFPS = "- Show FPS";
const char* const HotkeyMute = "- Mute";
const char* const HotkeyScreenshot = "- Take a screenshot to My Pictures";
const char* const HotkeyOpenSettings = "- Open settings";
const char* const HotkeyVideoRecording = "- Start/stop video recording";

const char* const TrayStart = "Start";
const char* const TrayStop = "Stop";
const char* const TrayRestart = "Restart";
const char* const TrayEnableSounds = "Enable sounds";
const char* const TrayEnableMusic = "Enable music";
const char* const TraySettings = "Settings...";
const char* const TrayAutorun = "Run at Windows startup";
const char* const TrayExit = "Exit";
const char* const WallpaperStopped = "Wallpaper has been stopped.";

const std::vector<const char*>& All()
{
    // Built on the first call and kept, so the returned reference stays valid afterwards. A new
    // constant has to be added here by hand.
    static const std::vector<const char*> kAll = {
        ResourceMissing, ErrorCaption, Loading, HotkeyHelp, HotkeyWidescreen, HotkeyShowFPS, HotkeyMute,
        HotkeyScreenshot, HotkeyOpenSettings, HotkeyVideoRecording, TrayStart, TrayStop, TrayRestart,
        TrayEnableSounds, TrayEnableMusic, TraySettings, TrayAutorun, TrayExit, WallpaperStopped};
    return kAll;
}
} // namespace ShellText
