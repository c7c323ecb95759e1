#!/usr/bin/env bash
# Configures and builds both programs:
#   build/linux/trindle        the native Linux build
#   build/windows/trindle.exe  the Windows build (MinGW-w64, static)
#
#   ./scripts/build.sh             everything: programs, tools, tests, benchmarks
#   ./scripts/build.sh --programs  only what the main job runs: trindle and
#                                  trindle-list in both builds, and the
#                                  sample-BBS tool (trindle-sample-bbs)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

windows_targets=()
linux_targets=()
case "${1:-}" in
  --programs)
    windows_targets=(--target trindle trindle-list)
    linux_targets=(--target trindle trindle-list trindle-sample-bbs)
    ;;
  "") ;;
  *) echo "Usage: $0 [--programs]" >&2; exit 2 ;;
esac

cmake -S "$top" -B "$top/build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$top/build/windows" -j"$jobs" "${windows_targets[@]}"

cmake -S "$top" -B "$top/build/linux" -DCMAKE_BUILD_TYPE=Release \
  -DTRINDLE_WINDOWS_BUILD="$top/build/windows" >/dev/null
cmake --build "$top/build/linux" -j"$jobs" "${linux_targets[@]}"
