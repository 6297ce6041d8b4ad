#!/usr/bin/env bash
# Runs a Windows program under wine64 in the test environment of a build tree:
# ctest's emulator for every test program, and the way to start any program by
# hand. Starts the environment when it is not running yet.
#
#   scripts/wine-run.sh --state STATE-DIR PROGRAM.exe [ARGS...]
set -euo pipefail
# A failure before the program runs must say why: ctest shows only the output.
trap 'echo "wine-run: failed before starting the program: \"$BASH_COMMAND\" (line $LINENO)" >&2' ERR
HERE=$(cd "$(dirname "$0")" && pwd)
[ "${1:-}" = --state ] || { echo "usage: wine-run.sh --state DIR PROGRAM [ARGS]" >&2; exit 2; }
STATE=$2; shift 2
[ $# -ge 1 ] || { echo "wine-run.sh: no program" >&2; exit 2; }

if [ ! -f "$STATE/display" ] || ! kill -0 "$(cat "$STATE/xvfb.pid" 2>/dev/null)" 2>/dev/null; then
  "$HERE/wine-env.sh" start "$STATE"
fi
STATE=$(cd "$STATE" && pwd)

# Unix path -> the same file seen through Wine's Z: drive.
winpath() { echo "Z:${1//\//\\}"; }

prog=$1; shift
name=$(basename "$prog" .exe)
export WINEPREFIX=$STATE/prefix
# One time zone for every run: the testing mode's calendar is local time.
export TZ=UTC
# Wine's own errors of starting a program (a DLL it cannot load) and nothing
# else of Wine's: the runner reads them to tell a failed start from a crash.
export WINEDEBUG=${WINEDEBUG:--all,err+module}
export WINEDLLOVERRIDES="mscoree,mshtml="
# TORVELLA_USE_DISPLAY shows the program on a real display instead of Xvfb.
export DISPLAY=${TORVELLA_USE_DISPLAY:-:$(cat "$STATE/display")}
export HOME=$STATE/home
export TORVELLA_AUDIO_FILE=${TORVELLA_AUDIO_FILE:-$STATE/audio/$name.raw}
export TORVELLA_AUDIO_FILE_WIN=$(winpath "$TORVELLA_AUDIO_FILE")
export TORVELLA_SCREENS_DIR=$STATE/screens
export TORVELLA_SCREENS_DIR_WIN=$(winpath "$STATE/screens")
# A test program (TORVELLA_TEST_PROGRAM, set by ctest) marks the start of its
# run in one file, from its first initializer, and the end in another; a
# program that dies on the way leaves no end mark, whatever exit code Wine
# gives it.
END_FILE=
START_FILE=
WINE_ERRORS=
if [ "${TORVELLA_TEST_PROGRAM:-}" = 1 ]; then
  mkdir -p "$STATE/ended"
  END_FILE=$STATE/ended/$name.$$
  START_FILE=$STATE/ended/$name.$$.started
  WINE_ERRORS=$STATE/ended/$name.$$.stderr
  export TORVELLA_TEST_END_FILE_WIN=$(winpath "$END_FILE")
  export TORVELLA_TEST_START_FILE_WIN=$(winpath "$START_FILE")
fi
trap - ERR

# The first of the program's error output that is Wine's own failure to
# start it, empty when there is none: the loader's fatal messages ("wine:
# ..." before the program runs, not its reports of a crash or of a missing
# function while it runs), a lost connection to the Wine server, and the
# module errors of a DLL that would not load.
wine_start_failure() {
  grep -E '^wine: |wine client error|err:module:(import_dll|LdrInitializeThunk|load_dll)' "$1" \
    | grep -v -E '^wine: (Unhandled|Call from|could not open working directory|created the configuration)' \
    | head -n 1 || true
}

# Runs the program once with its error output both passed on and kept in
# WINE_ERRORS; sets rc.
run_once() {
  rc=0
  if [ -z "$WINE_ERRORS" ]; then
    /usr/lib/wine/wine64 "$prog" "$@" || rc=$?
    return
  fi
  local fifo=$WINE_ERRORS.fifo tee_pid
  rm -f "$fifo" "$WINE_ERRORS"
  mkfifo "$fifo"
  tee "$WINE_ERRORS" <"$fifo" >&2 &
  tee_pid=$!
  /usr/lib/wine/wine64 "$prog" "$@" 2>"$fifo" || rc=$?
  wait "$tee_pid" || true
  rm -f "$fifo"
}

# Wine's own failures to start a program (a missing DLL, a refused
# executable, a lost connection to the Wine server) leave a test with no
# output: name the exit code then. A test program that Wine failed to start,
# as its own messages say, ran no code of its own: it is started again, at
# most twice, each time said in the output. A program that started (its start
# mark is there) is never run twice, and one that failed without those
# messages, before its first initializer or not, fails.
attempt=1
while :; do
  [ -z "$END_FILE" ] || rm -f "$END_FILE" "$START_FILE"
  run_once "$@"
  if [ $rc -ne 0 ]; then
    echo "wine-run: $name exited with code $rc" >&2
  fi
  failure=
  if [ -n "$START_FILE" ] && [ $rc -ne 0 ] && [ ! -f "$START_FILE" ]; then
    failure=$(wine_start_failure "$WINE_ERRORS")
    if [ -z "$failure" ]; then
      echo "wine-run: $name ended before its first initializer, and Wine did not say it failed to start it" >&2
    fi
  fi
  if [ -n "$failure" ] && [ $attempt -lt 3 ]; then
    echo "wine-run: Wine did not start $name (attempt $attempt of 3: $failure): starting it again" >&2
    attempt=$((attempt + 1))
    # All of Wine's errors on, for the next attempt's output.
    export WINEDEBUG=err+all,fixme-all
    continue
  fi
  break
done
[ $attempt -eq 1 ] || echo "wine-run: $name was started $attempt times (exit code $rc)" >&2
if [ -n "$END_FILE" ]; then
  if [ ! -f "$END_FILE" ]; then
    echo "wine-run: $name ended before the end of its tests (exit code $rc): it crashed or was ended" >&2
    [ $rc -ne 0 ] || rc=1
  fi
  rm -f "$END_FILE" "$START_FILE" "$WINE_ERRORS"
fi
exit $rc
