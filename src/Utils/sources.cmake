# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).

list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Log.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Storage.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DiskStorage.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ResourceStorage.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SSSFileStorage.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/StringUtils.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Random.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Noise.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FastMath.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Timer.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/AppClock.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageTable.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/XmlLimits.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Registry.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Node.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/Autorun.cpp)

# The tuning control: parameter tree, control-file grammar and the control.
list(APPEND TORVELLA_Utils_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningGrammar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningBindings.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/FailedCheck.cpp)
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DXUtil.cpp)
# The DXUtil helpers that draw or create on the device link with Direct3D and
# the device layer: they build into the framework library. The cube-in-frustum
# test needs cameras and builds into the scene library.
list(APPEND TORVELLA_Framework_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DXUtilDraw.cpp)
list(APPEND TORVELLA_Scene_SOURCES ${CMAKE_CURRENT_LIST_DIR}/DXUtilFrustum.cpp)
# The scene utility routines build where what they reach lives: the subtree
# walk with the scene nodes, the tuning texture with the framework, the blank
# material with the materials.
list(APPEND TORVELLA_Scene_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneUtils.cpp)
list(APPEND TORVELLA_Framework_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneUtilsDraw.cpp)
list(APPEND TORVELLA_Materials_SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneUtilsMaterial.cpp)
# The tuning panel: keys with the utilities, drawing with the fonts.
list(APPEND TORVELLA_Utils_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningPanel.cpp)
list(APPEND TORVELLA_Framework_SOURCES ${CMAKE_CURRENT_LIST_DIR}/TuningControl/TuningPanelDraw.cpp)
