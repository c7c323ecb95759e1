#!/usr/bin/env bash
# The DIZ benchmark: FILE_ID.DIZ read from a 1 GB archive (a sparse file in
# /tmp, deleted at the end), next to `cat` of the same archive: the bytes
# and read calls it costs, and the time.
#   bench/diz/run.sh [MEGABYTES]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
megabytes=${1:-1024}
build="$top/build-bench"

mkdir -p "$build"
log="$build/bench-build.log"
{ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build "$build" -j2 --target trindle_core; } >"$log" 2>&1 || { cat "$log"; exit 1; }
bench="$build/trindle_diz_bench"
# Built here as well, so the benchmark runs whether or not the top-level
# build includes bench/.
g++ -std=c++20 -O2 -I"$top" "$top/bench/diz/diz_bench.cpp" "$build/libtrindle_core.a" -lz -o "$bench"

file=$(mktemp /tmp/dizbench.XXXXXX.ZIP)
trap 'rm -f "$file"' EXIT
"$bench" make "$file" "$megabytes"
echo "archive: $(stat -c %s "$file") bytes, $(du -k "$file" | cut -f1) KiB on disk"
# The reader's own reads and time, warm and cold-ish (the first call).
"$bench" read "$file" 1000
if command -v strace >/dev/null; then
  echo "reads of the archive (strace; the counters above are read with read, not pread):"
  strace -e trace=pread64 -o "$file.strace" "$bench" read "$file" 0 >/dev/null
  grep pread64 "$file.strace" | sed 's/^/  /' || true
  rm -f "$file.strace"
fi
start=$(date +%s%N); cat "$file" >/dev/null; end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "cat of the whole archive: %.3f s\n", ns / 1e9 }'
