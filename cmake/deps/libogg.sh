build_dep() {
  cmake_dep "$1" "$2" "$3" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
}
