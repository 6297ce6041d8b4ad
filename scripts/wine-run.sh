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
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
# TORVELLA_USE_DISPLAY shows the program on a real display instead of Xvfb.
export DISPLAY=${TORVELLA_USE_DISPLAY:-:$(cat "$STATE/display")}
export HOME=$STATE/home
export TORVELLA_AUDIO_FILE=${TORVELLA_AUDIO_FILE:-$STATE/audio/$name.raw}
export TORVELLA_AUDIO_FILE_WIN=$(winpath "$TORVELLA_AUDIO_FILE")
export TORVELLA_SCREENS_DIR=$STATE/screens
export TORVELLA_SCREENS_DIR_WIN=$(winpath "$STATE/screens")
# A test program (TORVELLA_TEST_PROGRAM, set by ctest) marks the start of its
# run in one file and the end in another; a program that dies on the way
# leaves no end mark, whatever exit code Wine gives it.
END_FILE=
START_FILE=
if [ "${TORVELLA_TEST_PROGRAM:-}" = 1 ]; then
  mkdir -p "$STATE/ended"
  END_FILE=$STATE/ended/$name.$$
  START_FILE=$STATE/ended/$name.$$.started
  export TORVELLA_TEST_END_FILE_WIN=$(winpath "$END_FILE")
  export TORVELLA_TEST_START_FILE_WIN=$(winpath "$START_FILE")
fi
trap - ERR
# Wine's own failures to start a program (a missing DLL, a refused
# executable, a lost connection to the Wine server) leave a test with no
# output: name the exit code then. A test program that never reached its
# entry ran no test, so it is started again, at most twice, with Wine's error
# messages on; a program that started is never run twice.
attempt=1
while :; do
  [ -z "$END_FILE" ] || rm -f "$END_FILE" "$START_FILE"
  rc=0
  /usr/lib/wine/wine64 "$prog" "$@" || rc=$?
  if [ $rc -ne 0 ]; then
    echo "wine-run: $name exited with code $rc" >&2
  fi
  if [ -n "$START_FILE" ] && [ $rc -ne 0 ] && [ ! -f "$START_FILE" ] && [ $attempt -lt 3 ]; then
    echo "wine-run: Wine did not bring $name to its entry (attempt $attempt): starting it again" >&2
    attempt=$((attempt + 1))
    export WINEDEBUG=err+all,fixme-all
    continue
  fi
  break
done
if [ -n "$END_FILE" ]; then
  if [ ! -f "$END_FILE" ]; then
    echo "wine-run: $name ended before the end of its tests (exit code $rc): it crashed or was ended" >&2
    [ $rc -ne 0 ] || rc=1
  fi
  rm -f "$END_FILE" "$START_FILE"
fi
exit $rc
