#!/usr/bin/env bash
# Every test of both builds: unit tests natively and under Wine, end-to-end
# tests of the native program and of trindle.exe under Wine, then each
# further check in scripts/checks/ (in name order). The checks build their
# own trees (sanitizers, fuzzing) while the tests run: most of a test's time
# is spent waiting on Wine or on a hold, and the builds, at the lowest
# priority, take only what the tests leave of the cores.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

"$top/scripts/setup.sh"
"$top/scripts/build.sh"
echo "-- setup and build: $SECONDS s"

# One Wine server for the whole run; every Wine start then costs far less.
. "$top/scripts/wine-env"
export WINEDEBUG=-all
"$TRINDLE_WINE" wineboot -i >/dev/null 2>&1 || true
"$TRINDLE_WINESERVER" -p 2>/dev/null || true  # one may be running already
trap '"$TRINDLE_WINESERVER" -k >/dev/null 2>&1 || true' EXIT

# Each build's tests side by side: most of a test's time is Wine starting
# programs or a test waiting on a hold, so more at once than cores keeps
# both cores busy. TRINDLE_TEST_JOBS overrides.
jobs=${TRINDLE_TEST_JOBS:-$(( $(nproc 2>/dev/null || echo 2) * 2 ))}
checks=("$top"/scripts/checks/*.sh)
prepared=$top/build/checks-prepare.log
mkdir -p "$top/build"
# In a session of its own, so that an ending test command takes it along.
setsid bash -c 'for check; do
    echo "== $(basename "$check") --prepare"
    nice -n 19 bash "$check" --prepare || echo "-- FAILED: $(basename "$check") --prepare"
  done' prepare "${checks[@]}" >"$prepared" 2>&1 &
preparing=$!
trap '"$TRINDLE_WINESERVER" -k >/dev/null 2>&1 || true; kill -- -"$preparing" 2>/dev/null || true' EXIT

status=0
# Each part's wall time, so that where the time goes can be read off the run.
took() { echo "-- $1: $((SECONDS - started)) s"; started=$SECONDS; }
started=$SECONDS
(cd "$top/build/windows" && ctest --output-on-failure -j"$jobs") || status=1
took "Windows build's tests"
(cd "$top/build/linux" && ctest --output-on-failure -j"$jobs") || status=1
took "Linux build's tests, end-to-end of both builds"
# A build that failed fails its check again below, with its output there.
wait "$preparing" || true
took "checks' builds, after the tests"
for check in "${checks[@]}"; do
  [ -e "$check" ] || continue
  echo "== $(basename "$check")"
  bash "$check" || status=1
  took "$(basename "$check")"
done
echo "-- in all: $SECONDS s"
exit $status
