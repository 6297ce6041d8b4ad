# Runtime libraries only: protoc is Debian's native protobuf-compiler of the
# same version, so the schema compiler needs no Windows build. Of the two
# runtimes only the full one is built: the scene pack classes need its
# descriptors and reflection, and it holds the lite runtime's code itself.
# The package's CMake files list the lite library all the same and refuse to
# load while its file is missing: an empty archive stands in for it (linking
# it would fail loudly). A quarter of the build's time.
build_dep() {
  local src=$1 build=$3
  [ -f "$src/CMakeLists.txt" ] || src=$src/cmake
  mkdir -p "$build"
  "$TARGET-ar" rc "$build/libprotobuf-lite.a"
  CMAKE_DEP_TARGET=libprotobuf cmake_dep "$src" "$2" "$build" -Dprotobuf_BUILD_TESTS=OFF \
    -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_EXAMPLES=OFF \
    -Dprotobuf_BUILD_CONFORMANCE=OFF
}
