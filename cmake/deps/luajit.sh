# LuaJIT builds host tools (minilua, buildvm) of the target's pointer size and
# runs them during the build. For i686 they are 32-bit Linux programs, which
# this kernel cannot start, so qemu-user runs them. Its install target does not
# know Windows: headers and library are copied by hand.
build_dep() {
  local src=$1 prefix=$2 build=$3
  cp -a "$src/." "$build/"
  local args=(HOST_CC=gcc CROSS="$TARGET-" TARGET_SYS=Windows BUILDMODE=static)
  if [ "$TARGET" = i686-w64-mingw32 ]; then
    args=(HOST_CC="gcc -m32" CROSS="$TARGET-" TARGET_SYS=Windows BUILDMODE=static
          MINILUA_X="qemu-i386 host/minilua" BUILDVM_X="qemu-i386 host/buildvm")
  fi
  make -C "$build/src" -j "$JOBS" "${args[@]}" libluajit.a >>"$build.log" 2>&1 || return 1
  mkdir -p "$prefix/include/luajit" "$prefix/lib"
  cp "$build/src/"{lua.h,lualib.h,lauxlib.h,luaconf.h,lua.hpp,luajit.h} "$prefix/include/luajit/"
  cp "$build/src/libluajit.a" "$prefix/lib/libluajit.a"
}
