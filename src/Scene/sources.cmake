# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
# The scene pack schema goes to SceneFormat, scenes and scene objects to Scene.
list(APPEND TORVELLA_SceneFormat_SOURCES)
list(APPEND TORVELLA_Scene_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryTests.cpp)
