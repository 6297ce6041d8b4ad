#!/usr/bin/env bash
# The test runner's own test: each program of tests/Runner run through the
# runner as ctest runs a test program, and the exit code and output the
# runner gives it.
#
#   RunnerSelfTest.sh WINE-RUN STATE-DIR PROGRAMS-DIR
set -uo pipefail
RUNNER=$1 STATE=$2 PROGRAMS=$3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
winpath() { echo "Z:${1//\//\\}"; }
failed=0

# run CASE PROGRAM: the runner's exit code in rc, its output in out, the
# program's starts in starts.
run() {
  rm -f "$WORK/starts" "$WORK/started"
  rc=0
  out=$(TORVELLA_TEST_PROGRAM=1 TORVELLA_RUNNER_CASE=$1 \
    TORVELLA_RUNNER_STARTS_WIN=$(winpath "$WORK/starts") TORVELLA_RUNNER_STARTED_WIN=$(winpath "$WORK/started") \
    "$RUNNER" --state "$STATE" "$PROGRAMS/$2.exe" 2>&1) || rc=$?
  starts=$(grep -c started "$WORK/starts" 2>/dev/null || true)
  restarts=$(grep -c 'starting it again' <<<"$out" || true)
}

# check NAME CONDITION...: one verdict line; the output when it failed.
check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what (exit code $rc, $starts start(s), $restarts restart(s)); the runner's output:"
    sed 's/^/    /' <<<"$out"
    failed=1
  fi
}
has() { grep -q -e "$1" <<<"$out"; }

run pass RunnerCases
check "a program whose tests pass passes" test "$rc" = 0 -a "$starts" = 1 -a "$restarts" = 0

# Each of these would pass if it were started again.
run ends-before-initializers RunnerCases
check "a program that ends before its first initializer with a crash's exit code fails, started once" \
  test "$rc" = 5 -a "$starts" = 1 -a "$restarts" = 0
check "... and the runner says Wine did not report a failed start" has "Wine did not say it failed to start it"

run crash-in-constructor RunnerCases
check "a program that crashes in a global constructor after Wine's error of a DLL fails, started once" \
  test "$rc" != 0 -a "$rc" != 77 -a "$starts" = 1 -a "$restarts" = 0
check "... and Wine's error is in the output" has "err:module:import_dll Library RunnerAbsent.dll"
check "... and the runner says it did not come to the end of its tests" has "ended before the end of its tests"

run end-early RunnerCases
check "a program that ends half-way, with exit code 0, fails" test "$rc" = 1 -a "$starts" = 1 -a "$restarts" = 0
check "... and the runner says it did not come to the end of its tests" has "ended before the end of its tests"

run pass RunnerNoTests
check "a program without a test is skipped (exit code 77)" test "$rc" = 77 -a "$restarts" = 0
check "... and says that no test ran" has "No test of this program ran"

run pass RunnerMissingDll
check "a program Wine cannot start is started three times and fails" test "$rc" != 0 -a "$restarts" = 2
check "... each restart naming Wine's message" has "Wine did not start RunnerMissingDll (attempt 2 of 3: .*err:module"
check "... and the runner says how often it started it" has "RunnerMissingDll was started 3 times"

exit $failed
