build_dep() {
  cmake_dep "$1" "$2" "$3" -DPUGIXML_BUILD_TESTS=OFF
}
