#!/usr/bin/env bash
# The upload benchmark, in one go: each figure beside its anchor and its goal.
#
#   native  a small upload (a database of 10 entries)  vs  `trindle /?`        goal <= 2
#   native  an upload into ENTRIES entries              vs  `dd bs=1M` of its record file   goal <= 1.15
#   native  peak memory of the big upload  vs  that of the small one          goal: at most 2 MiB more
#   native  a small upload  vs  the same with every flush to disk a no-op     (reported: the flushes' cost)
#   Wine    the scan's share (the big upload minus the small one)
#           vs  a plain ReadFile reader of the record file in 1 MiB blocks
#           (the reader minus the same reader on an empty file)                goal <= 1.2
#
# Every figure is the median of RUNS paired runs, warm cache, each timing
# taken the same way from this shell (process start included on both sides,
# so it cancels out of the ratios where it should). Uses the Release builds
# in build/linux and build/windows (scripts/build.sh), building the
# benchmark's own targets when missing. The BBS tree lives under /tmp and is
# deleted at the end.
#
#   bench/run.sh [ENTRIES]     ENTRIES default 1000000 (582 MB); RUNS=n, default 11
#   bench/run.sh --smoke       a few thousand entries, one run, goals not judged
#
# Exits 1 when an upload fails, or, outside --smoke, when a goal is missed.
set -euo pipefail
default_runs=11
. "$(dirname "$0")/common.sh"
linux="$top/build/linux"
windows="$top/build/windows"

if [ ! -f "$linux/CMakeCache.txt" ] || [ ! -f "$windows/CMakeCache.txt" ]; then
  "$top/scripts/build.sh" >/dev/null
fi
cmake --build "$windows" --target trindle trindle_bench_read >/dev/null
cmake --build "$linux" --target trindle trindle_bench_make_bbs trindle_bench_no_flush >/dev/null

. "$top/scripts/wine-env"
export WINEDEBUG=-all
"$TRINDLE_WINESERVER" -p 2>/dev/null || true  # Wine starts far faster with a server up

root=$(mktemp -d /tmp/trb.XXXXXX)
figures=$root
trap 'rm -rf "$root"' EXIT
"$linux/bench/trindle_bench_make_bbs" "$root" "$entries"
cp "$windows/trindle.exe" "$windows/bench/trindle_bench_read.exe" "$root/"
record="$root/FDB/BIG.DAT"
: >"$root/EMPTY.DAT"

cd "$root"
ok() { grep -q "File successfully uploaded." "$root/out" || { echo "upload failed:"; cat "$root/out"; exit 1; }; }
native() { "$linux/trindle" '/FILE=IN\NEWFILE1.ZIP' "/DB=$1" >"$root/out"; }
unflushed() { LD_PRELOAD="$linux/bench/libtrindle_bench_no_flush.so" native "$1"; }
windows() { "$TRINDLE_WINE" trindle.exe '/FILE=IN\NEWFILE1.ZIP' "/DB=$1" >"$root/out" 2>/dev/null </dev/null; }
reader() { "$TRINDLE_WINE" trindle_bench_read.exe "$1" 1048576 >"$root/read" 2>/dev/null </dev/null; }

# Warm the cache and both programs once before anything is timed.
cat "$record" >/dev/null
native BIG; ok; native SMALL; ok; windows BIG; ok; reader FDB/BIG.DAT
for _ in $(seq "$runs"); do
  timed help "$linux/trindle" '/?' >/dev/null
  timed small native SMALL; ok
  timed noflush unflushed SMALL; ok
  timed dd dd if="$record" of=/dev/null bs=1M status=none
  timed big native BIG; ok
  timed wsmall windows SMALL; ok
  timed wbig windows BIG; ok
  timed rempty reader EMPTY.DAT
  timed rbig reader FDB/BIG.DAT
  grep -q "^$(stat -c %s "$record") bytes" "$root/read" || { echo "the reader read short:"; cat "$root/read"; exit 1; }
done
peak() { /usr/bin/time -f %M -o "$root/rss" "$linux/trindle" '/FILE=IN\NEWFILE1.ZIP' "/DB=$1" >/dev/null; cat "$root/rss"; }
small_peak=$(peak SMALL)
big_peak=$(peak BIG)

for f in help small noflush dd big wsmall wbig rempty rbig; do
  printf -v "m_$f" '%s' "$(median <"$root/$f.us")"
done
share=$(awk -v b="$m_wbig" -v s="$m_wsmall" 'BEGIN { printf "%.4f", b - s }')
anchor=$(awk -v b="$m_rbig" -v s="$m_rempty" 'BEGIN { printf "%.4f", b - s }')
r_small=$(ratio "$m_small" "$m_help")
r_big=$(ratio "$m_big" "$m_dd")
more_mem=$((big_peak - small_peak))
r_wine=$(ratio "$share" "$anchor")
r_flush=$(ratio "$m_small" "$m_noflush")

echo "record file: $entries entries, $(stat -c %s "$record") bytes; medians of $runs runs, in seconds"
printf '%-44s %9s   %-36s %9s   %6s  %s\n' "what" "time" "anchor" "time" "ratio" "goal"
printf '%-44s %9s   %-36s %9s   %6s  %s\n' \
  "small upload, native" "$m_small" "trindle /?" "$m_help" "$r_small" "<= 2" \
  "upload into $entries entries, native" "$m_big" "dd bs=1M of the record file" "$m_dd" "$r_big" "<= 1.15" \
  "peak memory, big upload (KiB)" "$big_peak" "peak memory, small upload (KiB)" "$small_peak" "+$more_mem" "<= +2048 KiB" \
  "Wine: scan share (big - small upload)" "$share" "Wine: ReadFile 1 MiB (file - empty)" "$anchor" "$r_wine" "<= 1.2" \
  "small upload, native, flushed" "$m_small" "the same, flushes a no-op" "$m_noflush" "$r_flush" "reported"
echo "  (Wine: small upload $m_wsmall, big upload $m_wbig; reader on the file $m_rbig, on an empty file $m_rempty)"

if [ $smoke -eq 1 ]; then
  echo "smoke run: figures not judged"
  exit 0
fi
judge "$r_small" 2 "small upload against trindle /?"
judge "$r_big" 1.15 "big upload against dd"
[ "$more_mem" -le 2048 ] || { echo "MISSED: the big upload takes $more_mem KiB more memory than the small one (goal <= 2048)"; status=1; }
judge "$r_wine" 1.2 "the scan's share under Wine against ReadFile"
[ $status -ne 0 ] || echo "all goals met"
exit $status
