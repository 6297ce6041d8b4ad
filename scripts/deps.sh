#!/usr/bin/env bash
# Builds the Windows dependencies from Debian's source packages for one target
# triple into a cache outside the work tree, and writes a CMake file that lists
# their prefixes. Each dependency is keyed by target and upstream version and is
# rebuilt only when its prefix is missing.
#
#   scripts/deps.sh x86_64-w64-mingw32|i686-w64-mingw32 [--no-tests]
#
# --no-tests leaves out what only the test programs need (GoogleTest).
#
# TORVELLA_DEPS_CACHE  cache folder (default /var/cache/torvella-deps)
# TORVELLA_JOBS        parallel jobs (default: number of cores)
set -euo pipefail

TARGET=${1:?usage: deps.sh TARGET-TRIPLE [--no-tests]}
TESTS=1
[ "${2:-}" = --no-tests ] && TESTS=0
case "$TARGET" in
  x86_64-w64-mingw32|i686-w64-mingw32) ;;
  *) echo "deps.sh: unknown target $TARGET" >&2; exit 2 ;;
esac

TOP=$(cd "$(dirname "$0")/.." && pwd)
CACHE=${TORVELLA_DEPS_CACHE:-/var/cache/torvella-deps}
JOBS=${TORVELLA_JOBS:-$(nproc)}
SRC_ROOT=$CACHE/src
TARGET_ROOT=$CACHE/$TARGET
RECIPES=$TOP/cmake/deps
TOOLCHAIN=$TOP/cmake/toolchain-$TARGET.cmake
mkdir -p "$SRC_ROOT" "$TARGET_ROOT"

log() { echo "deps[$TARGET]: $*"; }

# Newest version of a source package that apt knows of.
source_version() {
  local best="" v
  while read -r v; do
    if [ -z "$best" ] || dpkg --compare-versions "$v" gt "$best"; then best=$v; fi
  done < <(apt-cache showsrc "$1" | sed -n 's/^Version: //p')
  [ -n "$best" ] || { echo "deps.sh: apt knows no source package $1 (deb-src lines missing?)" >&2; exit 1; }
  echo "$best"
}

# Upstream part of a Debian version: no epoch, no Debian revision.
upstream_of() { local v=${1#*:}; echo "${v%-*}"; }

# Unpacked source tree of a package (shared by both targets), printed on stdout.
fetch_source() {
  local pkg=$1 ver=$2 dir=$SRC_ROOT/$1-$(upstream_of "$2")
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir" "$dir.tmp"; mkdir -p "$dir.tmp"
    (cd "$dir.tmp" && apt-get source -q --only-source "$pkg=$ver" >/dev/null 2>&1) \
      || { echo "deps.sh: apt-get source $pkg=$ver failed" >&2; exit 1; }
    local tree
    tree=$(find "$dir.tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)
    mv "$tree" "$dir"; rm -rf "$dir.tmp"
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# CMake configure+build+install of a source tree for the target; only the
# target CMAKE_DEP_TARGET when set.
cmake_dep() {
  local src=$1 prefix=$2 build=$3; shift 3
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_POSITION_INDEPENDENT_CODE=OFF "$@" >"$build.log" 2>&1 \
    || { tail -40 "$build.log" >&2; return 1; }
  cmake --build "$build" -j "$JOBS" ${CMAKE_DEP_TARGET:+--target "$CMAKE_DEP_TARGET"} >>"$build.log" 2>&1 \
    && cmake --install "$build" >>"$build.log" 2>&1 \
    || { tail -40 "$build.log" >&2; return 1; }
}

PREFIXES=()
# dep NAME SOURCE-PACKAGE: builds with cmake/deps/NAME.sh unless cached.
dep() {
  local name=$1 pkg=$2 ver up prefix
  ver=$(source_version "$pkg"); up=$(upstream_of "$ver")
  prefix=$TARGET_ROOT/$name-$up
  PREFIXES+=("$prefix")
  if [ -f "$prefix/.complete" ]; then log "$name $up cached"; return; fi
  log "building $name $up"
  local t0=$SECONDS src build=$CACHE/build/$TARGET/$name
  src=$(fetch_source "$pkg" "$ver")
  rm -rf "$prefix" "$build"; mkdir -p "$prefix" "$build"
  # shellcheck source=/dev/null
  ( source "$RECIPES/$name.sh"; build_dep "$src" "$prefix" "$build" ) \
    || { echo "deps.sh: building $name for $TARGET failed (log: $build.log)" >&2; exit 1; }
  rm -rf "$build"
  touch "$prefix/.complete"
  log "$name $up done in $((SECONDS - t0)) s"
}

TOP_RECIPES=$RECIPES
export TARGET TOOLCHAIN JOBS TOP_RECIPES
ogg_prefix() { echo "$TARGET_ROOT/libogg-$(upstream_of "$(source_version libogg)")"; }
OGG_PREFIX=$(ogg_prefix); export OGG_PREFIX

dep libogg libogg
dep libvorbis libvorbis
dep protobuf protobuf
dep luajit luajit
dep tinyxml tinyxml
dep pugixml pugixml
dep curl curl
[ $TESTS = 0 ] || dep googletest googletest

# Header-only libraries: only their own folders become visible to the cross
# compiler, never the host's whole include folder.
HEADERS=$TARGET_ROOT/headers-only
mkdir -p "$HEADERS/include"
for d in boost nlohmann; do
  [ -d "/usr/include/$d" ] || { echo "deps.sh: /usr/include/$d missing (install the -dev package)" >&2; exit 1; }
  ln -sfn "/usr/include/$d" "$HEADERS/include/$d"
done
PREFIXES+=("$HEADERS")

OUT=$TARGET_ROOT/deps.cmake
{
  echo "# Written by scripts/deps.sh: the dependency prefixes of $TARGET."
  echo "set(TORVELLA_DEP_PREFIXES"
  for p in "${PREFIXES[@]}"; do echo "  \"$p\""; done
  echo ")"
  echo "set(TORVELLA_PROTOC \"$(command -v protoc || echo protoc-NOTFOUND)\")"
} >"$OUT.tmp"
mv "$OUT.tmp" "$OUT"
log "prefixes listed in $OUT"
