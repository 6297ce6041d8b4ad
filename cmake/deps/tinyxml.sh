# TinyXML ships no library build: compile its four sources with STL strings.
build_dep() {
  local src=$1 prefix=$2 build=$3 f
  mkdir -p "$prefix/include" "$prefix/lib"
  for f in tinyxml tinystr tinyxmlerror tinyxmlparser; do
    "$TARGET-g++-posix" -O2 -DTIXML_USE_STL -c "$src/$f.cpp" -o "$build/$f.o" >>"$build.log" 2>&1 || return 1
  done
  "$TARGET-ar" rcs "$prefix/lib/libtinyxml.a" "$build"/*.o
  cp "$src/tinyxml.h" "$src/tinystr.h" "$prefix/include/"
}
