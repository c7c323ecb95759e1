#!/usr/bin/env bash
# The upload hooks of docs/guide.md, taken from the guide's text itself so
# that the two cannot drift apart: each runs on a fresh sample BBS with a
# table of names. Plain names are uploaded; a name holding anything that a
# shell, cmd or Trindle's command line would read as more than a name is
# refused, and nothing written into it runs. The shell hook runs with the
# Linux build, the batch hook with trindle.exe under Wine's cmd.
set -euo pipefail
# Nothing to build beforehand (--prepare): it uses the two builds.
[ "${1:-}" != --prepare ] || exit 0
top=$(cd "$(dirname "$0")/../.." && pwd)
guide=$top/docs/guide.md
linux=$top/build/linux
windows=$top/build/windows

# The guide's indented code block that holds a line starting with $1.
hook_from_guide() {
  # Through the environment: awk -v would read the backslashes as escapes.
  MARK="    $1" awk '
    /^    / { block = block substr($0, 5) "\n"; if (index($0, ENVIRON["MARK"]) == 1) hit = 1; next }
    /^$/ && block != "" { block = block "\n"; next }
    { if (hit) exit; block = ""; hit = 0 }
    END { if (hit) printf "%s", block }' "$guide"
}

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
# A case's name must not have run: nothing named PWNED anywhere in the BBS.
ran_nothing() {
  [ -n "$(find "$bbs" -iname 'PWNED*')" ] || return 0
  fail "$1: ran what the name held"
  find "$bbs" -iname 'PWNED*' -delete
}

# A fresh sample BBS with an FTP directory; its path is short (the BBS
# stores paths in 32 and 40 characters) and plain, as the hooks demand.
new_bbs() {
  bbs=$(mktemp -d /tmp/trhXXXXXX)
  "$linux/tools/trindle-sample-bbs" "$bbs" >/dev/null
  mkdir "$bbs/FTP"
}
cleanup() { [ -z "${bbs:-}" ] || rm -rf "$bbs"; }
trap cleanup EXIT

# Each case of the two tables: what the hook must do with the name, and the
# name. Names meant to run something try to create PWNED in the FTP or the
# BBS directory.
# ---------------------------------------------------------------- shell hook
new_bbs
hook=$bbs/bbs-upload
hook_from_guide '# /usr/local/bin/bbs-upload' | sed "s|/srv/bbs|$bbs|g" >"$hook"
grep -qF "cd $bbs" "$hook" || fail "the shell hook was not found in the guide"
mkdir "$bbs/bin"
printf '#!/bin/sh\n[ "$1" = -t ] && shift 2\necho "$*" >>%s/hook.log\n' "$bbs" >"$bbs/bin/logger"
chmod +x "$bbs/bin/logger"
ln -s "$linux/trindle" "$bbs/bin/trindle"

sh_cases=(
  "added   NEW-FILE_1.ZIP"
  "added   lower.case.txt"
  "refused a b.zip"
  "refused a /DB=NEWFILES.zip"
  "refused a;touch PWNED;.zip"
  "refused \$(touch PWNED).zip"
  "refused \`touch PWNED\`.zip"
  "refused a&b.zip"
  "refused .hidden.zip"
  "refused a'b.zip"
)
for case in "${sh_cases[@]}"; do
  expect=${case%% *}
  name=${case#* }; name=${name#"${name%%[! ]*}"}
  if [ "$expect" = added ]; then printf 'x\n' >"$bbs/FTP/$name"; fi
  : >"$bbs/hook.log"
  (cd "$bbs/FTP" && PATH="$bbs/bin:$PATH" sh "$hook" "$bbs/FTP/$name") >/dev/null 2>&1 || true
  logged=$(tail -n 1 "$bbs/hook.log")
  upper=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
  case $expect in
    added) [ "$logged" = "added $bbs/FTP/$name" ] && [ -e "$bbs/FILES/$upper" ] ||
             fail "shell hook, '$name': not added ($logged)" ;;
    refused) [ "$logged" = "refused: $bbs/FTP/$name" ] && [ ! -e "$bbs/FILES/$upper" ] ||
             fail "shell hook, '$name': not refused ($logged)" ;;
  esac
  ran_nothing "shell hook, '$name'"
done
cleanup

# ---------------------------------------------------------------- batch hook
. "$top/scripts/wine-env"
export WINEDEBUG=-all
new_bbs
win_bbs=Z:$(printf '%s' "$bbs" | tr / '\\')
cp "$windows/trindle.exe" "$bbs/"
# With CR LF line ends, as the guide asks.
win_sed=$(printf '%s' "$win_bbs" | sed 's/\\/\\\\/g')  # backslashes doubled for sed
hook_from_guide 'rem C:\ZOLT\BBS-UPLOAD.CMD' | sed "s|C:\\\\ZOLT|$win_sed|g; s|\$|\r|" >"$bbs/BBS-UPLOAD.CMD"
grep -qF "cd /d $win_bbs" "$bbs/BBS-UPLOAD.CMD" || fail "the batch hook was not found in the guide"

# The names as the server's command line holds them: a batch file's line
# halves %%, so each % of a name is written %% there. "kept": Wine's cmd
# expands %NAME% once more in the hook and drops every quote of %~1, so
# such a name is refused, or looked for under the changed name and not
# found; on Windows it is refused.
cmd_cases=(
  "added   NEW-FILE_1.ZIP"
  "added   lower.case.txt"
  "refused a&echo PWNED>PWNED.TXT&.zip"
  "refused a|echo PWNED>PWNED.TXT.zip"
  "refused a^&echo PWNED>PWNED.TXT.zip"
  "refused a b.zip"
  "refused a /DB=NEWFILES.zip"
  "refused a;echo PWNED>PWNED.TXT.zip"
  "refused ;a.zip"
  "refused a!b.zip"
  "refused (a).zip"
  "refused NEWFILE.ZIP:X"
  "kept    a%%PATH%%b.zip"
  "kept    100%%.zip"
  "kept    a\"b.zip"
)
for case in "${cmd_cases[@]}"; do
  expect=${case%% *}
  name=${case#* }; name=${name#"${name%%[! ]*}"}
  if [ "$expect" = added ]; then printf 'x\r\n' >"$bbs/FTP/$name"; fi
  rm -f "$bbs/UPLOAD.LOG"
  printf '@%s\\BBS-UPLOAD.CMD "%s\\FTP\\%s"\r\n' "$win_bbs" "$win_bbs" "$name" >"$bbs/server.bat"
  # Output to files, not pipes: Wine writing into a pipe can stall.
  (cd "$bbs/FTP" && "$TRINDLE_WINE" cmd /c "$win_bbs\\server.bat" >"$bbs/out.txt" 2>&1 </dev/null) || true
  logged=$(tail -n 1 "$bbs/UPLOAD.LOG" 2>/dev/null | tr -d '\r')
  upper=$(printf '%s' "$name" | tr 'a-z' 'A-Z')
  case $expect in
    added) [ "$logged" = "added $win_bbs\\FTP\\$name" ] && [ -e "$bbs/FILES/$upper" ] ||
             fail "batch hook, '$name': not added ($logged)" ;;
    refused) case $logged in "refused: "*) ;; *) fail "batch hook, '$name': not refused ($logged)" ;; esac ;;
    kept) case $logged in "refused: "* | *" failed: File was not found.") ;;
            *) fail "batch hook, '$name': neither refused nor kept ($logged)" ;; esac ;;
  esac
  ran_nothing "batch hook, '$name'"
done
# Nothing but the plain names reached the database's file directory.
uploaded=$(ls "$bbs/FILES" | tr '\n' ' ')
[ "$uploaded" = "LOWER.CASE.TXT NEW-FILE_1.ZIP " ] || fail "batch hook: the file directory holds $uploaded"

[ "$failures" -eq 0 ] || exit 1
echo "The guide's hooks: every case as expected."
