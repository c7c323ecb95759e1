#!/usr/bin/env bash
# Coverage-guided fuzzing (libFuzzer with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) of the option getter, the key=value reader, the
# host-record readers and the archive reader: a short run of each target from
# the seed corpus in fuzz/corpus/<target>/ (TRINDLE_FUZZ_SECONDS each, 10 by
# default: a smoke run in the test command; a long run by hand, say
# TRINDLE_FUZZ_SECONDS=600). A crash, a leak or a broken invariant fails the
# check; the input that did it is left in the build directory for a unit
# test. The targets run side by side. With --prepare, only builds. Any cwd.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TRINDLE_FUZZ_BUILD:-$top/build/fuzz}
seconds=${TRINDLE_FUZZ_SECONDS:-10}
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S "$top/fuzz" -B "$build" >/dev/null
cmake --build "$build" -j"$jobs"
[ "${1:-}" != --prepare ] || exit 0

targets=(cmdarg keyvalue hostfiles zip)
mkdir -p "$build/crashes"
for target in "${targets[@]}"; do
  # New inputs go to a scratch corpus; the seeds in the repository stay as
  # they are.
  work="$build/corpus/$target"
  mkdir -p "$work"
  echo "fuzz_$target: ${seconds}s"
  (cd "$build/crashes" && "$build/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
     -artifact_prefix="$build/crashes/$target-" "$work" "$top/fuzz/corpus/$target" \
     > "$build/fuzz_$target.log" 2>&1; echo $? > "$build/fuzz_$target.status") &
done
wait
status=0
for target in "${targets[@]}"; do
  if [ "$(cat "$build/fuzz_$target.status")" != 0 ]; then
    echo "fuzz_$target FAILED; see $build/fuzz_$target.log and $build/crashes/"
    tail -n 40 "$build/fuzz_$target.log"
    status=1
  else
    grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz_$target.log" || true
  fi
done
exit $status
