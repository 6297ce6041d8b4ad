# Sources of the Shell library in this folder, by name (this file is
# included from src/).
# The screensaver shell: command line, settings, loading screen, input,
# tray icon, sound and wallpaper mode of the renderer.
torvella_sources(Shell
  LoadingScreen.cpp
  ScreensaverApp.cpp
  ScreensaverDeviceObjects.cpp
  ScreensaverInput.cpp
  ScreensaverDisplay.cpp
  ScreensaverSettings.cpp
  ScreensaverSound.cpp
  ScreensaverStartup.cpp
  ShellTexts.cpp
  TimedMessages.cpp
  TrayIcon.cpp
  WallpaperMode.cpp)
