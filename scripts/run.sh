#!/usr/bin/env bash
# Sets up the machine, builds the x86_64 programs and runs the renderer under
# Wine as a screensaver run: on the current X display when there is one,
# otherwise on a private Xvfb display in the testing mode, which saves a few
# screenshots and ends by itself (the screen is captured as well). Afterwards
# it says where the renderer's log and the pictures went.
#
#   scripts/run.sh [renderer arguments...]
# Without arguments and without a display the run is /TESTINGMODE=3,2,2:
# three screenshots, the first after 2 s of scene time, then every 2 s.
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
"$TOP/scripts/setup.sh"
"$TOP/scripts/build.sh" x86_64

BUILD=$TOP/build/x86_64
STATE=$BUILD/wine
PROGRAM="$BUILD/Torvella 3D/Torvella 3D Screensaver.exe"
[ -f "$PROGRAM" ] || { echo "run: $PROGRAM was not built" >&2; exit 1; }

# The testing mode saves its screenshots into the working folder.
SCREENS=$STATE/screens
mkdir -p "$SCREENS"
cd "$SCREENS"

"$TOP/scripts/wine-env.sh" start "$STATE"
started=$STATE/.run-started
touch "$started"
status=0
if [ -n "${DISPLAY:-}" ]; then
  export TORVELLA_USE_DISPLAY=$DISPLAY
  "$TOP/scripts/wine-run.sh" --state "$STATE" "$PROGRAM" "$@" || status=$?
else
  [ $# -gt 0 ] || set -- /TESTINGMODE=3,2,2
  shot=$SCREENS/run-screen.png
  ( sleep "${TORVELLA_SHOT_DELAY:-3}"
    xwd -root -silent -display ":$(cat "$STATE/display")" | convert xwd:- "$shot" 2>/dev/null ) &
  shooter=$!
  "$TOP/scripts/wine-run.sh" --state "$STATE" "$PROGRAM" "$@" || status=$?
  wait "$shooter" || true
  "$TOP/scripts/wine-env.sh" stop "$STATE"
  echo "run: no X display given; ran on a private Xvfb display."
  echo "run: screen capture: $shot"
fi

echo "run: the renderer ended with exit code $status."
echo "run: the testing mode's screenshots of the hearth (Torvella01.jpg...) are in $SCREENS/"
# The renderer writes its log into the system folder unless the maker key's
# LogsRootDir names another.
log=$STATE/prefix/drive_c/windows/system32/Torvella.log
if [ -f "$log" ] && [ "$log" -nt "$started" ]; then
  echo "run: log: $log"
else
  echo "run: this run wrote no log file at $log."
fi
exit $status
