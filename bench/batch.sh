#!/usr/bin/env bash
# The batch upload benchmark, in one go: each figure beside its anchor and
# its goal, as bench/run.sh does for a single upload.
#
#   FILES files of new sizes (2 to 3 KB) into ENTRIES entries, one run
#       vs  the floor: `dd bs=1M` of the record file plus one `cp` of the
#           same files into a scratch folder, timed together      goal <= 1.5
#   the same batch with every flush a no-op  vs  the floor       (reported: each
#           file's own commit flushes several times, the floor never does)
#   the same batch  vs  FILES single runs, one per file          (reported)
#   the record file's share (the batch into ENTRIES entries minus the same
#           batch into 10, flushes a no-op)  vs  `dd bs=1M` of the record file
#                                                                (reported: the
#           one scan, what is left once each file's own commit is taken out)
#   the same batch with /NODUPES  vs  without it                  (reported)
#   the same with flushes a no-op                                 goal <= 1.05
#           (judged flush-free: both sides flush alike, and on a virtual disk
#           a flush's time varies by more than the 5% the goal allows)
#   peak memory, a /TEST batch of NAMES names  vs  one of 1,000   goal: at most 2 MiB more
#   peak memory, the batch into ENTRIES entries  vs  into 10      goal: at most 2 MiB more
#
# Every time is the median of RUNS runs, warm cache, taken with the shell's
# own clock (process start included). A batch changes the database, so the
# tree is put back between runs: the record file cut back to its first
# length (the entries before are checked unchanged at the end), the BBS's
# small files and folders copied back from a pristine copy, the uploaded
# files removed, and every dirty page written out so that one run's
# writeback does not land in the next run's time. Uses the native Release
# build in build/linux (scripts/build.sh), building the benchmark's own
# targets when missing. The BBS tree lives under /tmp and is deleted at the
# end.
#
#   bench/batch.sh [ENTRIES]   ENTRIES default 1000000 (582 MB); RUNS=n, default 3;
#                              FILES=n, default 1000; NAMES=n, default 100000
#   bench/batch.sh --smoke     a few thousand entries, 20 files, 200 names,
#                              one run, goals not judged
#
# Exits 1 when a batch's totals are not the expected ones, or, outside
# --smoke, when a goal is missed.
set -euo pipefail
default_runs=3
. "$(dirname "$0")/common.sh"
files=${FILES:-$([ $smoke -eq 1 ] && echo 20 || echo 1000)}
names=${NAMES:-$([ $smoke -eq 1 ] && echo 200 || echo 100000)}
# The memory figure's small side: 1,000 names, or the smoke run's 20.
few=$([ $smoke -eq 1 ] && echo 20 || echo 1000)
linux="$top/build/linux"
trindle="$linux/trindle"
no_flush="$linux/bench/libtrindle_bench_no_flush.so"

if [ ! -f "$linux/CMakeCache.txt" ]; then
  cmake -S "$top" -B "$linux" -DCMAKE_BUILD_TYPE=Release \
    -DTRINDLE_WINDOWS_BUILD="$top/build/windows" >/dev/null
fi
cmake --build "$linux" --target trindle trindle_bench_make_bbs trindle_bench_no_flush >/dev/null

# Short paths: the host files hold the tree's path in 32 or 40 characters.
root=$(mktemp -d /tmp/trbb.XXXXXX)
keep=$(mktemp -d /tmp/trbk.XXXXXX)
# The figures stay out of the tree, which every restore clears.
figures=$(mktemp -d /tmp/trbf.XXXXXX)
trap 'rm -rf "$root" "$keep" "$figures"' EXIT
"$linux/bench/trindle_bench_make_bbs" "$root" "$entries"
record="$root/FDB/BIG.DAT"
length=$(stat -c %s "$record")
# The pristine copy holds everything but the record file of BIG, which is
# far too large to copy back after every run; a batch of new names only
# appends to it, so cutting it back to its length restores it.
cp -a "$root/." "$keep/"
rm "$keep/FDB/BIG.DAT"
record_sum=$(cksum <"$record")

cd "$root"
# The batch's files, in UP: each of its own size, 2049 bytes and up, so that
# none has the size of an entry (all 1000 bytes) and /NODUPES reads none of
# them. The memory figures' names, in FEW and MANY, are empty: the dry run
# reads each one all the same, and empty files cost no disk blocks.
mkdir UP FEW MANY
for ((i = 1; i <= files; i++)); do
  printf -v n 'UP/N%05d.ZIP' "$i"
  head -c $((2048 + i)) /dev/urandom >"$n"
done
for ((i = 1; i <= few; i++)); do
  printf -v n 'FEW/N%07d.ZIP' "$i"
  : >"$n"
done
for ((i = 1; i <= names; i++)); do
  printf -v n 'MANY/N%07d.ZIP' "$i"
  : >"$n"
done
ups=(UP/*.ZIP)

# Puts the tree back as it was before the first run. Everything at the top
# but FDB and the source folders, and everything in FDB but the record file,
# goes, then the pristine copy comes back over it: whatever a run made
# (uploaded files, journal, lock, queue, index, backups) is gone whatever
# its name. The sync comes last so that the next timed run starts with
# nothing left to write.
restore() {
  truncate -s "$length" "$record"
  find "$root" -mindepth 1 -maxdepth 1 ! -name FDB ! -name UP ! -name FEW ! -name MANY \
    -exec rm -rf {} +
  find "$root/FDB" -mindepth 1 ! -name BIG.DAT -exec rm -rf {} +
  cp -a "$keep/." "$root/"
  sync
}

fail() {
  echo "$1:"
  # The lines that say something went wrong, not the thousands that did not.
  grep -v -e ': File successfully uploaded\.' -e ': Would be entry ' "$root/out" | head -n 60
  exit 1
}
# Checks a batch's totals line: $1 files uploaded (or, with $2 = test,
# would be), none skipped, none failed.
totals() {
  local want="$1 uploaded, 0 duplicates skipped, 0 failed\."
  [ "${2:-}" != test ] || want="$1 would be uploaded, 0 duplicates skipped, 0 failed\. Nothing was written\."
  grep -q "^$want" "$root/out" || fail "a batch's totals are not \"${want//\\/}\""
}

# The runs. Their status is not what tells a failure (the totals line is),
# so a status other than 0 must not end the script before the check.
batch() { "$trindle" '/FILE=UP\*.ZIP' "/DB=$1" "${@:2}" >"$root/out" || :; }
unflushed() { LD_PRELOAD="$no_flush" batch "$@"; }
singles() {
  local f
  : >"$root/out"
  for f in "${ups[@]}"; do
    "$trindle" "/FILE=UP\\${f#UP/}" /DB=BIG >>"$root/out" || :
  done
}
singles_ok() {
  [ "$(grep -c ': File successfully uploaded\.\|^File successfully uploaded\.' "$root/out")" -eq "$files" ] \
    || fail "not every single run uploaded its file"
}
floor() {
  dd if="$record" of=/dev/null bs=1M status=none
  mkdir COPY
  cp "${ups[@]}" COPY/
}

# Warm the cache and the program once before anything is timed, and write
# out the freshly made tree, whose record file would otherwise be flushed by
# the first upload's commit. The warm-up uploads one of the batch's own
# files: IN\NEWFILE1.ZIP's name is in the database, and its upload would
# mark those entries, which no restore undoes.
cat "$record" "${ups[@]}" >/dev/null
sync
"$trindle" "/FILE=UP\\${ups[0]#UP/}" /DB=BIG >"$root/out" || :
grep -q "File successfully uploaded." "$root/out" || fail "the warm-up upload failed"
restore
for run in $(seq "$runs"); do
  # A full run takes minutes: say how far it is, away from the figures.
  echo "run $run of $runs" >&2
  timed floor floor; restore
  timed batch batch BIG; totals "$files"; restore
  timed noflush unflushed BIG; totals "$files"; restore
  timed nfsmall unflushed SMALL; totals "$files"; restore
  timed nfnodupes unflushed BIG /NODUPES; totals "$files"; restore
  timed dd dd if="$record" of=/dev/null bs=1M status=none
  timed nodupes batch BIG /NODUPES; totals "$files"; restore
  timed singles singles; singles_ok; restore
done

peak() {
  /usr/bin/time -f %M -o "$figures/rss" "$trindle" "$@" >"$root/out" || :
  tail -n 1 "$figures/rss"
}
few_peak=$(peak '/FILE=FEW\*.ZIP' /DB=SMALL /TEST); totals "$few" test
many_peak=$(peak '/FILE=MANY\*.ZIP' /DB=SMALL /TEST); totals "$names" test
small_peak=$(peak '/FILE=UP\*.ZIP' /DB=SMALL); totals "$files"; restore
big_peak=$(peak '/FILE=UP\*.ZIP' /DB=BIG); totals "$files"; restore

# Cutting the record file back is sound only if the runs left its first
# entries alone; the figures are printed all the same, then the run fails.
unchanged=1
[ "$(cksum <"$record")" = "$record_sum" ] || unchanged=0

for f in floor batch noflush nfsmall nfnodupes dd nodupes singles; do
  printf -v "m_$f" '%s' "$(median <"$figures/$f.us")"
done
r_batch=$(ratio "$m_batch" "$m_floor")
r_noflush=$(ratio "$m_noflush" "$m_floor")
r_singles=$(ratio "$m_batch" "$m_singles")
r_nodupes=$(ratio "$m_nodupes" "$m_batch")
r_nfnodupes=$(ratio "$m_nfnodupes" "$m_noflush")
share=$(awk -v b="$m_noflush" -v s="$m_nfsmall" 'BEGIN { printf "%.4f", b - s }')
r_share=$(ratio "$share" "$m_dd")
more_names=$((many_peak - few_peak))
more_db=$((big_peak - small_peak))

echo "record file: $entries entries, $length bytes; $files files of 2049 to $((2048 + files)) bytes, no size in the database; medians of $runs runs, in seconds"
printf '%-46s %9s   %-46s %9s   %6s  %s\n' "what" "time" "anchor" "time" "ratio" "goal"
printf '%-46s %9s   %-46s %9s   %6s  %s\n' \
  "$files files into $entries entries, one batch" "$m_batch" "dd bs=1M of the record file + cp of the files" "$m_floor" "$r_batch" "<= 1.5" \
  "the same batch, flushes a no-op" "$m_noflush" "dd bs=1M of the record file + cp of the files" "$m_floor" "$r_noflush" "reported" \
  "the same batch" "$m_batch" "$files single runs, one per file" "$m_singles" "$r_singles" "reported" \
  "the record file's share (no flush, - into 10)" "$share" "dd bs=1M of the record file" "$m_dd" "$r_share" "reported" \
  "the same batch with /NODUPES" "$m_nodupes" "the same batch without it" "$m_batch" "$r_nodupes" "reported" \
  "the same, flushes a no-op on both sides" "$m_nfnodupes" "the same batch without it" "$m_noflush" "$r_nfnodupes" "<= 1.05" \
  "peak memory, /TEST of $names names (KiB)" "$many_peak" "peak memory, /TEST of $few names (KiB)" "$few_peak" "+$more_names" "<= +2048 KiB" \
  "peak memory, batch into $entries entries (KiB)" "$big_peak" "peak memory, the same batch into 10 (KiB)" "$small_peak" "+$more_db" "<= +2048 KiB"
echo "  (the names' memory: dry runs (/TEST) of empty files into the database of 10 entries, which read"
echo "   every name's file and write nothing; the database's: the $files-file batch, uploaded for real)"

if [ $unchanged -eq 0 ]; then
  echo "the record file's first $entries entries changed: the runs did not all start from the same tree"
  exit 1
fi
if [ $smoke -eq 1 ]; then
  echo "smoke run: figures not judged"
  exit 0
fi
judge "$r_batch" 1.5 "the batch against dd of the record file plus cp of the files"
judge "$r_nfnodupes" 1.05 "the batch with /NODUPES against the same without it, flushes a no-op"
[ "$more_names" -le 2048 ] || { echo "MISSED: $names names take $more_names KiB more memory than $few (goal <= 2048)"; status=1; }
[ "$more_db" -le 2048 ] || { echo "MISSED: the batch into $entries entries takes $more_db KiB more memory than into 10 (goal <= 2048)"; status=1; }
[ $status -ne 0 ] || echo "all goals met"
exit $status
