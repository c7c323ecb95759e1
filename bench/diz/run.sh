#!/usr/bin/env bash
# The DIZ benchmark: FILE_ID.DIZ read from a 1 GB archive (a sparse file in
# /tmp, deleted at the end), next to `cat` of the same archive: the bytes
# and read calls it costs, and the time. Then the same archive uploaded by
# the native program with and without "/DIZ", in turn: registered where it
# lies (no copy, so that the difference is not lost in the copy's time),
# and copied from an upload directory. Limit: the median upload with
# "/DIZ" registered in place takes at most 5 ms more than without it.
# Exits non-zero when the limit is missed. Not part of the test run.
#   bench/diz/run.sh [MEGABYTES]   (RUNS=n timings of each in place, default
#                                   21; COPY_RUNS=n of each copied, default 3)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
megabytes=${1:-1024}
runs=${RUNS:-21}
copy_runs=${COPY_RUNS:-3}
build="$top/build-bench"

mkdir -p "$build"
log="$build/bench-build.log"
{ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
  cmake --build "$build" -j2 --target trindle trindle_bench_make_bbs trindle_diz_bench; } >"$log" 2>&1 || { cat "$log"; exit 1; }
bench="$build/bench/trindle_diz_bench"

file=$(mktemp /tmp/dizbench.XXXXXX.ZIP)
root=$(mktemp -d /tmp/dizbench-bbs.XXXXXX)
trap 'rm -f "$file"; rm -rf "$root"' EXIT
"$bench" make "$file" "$megabytes"
echo "archive: $(stat -c %s "$file") bytes, $(du -k "$file" | cut -f1) KiB on disk"
# The reader's own reads and time, warm and cold-ish (the first call).
"$bench" read "$file" 1000
if command -v strace >/dev/null; then
  echo "reads of the archive (strace; the counters above are read with read, not pread):"
  # -y names each call's file, so the loader's reads of the libraries
  # stay out of the figures.
  strace -y -e trace=pread64 -o "$file.strace" "$bench" read "$file" 0 >/dev/null
  grep -F "pread64(" "$file.strace" | grep -F "$file" | sed 's/^/  /' || true
  rm -f "$file.strace"
fi
start=$(date +%s%N); cat "$file" >/dev/null; end=$(date +%s%N)
awk -v ns=$((end - start)) 'BEGIN { printf "cat of the whole archive: %.3f s\n", ns / 1e9 }'

# --- the upload with and without "/DIZ"
"$build/bench/trindle_bench_make_bbs" "$root" 10
# Microseconds, without starting a process for the clock.
now() { echo "${EPOCHREALTIME/./}"; }
# Best and median of a list of microsecond figures, in milliseconds.
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "%.2f %.2f", v[1] / 1e3, v[int((NR + 1) / 2)] / 1e3 }'; }
cd "$root"
upload() { "$build/trindle" "/FILE=$1" /DB=SMALL ${2:+"$2"} >"$root/out"; }
uploaded() { grep -q "File successfully uploaded." "$root/out" || { echo "upload failed:"; cat "$root/out"; exit 1; }; }
timed() {
  local s e
  s=$(now); upload "$2" ${3:-}; e=$(now); uploaded; echo $((e - s)) >>"$1"
}
# One timing of each, next to each other, the order changing from pair to
# pair, into $1.with and $1.without; their difference into $1.difference.
# The machine's load shifts both of a pair alike, so the median of the
# differences is steadier than the difference of the medians.
timed_pair() {
  if [ $(($3 % 2)) -eq 0 ]; then timed "$1.with" "$2" /DIZ; timed "$1.without" "$2"
  else timed "$1.without" "$2"; timed "$1.with" "$2" /DIZ; fi
  echo $(($(tail -n 1 "$1.with") - $(tail -n 1 "$1.without"))) >>"$1.difference"
}
report() {
  read -r with_best with_median <<<"$(summary <"$1.with")"
  read -r without_best without_median <<<"$(summary <"$1.without")"
  read -r _ difference <<<"$(summary <"$1.difference")"
  echo "$2 with /DIZ:    best $with_best ms, median $with_median ms ($3 runs)"
  echo "$2 without /DIZ: best $without_best ms, median $without_median ms"
  echo "$2 /DIZ costs:   $difference ms (median of the differences within each pair)"
}
pairs() {
  : >"$1.with"; : >"$1.without"; : >"$1.difference"
  for i in $(seq "$3"); do timed_pair "$1" "$2" "$i"; done
}

# Registered where it lies: the archive in the database's own directory.
cp --sparse=always "$file" "$root/SMALL/LARGE.ZIP"
upload 'SMALL\LARGE.ZIP' /DIZ; uploaded
grep -q "ACME WIDGETS" "$root/FDB/SMALL.BIN" || { echo "the DIZ was not taken"; exit 1; }
if command -v strace >/dev/null; then
  # What the program itself does with the archive, load or no load.
  for option in "" /DIZ; do
    strace -y -e trace=openat,read,pread64 -o "$root/strace" "$build/trindle" '/FILE=SMALL\LARGE.ZIP' /DB=SMALL $option >/dev/null
    awk -v option="${option:-(none)}" '/LARGE\.ZIP/ && /^(openat|read|pread64)/ {
        calls[$1 == "openat(AT_FDCWD," ? "openat" : substr($1, 1, index($1, "(") - 1)]++
        if ($0 ~ /^(read|pread64)/) { n = $NF; bytes += n }
      } END { printf "upload with option %s: %d opens, %d reads (%d bytes) of the archive\n", option,
              calls["openat"], calls["read"] + calls["pread64"], bytes }' "$root/strace"
  done
fi
pairs "$root/inplace" 'SMALL\LARGE.ZIP' "$runs"
report "$root/inplace" "in place" "$runs"
in_place_difference=$difference

# Copied: the 1 GB copy is written out in full each time; its time varies
# far more than the DIZ costs, so these figures are shown, not judged.
rm -f "$root/SMALL/LARGE.ZIP"
cp --sparse=always "$file" "$root/IN/LARGE.ZIP"
pairs "$root/copied" 'IN\LARGE.ZIP' "$copy_runs"
report "$root/copied" "copied" "$copy_runs"

if awk -v d="$in_place_difference" 'BEGIN { exit !(d <= 5) }'; then
  echo "OK: /DIZ costs at most 5 ms (in place)"
else
  echo "FAIL: /DIZ costs more than 5 ms (in place)"
  exit 1
fi
