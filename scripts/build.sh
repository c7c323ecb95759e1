#!/usr/bin/env bash
# Configures and builds both programs:
#   build/linux/trindle        the native Linux build
#   build/windows/trindle.exe  the Windows build (MinGW-w64, static)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S "$top" -B "$top/build/windows" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$top/build/windows" -j"$jobs"

cmake -S "$top" -B "$top/build/linux" -DCMAKE_BUILD_TYPE=Release \
  -DTRINDLE_WINDOWS_BUILD="$top/build/windows" >/dev/null
cmake --build "$top/build/linux" -j"$jobs"
