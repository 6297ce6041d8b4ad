#!/usr/bin/env bash
# Sets up the machine, builds the x86_64 programs and runs the renderer under
# Wine: on the current X display when there is one, otherwise on a private Xvfb
# display, whose screen is captured into build/x86_64/wine/screens/.
#
#   scripts/run.sh [program arguments...]
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
"$TOP/scripts/setup.sh"
"$TOP/scripts/build.sh" x86_64

BUILD=$TOP/build/x86_64
STATE=$BUILD/wine
PROGRAM="$BUILD/Torvella 3D/Torvella 3D Screensaver.exe"
if [ ! -f "$PROGRAM" ]; then
  # Until the renderer is built, the most complete program is the device
  # chain check: a real Direct3D 9 window that draws and reads back a frame.
  echo "run: the renderer is not built yet; running the device chain check instead"
  PROGRAM=$BUILD/tests/DeviceChainTest.exe
fi

"$TOP/scripts/wine-env.sh" start "$STATE"
if [ -n "${DISPLAY:-}" ]; then
  export TORVELLA_USE_DISPLAY=$DISPLAY
  exec "$TOP/scripts/wine-run.sh" --state "$STATE" "$PROGRAM" "$@"
fi

shot=$STATE/screens/run-screen.png
( sleep "${TORVELLA_SHOT_DELAY:-3}"
  xwd -root -silent -display ":$(cat "$STATE/display")" | convert xwd:- "$shot" 2>/dev/null ) &
shooter=$!
status=0
"$TOP/scripts/wine-run.sh" --state "$STATE" "$PROGRAM" "$@" || status=$?
wait "$shooter" || true
"$TOP/scripts/wine-env.sh" stop "$STATE"
echo "run: no X display given; ran on a private Xvfb display."
echo "run: screen capture: $shot; pictures the program saved: $STATE/screens/"
exit $status
