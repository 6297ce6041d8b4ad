build_dep() {
  TORVELLA_FIND_ROOTS=$OGG_PREFIX cmake_dep "$1" "$2" "$3" -DBUILD_TESTING=OFF
}
