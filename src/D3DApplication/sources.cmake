# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
# The application framework goes to Framework, the screensaver shell to Shell.
list(APPEND TORVELLA_Framework_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AdapterLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/D3DApplication.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopShell.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DesktopWallpaper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceCreation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceCursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirectInputMouse.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayAdapters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FramePacing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameworkErrors.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageLoop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MonitorPower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OverlayPresenter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellServices.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SystemPower.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallpaperOutput.cpp
)
list(APPEND TORVELLA_Shell_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LoadingScreen.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverDeviceObjects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverInput.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverDisplay.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverSettings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverSound.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScreensaverStartup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShellTexts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TimedMessages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TrayIcon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/WallpaperMode.cpp
)
