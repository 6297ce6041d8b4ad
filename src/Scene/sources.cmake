# Sources of this folder, by subsystem library: list them as
# ${CMAKE_CURRENT_LIST_DIR}/File.cpp (this file is included from src/).
# The scene pack schema goes to SceneFormat, scenes and scene objects to Scene.

# The pack classes come from the schema at build time, from the native protoc
# of the runtime's own version. The schema's folder is the import root so the
# descriptor is registered as "Scene.proto"; the output lands in Scene/ so the
# classes are included as "Scene/Scene.pb.h".
set(TORVELLA_SCENE_PROTO_OUT "${CMAKE_CURRENT_BINARY_DIR}/generated/Scene")
add_custom_command(
  OUTPUT "${TORVELLA_SCENE_PROTO_OUT}/Scene.pb.cc" "${TORVELLA_SCENE_PROTO_OUT}/Scene.pb.h"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${TORVELLA_SCENE_PROTO_OUT}"
  COMMAND protobuf::protoc --proto_path=${CMAKE_CURRENT_LIST_DIR}
          --cpp_out=${TORVELLA_SCENE_PROTO_OUT} ${CMAKE_CURRENT_LIST_DIR}/Scene.proto
  DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Scene.proto"
  COMMENT "Generating the scene pack classes"
  VERBATIM)

list(APPEND TORVELLA_SceneFormat_SOURCES
  "${TORVELLA_SCENE_PROTO_OUT}/Scene.pb.cc"
  ${CMAKE_CURRENT_LIST_DIR}/ScenePack.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ScenePackValidation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StorageFileInputStream.cpp)
list(APPEND TORVELLA_SceneFormat_INCLUDES "${CMAKE_CURRENT_BINARY_DIR}/generated")
list(APPEND TORVELLA_Scene_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/SceneObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObjectAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Camera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeometryTests.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrustumClipper.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Light.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoiseModifiers.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlledCamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlledCameraStates.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RoundControlledCamera.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Mesh.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshTangents.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshPick.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshMender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeomObject.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeomObjectRender.cpp
  ${CMAKE_CURRENT_LIST_DIR}/GeomObjectQueries.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MeshAnimation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/RenderQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Occluders.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Octree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneLoad.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneRender.cpp)
