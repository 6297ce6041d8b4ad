#!/usr/bin/env bash
# Runs the whole x86_64 test suite N times in a row, each round with full
# parallelism, and reports every test that failed in any round: a test that
# fails once in ten rounds here fails at random on other machines.
# Build first (scripts/test.sh, or scripts/build.sh x86_64).
#
#   scripts/test-repeat.sh [ROUNDS] [ctest arguments...]     (default 10 rounds)
#
# The ctest log of every round with a failure is kept in
# build/x86_64/repeat/round-<k>.log.
set -euo pipefail
TOP=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$TOP/build/x86_64
ROUNDS=${1:-10}
[ $# -gt 0 ] && shift
JOBS=${TORVELLA_JOBS:-$(nproc)}
[ -f "$BUILD/CTestTestfile.cmake" ] || { echo "test-repeat: no build in $BUILD (run scripts/build.sh x86_64)" >&2; exit 2; }

OUT=$BUILD/repeat
rm -rf "$OUT"
mkdir -p "$OUT"
declare -A failures=()
failed_rounds=0
for round in $(seq "$ROUNDS"); do
  rm -f "$BUILD/Testing/Temporary/LastTestsFailed.log"
  t0=$SECONDS
  rc=0
  ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure "$@" >"$OUT/current.log" 2>&1 || rc=$?
  names=""
  if [ -f "$BUILD/Testing/Temporary/LastTestsFailed.log" ]; then
    names=$(cut -d: -f2- "$BUILD/Testing/Temporary/LastTestsFailed.log" | tr '\n' ' ')
  fi
  if [ $rc -ne 0 ] || [ -n "$names" ]; then
    failed_rounds=$((failed_rounds + 1))
    mv "$OUT/current.log" "$OUT/round-$round.log"
    [ -n "$names" ] || names="(ctest failed without a failed test: see round-$round.log)"
    for n in $names; do failures[$n]="${failures[$n]:-}$round "; done
    echo "round $round/$ROUNDS: $((SECONDS - t0)) s, FAILED: $names"
  else
    echo "round $round/$ROUNDS: $((SECONDS - t0)) s, all passed"
  fi
done
rm -f "$OUT/current.log"

if [ $failed_rounds -eq 0 ]; then
  echo "test-repeat: all $ROUNDS rounds passed"
  exit 0
fi
echo "test-repeat: $failed_rounds of $ROUNDS rounds failed; by test (rounds):"
for n in "${!failures[@]}"; do echo "  $n: ${failures[$n]}"; done
echo "logs: $OUT/round-*.log"
exit 1
