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

# The end-to-end suites drive programs: the plain Linux build's test program
# (scripts/build.sh) runs the sanitized programs, so the suites are not
# compiled again here. Without that build, this build compiles its own.
e2e=$top/build/linux/tests/trindle_e2e_tests
targets=(trindle trindle_probe trindle-list trindle_unit_tests)
if [ -x "$e2e" ]; then e2e_option=-DTRINDLE_E2E_TEST_PROGRAM="$e2e"
else e2e_option=-UTRINDLE_E2E_TEST_PROGRAM; targets+=(trindle_e2e_tests); fi
# Line tables are all a sanitizer's report needs of the debug information.
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DTRINDLE_SANITIZE=ON \
  "$e2e_option" >/dev/null
# Only what the tests run: the programs and the unit tests, not the
# benchmarks or the sample-BBS tool.
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
[ "${1:-}" != --prepare ] || exit 0
# A finding ends the process with an error and its report on standard error,
# which the tests see as a wrong output or status.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
cd "$build" && ctest --output-on-failure -j"$jobs"
