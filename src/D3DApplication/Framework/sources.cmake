# Sources of the Framework library in this folder, by name (this file is
# included from src/).
# The application framework: windows and the device over all monitors, the
# message loop and frame pacing, display and power services, the desktop.
torvella_sources(Framework
  AdapterLog.cpp
  D3DApplication.cpp
  DesktopShell.cpp
  DesktopWallpaper.cpp
  DeviceCreation.cpp
  DeviceCursor.cpp
  DirectInputMouse.cpp
  DisplayAdapters.cpp
  FramePacing.cpp
  FrameworkErrors.cpp
  MessageLoop.cpp
  MonitorPower.cpp
  OverlayPresenter.cpp
  ShellServices.cpp
  SystemDisplay.cpp
  SystemPower.cpp
  WallpaperOutput.cpp)
