#!/usr/bin/env bash
# Writes cmake/deps/curl-checks-TARGET.cmake: the results of curl's configure
# checks for one target, preloaded by curl.sh so that its configure does not
# repeat about 200 compile tests. Re-run it when Debian's curl or the MinGW-w64
# toolchain changes.
#
#   cmake/deps/curl-checks.sh TARGET-TRIPLE CURL-SOURCE-TREE
set -euo pipefail
TARGET=${1:?target}; SRC=${2:?curl source tree}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d); trap 'rm -rf "$WORK"' EXIT
cmake -S "$SRC" -B "$WORK" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$HERE/../toolchain-$TARGET.cmake" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON \
  -DCURL_USE_OPENSSL=OFF -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBPSL=OFF -DUSE_LIBIDN2=OFF \
  -DUSE_NGHTTP2=OFF -DCURL_ZLIB=OFF -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF >"$WORK.log" 2>&1
OUT=$HERE/curl-checks-$TARGET.cmake
{
  echo "# Results of curl's configure checks for $TARGET (written by curl-checks.sh)."
  grep -E '^(HAVE_|SIZEOF_|OPT|USE_WINCRYPT)[A-Za-z0-9_]*:INTERNAL=' "$WORK/CMakeCache.txt" \
    | sed -E 's/^([A-Za-z0-9_]+):INTERNAL=(.*)$/set(\1 "\2" CACHE INTERNAL "")/'
} >"$OUT"
rm -f "$WORK.log"
echo "wrote $OUT"
