#!/usr/bin/env bash
# Builds one target (x86_64 or i686) into build/<arch>/: its dependencies
# first (cached), then the project.
#
#   scripts/build.sh x86_64|i686 [--no-tests] [--no-debug-info]
#
# --no-debug-info: for a build that is only compiled and linked (the test
# command's i686 build); the same code, flags and warnings, without -g.
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
USAGE="usage: build.sh x86_64|i686 [--no-tests] [--no-debug-info]"
ARCH=${1:?$USAGE}
shift
TRIPLE=$ARCH-w64-mingw32
CACHE=${TORVELLA_DEPS_CACHE:-/var/cache/torvella-deps}
JOBS=${TORVELLA_JOBS:-$(nproc)}
TESTS=ON
DEBUG_INFO=ON
for opt in "$@"; do
  case $opt in
    --no-tests) TESTS=OFF ;;
    --no-debug-info) DEBUG_INFO=OFF ;;
    *) echo "$USAGE" >&2; exit 2 ;;
  esac
done

DEPS_OPTS=
[ $TESTS = OFF ] && DEPS_OPTS=--no-tests
"$TOP/scripts/deps.sh" "$TRIPLE" $DEPS_OPTS

# Host tools (content generators) and the content they make first: the
# Windows build takes it.
HOST=$TOP/build/host
cmake -S "$TOP/tools" -B "$HOST" -G Ninja >/dev/null
cmake --build "$HOST" -j "$JOBS"

BUILD=$TOP/build/$ARCH
cmake -S "$TOP" -B "$BUILD" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$TOP/cmake/toolchain-$TRIPLE.cmake" \
  -DTORVELLA_DEPS_FILE="$CACHE/$TRIPLE/deps.cmake" \
  -DTORVELLA_HOST_CONTENT="$HOST/content" \
  -DTORVELLA_BUILD_TESTS=$TESTS -DTORVELLA_DEBUG_INFO=$DEBUG_INFO -DTORVELLA_WERROR=ON >/dev/null
cmake --build "$BUILD" -j "$JOBS"
