#!/usr/bin/env bash
# The upload benchmark: one real upload (the native program, Release build)
# into a database of ENTRIES existing entries (582 bytes each: 582 MB for the
# default million), against `cat` reading that record file once, both with a
# warm cache; the upload's peak memory; and the start-to-finish time of an
# upload into a database of 10 entries. Limits: at most 1.5 times the time
# of `cat`, peak memory under 16 MB. The BBS tree lives in /tmp and is
# deleted at the end. Prints the figures; exits non-zero when a limit is
# missed. Not part of the test run.
#   bench/upload/run.sh [ENTRIES]    (RUNS=n repeats each timing, default 5)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
entries=${1:-1000000}
runs=${RUNS:-5}
build="$top/build-bench-upload"

mkdir -p "$build"
log="$build/bench-build.log"
{ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release &&
  cmake --build "$build" -j2 --target trindle trindle_bench_make_bbs; } >"$log" 2>&1 || { cat "$log"; exit 1; }

# Peak memory comes from GNU time (package "time"), installed when missing.
if [ ! -x /usr/bin/time ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq time >/dev/null
fi

root=$(mktemp -d /tmp/trbench.XXXXXX)
trap 'rm -rf "$root"' EXIT
"$build/bench/trindle_bench_make_bbs" "$root" "$entries"
record="$root/FDB/BIG.DAT"
echo "record file: $entries entries, $(stat -c %s "$record") bytes"

now() { date +%s%N; }
# Best and median of a list of nanosecond figures, in seconds.
summary() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f %.3f", v[1] / 1e9, v[int((NR + 1) / 2)] / 1e9 }'; }

# Both timings are taken the same way, from the same shell (process starts
# are slow on some machines and would otherwise weigh on one side only), and
# in turn, so that both see the same load. Peak memory is measured in runs
# of their own under GNU time.
cd "$root"
upload() { "$build/trindle" '/FILE=IN\NEWFILE1.ZIP' "/DB=$1" >"$root/out"; }
uploaded() { grep -q "File successfully uploaded." "$root/out" || { echo "upload failed:"; cat "$root/out"; exit 1; }; }
cat "$record" >/dev/null  # warm the cache, also with the program's own reads
upload BIG; uploaded
: >"$root/cat" ; : >"$root/big" ; : >"$root/small"
for _ in $(seq "$runs"); do
  s=$(now); cat "$record" >/dev/null; e=$(now); echo $((e - s)) >>"$root/cat"
  s=$(now); upload BIG; e=$(now); uploaded; echo $((e - s)) >>"$root/big"
  s=$(now); upload SMALL; e=$(now); uploaded; echo $((e - s)) >>"$root/small"
done
read -r cat_best cat_median <<<"$(summary <"$root/cat")"
read -r big_best big_median <<<"$(summary <"$root/big")"
read -r small_best small_median <<<"$(summary <"$root/small")"
peak() { /usr/bin/time -f %M -o "$root/rss" "$build/trindle" '/FILE=IN\NEWFILE1.ZIP' "/DB=$1" >/dev/null; cat "$root/rss"; }
big_peak=$(peak BIG)
small_peak=$(peak SMALL)

ratio=$(awk -v u="$big_best" -v c="$cat_best" 'BEGIN { printf "%.2f", u / c }')
ratio_median=$(awk -v u="$big_median" -v c="$cat_median" 'BEGIN { printf "%.2f", u / c }')
echo "cat of the record file:        best $cat_best s, median $cat_median s ($runs runs)"
echo "upload into $entries entries: best $big_best s, median $big_median s; peak RSS $big_peak KiB"
echo "upload / cat:                  best $ratio, median $ratio_median (limit 1.5, judged on the medians)"
echo "upload into 10 entries:        best $small_best s, median $small_median s; peak RSS $small_peak KiB"

status=0
awk -v r="$ratio_median" 'BEGIN { exit !(r <= 1.5) }' || { echo "FAIL: upload takes more than 1.5 times cat"; status=1; }
[ "$big_peak" -lt 16384 ] || { echo "FAIL: peak memory $big_peak KiB is not under 16 MB"; status=1; }
[ $status -ne 0 ] || echo "OK: within both limits"
exit $status
