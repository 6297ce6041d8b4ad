# Runtime libraries only: protoc is Debian's native protobuf-compiler of the
# same version, so the schema compiler needs no Windows build.
build_dep() {
  local src=$1
  [ -f "$src/CMakeLists.txt" ] || src=$src/cmake
  cmake_dep "$src" "$2" "$3" -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF \
    -Dprotobuf_WITH_ZLIB=OFF -Dprotobuf_BUILD_EXAMPLES=OFF -Dprotobuf_BUILD_CONFORMANCE=OFF
}
