# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
list(APPEND TORVELLA_Diagnostics_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DebugInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectInformation.cpp)
