#!/usr/bin/env bash
# The scan benchmark: marking superseded entries in a record file of
# 1,000,000 entries (582 MB), next to `cat` of the same file with a warm
# cache, and the marking's peak memory. The file lives in /tmp and is
# deleted at the end.
#   bench/scan/run.sh [ENTRIES]
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
entries=${1:-1000000}
build="$top/build-bench"

mkdir -p "$build"
log="$build/bench-build.log"
{ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build "$build" -j2 --target trindle_scan_bench; } >"$log" 2>&1 || { cat "$log"; exit 1; }
bench="$build/bench/trindle_scan_bench"

file=$(mktemp /tmp/scanbench.XXXXXX.DAT)
trap 'rm -f "$file" "$file.time"' EXIT
"$bench" generate "$file" "$entries"
echo "record file: $entries entries, $(stat -c %s "$file") bytes"

cat "$file" >/dev/null  # warm the cache
start=$(date +%s%N); cat "$file" >/dev/null; end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "cat: %.3f s\n", ns / 1e9 }'

/usr/bin/time -v "$bench" mark "$file" NEW.ZIP 2>"$file.time"
grep -E "Maximum resident set size|Elapsed \(wall clock\)" "$file.time"
"$bench" count "$file"
