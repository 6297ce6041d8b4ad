# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
list(APPEND TORVELLA_Diagnostics_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DebugInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DebugShapes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeviceStateDump.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectInformation.cpp)
# The picker and the picked object's information text work on scene objects:
# they build with the scene, which links the collector below it.
list(APPEND TORVELLA_Scene_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ObjectPicker.cpp)
