# Sources of the SceneFormat library in this folder, by name (this file is
# included from src/).
# The scene pack format: the schema, its generated classes, reading and
# validation.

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

torvella_sources(SceneFormat
  "${TORVELLA_SCENE_PROTO_OUT}/Scene.pb.cc"
  ScenePack.cpp
  ScenePackValidation.cpp
  StorageFileInputStream.cpp)
list(APPEND TORVELLA_SceneFormat_INCLUDES "${CMAKE_CURRENT_BINARY_DIR}/generated")
