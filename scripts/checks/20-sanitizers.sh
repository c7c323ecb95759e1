#!/usr/bin/env bash
# The native unit and end-to-end tests once more, built with AddressSanitizer
# and UndefinedBehaviorSanitizer: a memory fault or undefined behaviour that
# happens to give the right output elsewhere fails here. Any cwd.
# With --prepare, only builds (the test command does that while other tests
# run).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${TRINDLE_ASAN_BUILD:-$top/build/asan}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DTRINDLE_SANITIZE=ON >/dev/null
# Only what the tests run: the programs and the two test programs, not the
# benchmarks or the sample-BBS tool.
cmake --build "$build" -j"$jobs" --target trindle trindle_probe trindle-list trindle_unit_tests trindle_e2e_tests
[ "${1:-}" != --prepare ] || exit 0
# A finding ends the process with an error and its report on standard error,
# which the tests see as a wrong output or status.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build" && ctest --output-on-failure -j"$jobs"
