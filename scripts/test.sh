#!/usr/bin/env bash
# Sets up the machine, builds both Windows targets (dependencies included) and
# runs every test on x86_64 under Wine. The i686 build (the engine, the
# programs and the benchmarks, without the test programs and without debug
# information) is compiled and linked only: this kernel runs no 32-bit code.
#
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${TORVELLA_JOBS:-$(nproc)}
export TORVELLA_JOBS=$JOBS
t0=$SECONDS

"$TOP/scripts/setup.sh"
# The template of the tests' Wine prefix (made once into the dependency cache:
# a wineboot of about 25 s) is made beside the x86_64
# build; the tests' environment waits for it where it is not done yet.
"$TOP/scripts/wine-env.sh" template >/dev/null 2>&1 &
template=$!
"$TOP/scripts/build.sh" x86_64
echo "test: x86_64 build done in $((SECONDS - t0)) s"

# Host tools' own checks (content generators).
ctest --test-dir "$TOP/build/host" --output-on-failure -j "$JOBS"

# The i686 build runs while the Windows tests run. The window programs run one
# after another on the one desktop and mostly wait for it, which leaves about
# half of the processor idle (measured on 2 cores); the build takes that half.
# It runs in the idle scheduling class, so it gets the processor only when no
# test wants it, and its output goes to a log of its own.
I686_LOG=$TOP/build/i686-build.log
mkdir -p "$TOP/build"
t1=$SECONDS
chrt --idle 0 "$TOP/scripts/build.sh" i686 --no-tests --no-debug-info >"$I686_LOG" 2>&1 &
i686=$!

# The tests' Wine environment is made afresh for every run (a template that
# failed is made again there, and says why).
wait $template || true
"$TOP/scripts/wine-env.sh" stop "$TOP/build/x86_64/wine"
rm -rf "$TOP/build/x86_64/wine"
echo "test: host checks done in $((SECONDS - t0)) s; the Windows tests follow, the i686 build beside them"
status=0
ctest --test-dir "$TOP/build/x86_64" --output-on-failure -j "$JOBS" "$@" || status=$?
t2=$SECONDS

i686_status=0
wait $i686 || i686_status=$?
if [ $i686_status = 0 ]; then
  grep -E '^deps\[.*(done in|prefixes listed)' "$I686_LOG" || true
  echo "test: i686 build done in $((SECONDS - t1)) s, $((SECONDS - t2)) s of it after the Windows tests ($I686_LOG)"
else
  tail -n 40 "$I686_LOG"
  echo "test: the i686 build FAILED (exit $i686_status; the whole log is $I686_LOG)"
  [ $status = 0 ] && status=$i686_status
fi
echo "test: all done in $((SECONDS - t0)) s"
exit $status
