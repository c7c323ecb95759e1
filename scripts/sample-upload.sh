#!/usr/bin/env bash
# The main job from start to finish, on a fresh Debian machine: installs
# what is missing (scripts/setup.sh), builds both programs
# (scripts/build.sh), writes the sample BBS fresh, uploads a file with the
# Linux build and shows the new entry with trindle-list, then uploads the
# same file again with the Windows build under Wine, which marks the first
# entry as superseded, and lists again.
#
#   ./scripts/sample-upload.sh          the sample BBS is removed at the end
#   ./scripts/sample-upload.sh --keep   it stays, for a closer look
#
# It builds in build/linux and build/windows: do not run it while another
# build uses build/. The sample BBS goes into a new directory under /tmp
# (not $TMPDIR): the BBS stores its paths in fields of 32 and 40
# characters, so the path must be short.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

keep=0
case "${1:-}" in
  --keep) keep=1 ;;
  "") ;;
  *) echo "Usage: $0 [--keep]" >&2; exit 2 ;;
esac

step() { printf '\n== %s\n' "$*"; }
# A program's output as plain lines: the programs end lines with CR LF.
show() { sed 's/\r$//' "$1"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

step "Installing what is missing (scripts/setup.sh --programs)"
"$top/scripts/setup.sh" --programs

# Only the programs this job runs; the tests are built by scripts/test-all.sh.
step "Building both programs (scripts/build.sh --programs; the first build takes a minute or two)"
mkdir -p "$top/build"
build_log="$top/build/sample-upload-build.log"
if ! "$top/scripts/build.sh" --programs >"$build_log" 2>&1; then
  tail -n 40 "$build_log" >&2
  fail "the build; full log in $build_log"
fi
echo "Built build/linux/trindle, build/windows/trindle.exe and trindle-list (log: build/sample-upload-build.log)"

linux="$top/build/linux"
windows="$top/build/windows"
bbs=$(mktemp -d /tmp/trsXXXXXX)
io=$(mktemp -d)  # the programs' output, kept out of the BBS
if [ "$keep" -eq 1 ]; then
  trap 'rm -rf "$io"' EXIT
else
  trap 'rm -rf "$io" "$bbs"' EXIT
fi

step "Writing the sample BBS"
"$linux/tools/trindle-sample-bbs" "$bbs"

list() {
  echo "\$ trindle-list /DB=UPLOADS"
  (cd "$bbs" && "$linux/tools/trindle-list" /DB=UPLOADS) >"$io/list.txt" || { show "$io/list.txt"; fail "trindle-list"; }
  show "$io/list.txt"
}

# trindle's exit status is always 0: the printed line tells the outcome.
check_upload() {
  show "$1"
  grep -q 'File successfully uploaded\.' "$1" || fail "the upload with $2"
}

first_desc='The sample file, uploaded $date at $time'
step "Upload with the Linux build, in the BBS's main directory $bbs"
echo "\$ trindle /FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=$first_desc /FROM=SysOp"
(cd "$bbs" && "$linux/trindle" '/FILE=IN\SAMPLE.TXT' /DB=UPLOADS "/DESC=$first_desc" /FROM=SysOp) >"$io/upload.txt"
check_upload "$io/upload.txt" "the Linux build"

step "The new entry, as trindle-list shows it"
list

# Wine hands a program a command line of its own quoting; a one-line batch
# file passes the options exactly as written, as a Windows console would.
export WINEDEBUG=-all
. "$top/scripts/wine-env"
wine=$TRINDLE_WINE
[ -d "${WINEPREFIX:-$HOME/.wine}" ] || { echo "Preparing Wine (first run only)..."; "$wine" wineboot -i >/dev/null 2>&1 || true; }
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

second_desc='Uploaded again by the Windows build, $date at $time'
step "The same upload with the Windows build, trindle.exe under Wine"
echo "C:\\> trindle.exe /FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=$second_desc /FROM=SysOp"
printf '@"%s" /FILE=IN\\SAMPLE.TXT /DB=UPLOADS /DESC=%s /FROM=SysOp\r\n' \
  "$(windows_path "$windows/trindle.exe")" "$second_desc" >"$io/upload.bat"
# Output to files, not pipes: Wine writing into a pipe can stall.
(cd "$bbs" && "$wine" cmd /c "$(windows_path "$io/upload.bat")" >"$io/upload-win.txt" 2>"$io/wine-err.txt" </dev/null) ||
  { cat "$io/wine-err.txt" >&2; fail "running trindle.exe under Wine"; }
check_upload "$io/upload-win.txt" "the Windows build"

step "Both entries: the first one is now superseded"
list
grep -q '^Entry 1 of 2 (SUPERSEDED)' "$io/list.txt" || fail "the first entry is not marked superseded"
grep -q '^Entry 2 of 2 (current)' "$io/list.txt" || fail "the second entry is missing"

step "Done"
echo "Both builds uploaded into the sample BBS; the second upload superseded the first."
if [ "$keep" -eq 1 ]; then
  echo "The sample BBS stays in $bbs (remove it with: rm -r $bbs)."
fi
