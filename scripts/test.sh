#!/usr/bin/env bash
# Sets up the machine, builds both Windows targets (dependencies included) and
# runs every test on x86_64 under Wine. The i686 build (the engine, the
# programs and the benchmarks, without the test programs) is compiled and
# linked only: this kernel runs no 32-bit code.
#
#   scripts/test.sh [ctest arguments...]
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${TORVELLA_JOBS:-$(nproc)}
export TORVELLA_JOBS=$JOBS
t0=$SECONDS

"$TOP/scripts/setup.sh"
"$TOP/scripts/build.sh" x86_64
"$TOP/scripts/build.sh" i686 --no-tests
echo "test: builds done in $((SECONDS - t0)) s"

# The tests' Wine environment is made afresh for every run.
"$TOP/scripts/wine-env.sh" stop "$TOP/build/x86_64/wine"
rm -rf "$TOP/build/x86_64/wine"
# Host tools' own checks (content generators), then the Windows tests.
ctest --test-dir "$TOP/build/host" --output-on-failure -j "$JOBS"
# ctest's summary stays the last thing printed.
echo "test: builds and host checks done in $((SECONDS - t0)) s; the Windows tests follow"
ctest --test-dir "$TOP/build/x86_64" --output-on-failure -j "$JOBS" "$@"
