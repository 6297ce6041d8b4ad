# Imported targets of the Windows dependencies that scripts/deps.sh built.
# The toolchain has made their prefixes search roots.

if(NOT TORVELLA_DEP_PREFIXES)
  message(FATAL_ERROR "No dependency prefixes: run scripts/deps.sh ${TORVELLA_TRIPLE} and "
    "configure with TORVELLA_DEPS_FILE pointing at the deps.cmake it writes.")
endif()

# protoc is Debian's native compiler of the same version as the runtime;
# declaring its target first lets protobuf_generate use it.
find_program(TORVELLA_PROTOC_EXE protoc HINTS "${TORVELLA_PROTOC}" NO_CMAKE_FIND_ROOT_PATH REQUIRED)
if(NOT TARGET protobuf::protoc)
  add_executable(protobuf::protoc IMPORTED)
  set_target_properties(protobuf::protoc PROPERTIES IMPORTED_LOCATION "${TORVELLA_PROTOC_EXE}")
endif()
find_package(protobuf CONFIG REQUIRED)
find_package(pugixml CONFIG REQUIRED)
find_package(Ogg CONFIG REQUIRED)
find_package(Vorbis CONFIG REQUIRED)
find_package(CURL CONFIG REQUIRED)
if(TORVELLA_BUILD_TESTS)
  find_package(GTest CONFIG REQUIRED)
endif()

find_path(TORVELLA_LUAJIT_INCLUDE luajit/lua.h REQUIRED)
find_library(TORVELLA_LUAJIT_LIB luajit REQUIRED)
add_library(Torvella::LuaJIT STATIC IMPORTED)
set_target_properties(Torvella::LuaJIT PROPERTIES
  IMPORTED_LOCATION "${TORVELLA_LUAJIT_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${TORVELLA_LUAJIT_INCLUDE}/luajit")

find_path(TORVELLA_TINYXML_INCLUDE tinyxml.h REQUIRED)
find_library(TORVELLA_TINYXML_LIB tinyxml REQUIRED)
add_library(Torvella::TinyXML STATIC IMPORTED)
set_target_properties(Torvella::TinyXML PROPERTIES
  IMPORTED_LOCATION "${TORVELLA_TINYXML_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${TORVELLA_TINYXML_INCLUDE}"
  INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

# Header-only: Boost and nlohmann json, each folder alone.
find_path(TORVELLA_HEADER_ONLY_INCLUDE NAMES boost/version.hpp nlohmann/json.hpp REQUIRED)
add_library(Torvella::HeaderOnly INTERFACE IMPORTED)
set_target_properties(Torvella::HeaderOnly PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${TORVELLA_HEADER_ONLY_INCLUDE}")
