#!/usr/bin/env bash
# The release packages: builds the Debian package and the Windows ZIP from
# the two builds, then looks inside them as a sysop would find them: what
# they hold, that the checksums beside them verify, that Debian's lintian
# finds no error or warning, that the installed programs run, that the
# Windows programs carry their version resources, that the ZIP's FILE_ID.DIZ
# keeps to what BBS file lists show, and that the manual pages render
# cleanly and tell every message the program prints, and that the packaged
# sample-BBS tool's hint uploads when typed as printed, in sh and in cmd.
#
# The build directories default to the ones scripts/build.sh makes; set
# TRINDLE_LINUX_BUILD_DIR / TRINDLE_WINDOWS_BUILD_DIR to check others.
set -uo pipefail
# Nothing to build beforehand (--prepare): it uses the two builds.
[ "${1:-}" != --prepare ] || exit 0
top=$(cd "$(dirname "$0")/../.." && pwd)
linux=${TRINDLE_LINUX_BUILD_DIR:-$top/build/linux}
windows=${TRINDLE_WINDOWS_BUILD_DIR:-$top/build/windows}
. "$top/scripts/wine-env"
wine=$TRINDLE_WINE
export WINEDEBUG=-all

work=$(mktemp -d)
samples=()  # sample BBSs, under /tmp: their paths must be short
trap 'rm -rf "$work" "${samples[@]}"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
# Compares two texts; shows both when they differ.
expect_same() {  # what expected actual
  if [ "$2" == "$3" ]; then pass "$1"; else
    fail "$1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") | sed 's/^/    /'; fi
}
# Wine output goes to files, never into a pipe.
run_wine() {  # out-file program args...
  local out=$1; shift
  "$wine" "$@" >"$out" 2>"$out.err" </dev/null
}
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }
# A new sample BBS directory: short, and named with a character that each
# shell would take for a command separator unless the hint quotes it.
new_sample() { sample=$(mktemp -u '/tmp/tr&XXXXXX'); samples+=("$sample"); }
# The hint a sample-BBS tool printed: its indented lines, "cd" first, then
# the upload, then the lister.
hint_lines() {  # tool-output sed-lines
  tr -d '\r' <"$1" | grep '^  ' | sed -n "$2"
}
# The last line a hint's commands printed is the upload's result.
expect_uploaded() {  # what output-file
  local last
  last=$(tr -d '\r' <"$2" | sed '/^$/d' | tail -n 1)
  if [ "$last" == "File successfully uploaded." ]; then pass "$1"; else
    fail "$1: the last line is '$last'"; sed 's/^/    /' "$2" "$2.err" 2>/dev/null | tail -12; fi
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: $linux is not a configured build"; exit 1; }
# The lister ships as soon as the tree has it.
has_lister=false
grep -qs 'add_executable(trindle-list' "$top/tools/CMakeLists.txt" && has_lister=true

# ------------------------------------------------------------------ build
for dir in "$linux" "$windows"; do
  if cmake --build "$dir" --target package >"$work/package.log" 2>&1; then
    pass "package built in $dir"
  else
    fail "package build in $dir"; tail -30 "$work/package.log" | sed 's/^/    /'
  fi
done
deb=$linux/packages/trindle_${version}_amd64.deb
zip=$windows/packages/trindle-${version}-win64.zip

# ------------------------------------------------------------------ checksums
# The package target writes SHA256SUMS beside the packages; it must name the
# package and verify as a downloader would check it.
for package in "$deb" "$zip"; do
  dir=$(dirname "$package"); name=$(basename "$package")
  if [ ! -f "$dir/SHA256SUMS" ]; then fail "no SHA256SUMS beside $name"; continue; fi
  awk '{sub(/^\*/, "", $2); print $2}' "$dir/SHA256SUMS" | grep -qxF -- "$name" &&
    pass "SHA256SUMS lists $name" || fail "SHA256SUMS in $dir does not list $name"
  if (cd "$dir" && sha256sum --strict -c SHA256SUMS >"$work/sums.out" 2>&1); then
    pass "SHA256SUMS verifies beside $name"
  else
    fail "sha256sum -c SHA256SUMS beside $name"; sed 's/^/    /' "$work/sums.out"
  fi
done

# ------------------------------------------------------------------ Debian
if [ -f "$deb" ]; then
  fields=$(for f in Package Version Architecture Section Priority; do
             printf '%s: %s\n' "$f" "$(dpkg-deb -f "$deb" "$f")"; done)
  expect_same "deb control fields" "Package: trindle
Version: $version
Architecture: amd64
Section: utils
Priority: optional" "$fields"
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ "$depends" == *libc6* && "$depends" == *libstdc++6* ]] && pass "deb depends: $depends" ||
    fail "deb depends lack libc6/libstdc++6: '$depends'"
  [[ "$(dpkg-deb -f "$deb" Maintainer)" == *"<"*"@"*">" ]] && pass "deb maintainer" || fail "deb maintainer"
  [ "$(dpkg-deb -f "$deb" Description | wc -l)" -gt 1 ] && pass "deb description" || fail "deb long description"

  # Debian's own checker: no error and no warning, and no override of the
  # package may hide one.
  if ! command -v lintian >/dev/null; then
    fail "lintian is not installed (scripts/setup.sh installs it)"
  else
    lintian --no-override --fail-on error,warning "$deb" >"$work/lintian.out" 2>"$work/lintian.err"
    status=$?
    tags=$(grep -E '^[EW]: ' "$work/lintian.out")
    if [ "$status" -eq 0 ] && [ -z "$tags" ]; then
      pass "lintian: no error or warning"
    else
      fail "lintian (exit $status):"
      { [ -n "$tags" ] && printf '%s\n' "$tags" ||
          grep -v 'running with root privileges' "$work/lintian.err"; } | sed 's/^/    /'
    fi
  fi

  expected_files="./usr/bin/trindle
./usr/share/doc/trindle/changelog.gz
./usr/share/doc/trindle/copyright
./usr/share/doc/trindle/guide.md.gz
./usr/share/man/man1/trindle.1.gz
./usr/bin/trindle-sample-bbs
./usr/share/man/man1/trindle-sample-bbs.1.gz"
  $has_lister && expected_files+=$'\n./usr/bin/trindle-list\n./usr/share/man/man1/trindle-list.1.gz'
  expect_same "deb contents" "$(sort <<<"$expected_files")" \
    "$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)"

  root=$work/root
  dpkg-deb -x "$deb" "$root"
  mkdir "$work/cwd"
  # Help is answered before any host file is looked for, so any directory does.
  help=$(cd "$work/cwd" && "$root/usr/bin/trindle" '/?' | tr -d '\r')
  expect_same "installed trindle /? prints banner and help" "
Trindle v$version
-----------------------

/DB=x - Database name to write to (no extension)" \
    "$(sed -n '1,2p;4,6p' <<<"$help")"
  expect_same "installed trindle /VER" "$version" \
    "$(cd "$work/cwd" && "$root/usr/bin/trindle" /VER | tr -d '\r' | tail -n 1)"
  if $has_lister; then
    (cd "$work/cwd" && "$root/usr/bin/trindle-list" '/?' >"$work/list-help" 2>&1)
    grep -q "/DB=" "$work/list-help" && pass "installed trindle-list /? prints its help" ||
      fail "installed trindle-list /?: $(head -3 "$work/list-help")"
  fi
  (cd "$work/cwd" && "$root/usr/bin/trindle-sample-bbs" '/?' >"$work/sample-help" 2>&1)
  grep -q "^Usage: trindle-sample-bbs DIR" "$work/sample-help" && pass "installed trindle-sample-bbs /? prints its usage" ||
    fail "installed trindle-sample-bbs /?: $(head -3 "$work/sample-help")"

  # A sysop with only the package: the sample BBS, then its hint typed into
  # sh exactly as printed, with the installed programs on PATH.
  new_sample
  if PATH=$root/usr/bin:$PATH "$root/usr/bin/trindle-sample-bbs" "$sample" >"$work/sample.out" 2>&1; then
    (PATH=$root/usr/bin:$PATH sh -c "$(hint_lines "$work/sample.out" 1,2p)" >"$work/hint.out" 2>"$work/hint.out.err")
    expect_uploaded "the installed sample BBS's upload hint, in sh" "$work/hint.out"
    (PATH=$root/usr/bin:$PATH sh -c "$(hint_lines "$work/sample.out" '1p;3p')" >"$work/hint-list.out" 2>&1)
    grep -q '^Entry 1 of 1 (current)' "$work/hint-list.out" && pass "the installed sample BBS's lister hint, in sh" ||
      { fail "the installed sample BBS's lister hint, in sh:"; sed 's/^/    /' "$work/sample.out" "$work/hint-list.out"; }
  else
    fail "installed trindle-sample-bbs $sample: $(cat "$work/sample.out")"
  fi
  # A directory whose path the BBS's fields would cut or change is refused,
  # with the reason, before anything is written.
  spaced=$(mktemp -u '/tmp/tr XXXXXX'); samples+=("$spaced")
  while IFS='|' read -r dir reason; do
    "$root/usr/bin/trindle-sample-bbs" "$dir" >"$work/refused.out" 2>&1
    status=$?
    if [ "$status" -eq 1 ] && grep -qF -- "$reason" "$work/refused.out" && [ ! -e "$dir" ]; then
      pass "installed trindle-sample-bbs refuses $dir"
    else
      fail "installed trindle-sample-bbs $dir: exit $status, $([ -e "$dir" ] && echo written || echo nothing written): $(cat "$work/refused.out")"
    fi
  done <<REFUSED
$work/$(printf 'a%.0s' {1..20})|at most 25 fit
$spaced|holds a space
REFUSED
  for page in "$root"/usr/share/man/man1/*.1.gz; do
    file -b "$page" | grep -q '^gzip compressed' && pass "$(basename "$page") is gzip'd" ||
      fail "$(basename "$page") is not gzip'd"
  done
  gzip -dc "$root/usr/share/doc/trindle/guide.md.gz" | cmp -s - "$top/docs/guide.md" &&
    pass "installed guide" || fail "installed guide differs from docs/guide.md"
  # The changelog's entry is the package's own version, as dpkg reads it.
  gzip -dc "$root/usr/share/doc/trindle/changelog.gz" >"$work/changelog" 2>/dev/null
  expect_same "changelog entry" "trindle $version" \
    "$(dpkg-parsechangelog -l "$work/changelog" -S Source 2>&1) $(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)"
else
  fail "no Debian package at $deb"
fi

# ------------------------------------------------------------------ Windows
if [ -f "$zip" ]; then
  expected_names="FILE_ID.DIZ
LICENSE.txt
README.txt
trindle.exe
trindle-sample-bbs.exe"
  $has_lister && expected_names+=$'\ntrindle-list.exe'
  expect_same "zip contents" "$(sort <<<"$expected_names")" "$(unzip -Z1 "$zip" | sort)"

  unzip -q "$zip" -d "$work/zip"
  for text in README.txt LICENSE.txt; do
    f=$work/zip/$text
    [ -f "$f" ] || continue
    lines=$(wc -l <"$f"); crlf=$(grep -c $'\r$' "$f")
    [ "$lines" -gt 0 ] && [ "$lines" -eq "$crlf" ] && pass "$text has CR LF line ends" ||
      fail "$text: $crlf of $lines lines end in CR LF"
  done
  grep -q "$version" "$work/zip/README.txt" && pass "README.txt names the version" ||
    fail "README.txt does not name version $version"

  # FILE_ID.DIZ, as BBS file lists show it: at most 10 lines of at most 45
  # characters, printable ASCII, every line ended by CR LF; it names the
  # program, its version and the platforms.
  diz=$work/zip/FILE_ID.DIZ
  if [ -f "$diz" ]; then
    lines=$(tr -cd '\n' <"$diz" | wc -c)
    [ "$lines" -ge 1 ] && [ "$lines" -le 10 ] && pass "FILE_ID.DIZ has $lines lines (at most 10)" ||
      fail "FILE_ID.DIZ has $lines lines, not 1 to 10"
    long=$(tr -d '\r' <"$diz" | LC_ALL=C awk 'length($0) > 45 {printf "line %d: %d characters\n", NR, length($0)}')
    [ -z "$long" ] && pass "FILE_ID.DIZ lines are at most 45 characters" ||
      { fail "FILE_ID.DIZ lines longer than 45 characters:"; sed 's/^/    /' <<<"$long"; }
    other=$(LC_ALL=C tr -d '\040-\176\r\n' <"$diz" | wc -c)
    [ "$other" -eq 0 ] && pass "FILE_ID.DIZ is printable ASCII" ||
      fail "FILE_ID.DIZ holds $other bytes that are not printable ASCII"
    crs=$(tr -cd '\r' <"$diz" | wc -c); crlfs=$(grep -c $'\r$' "$diz")
    [ "$crs" -eq "$lines" ] && [ "$crlfs" -eq "$lines" ] && [ "$(tail -c 2 "$diz" | od -An -c | tr -d ' ')" = '\r\n' ] &&
      pass "FILE_ID.DIZ ends every line with CR LF" ||
      fail "FILE_ID.DIZ: $lines line ends, $crlfs of them CR LF, $crs CRs, last line ended: $(tail -c 2 "$diz" | od -An -c)"
    unnamed=""
    for word in Trindle "$version" Windows Linux; do
      grep -qF -- "$word" "$diz" || unnamed+=" $word"
    done
    [ -z "$unnamed" ] && pass "FILE_ID.DIZ names Trindle, $version and the platforms" ||
      fail "FILE_ID.DIZ does not name:$unnamed"
  else
    fail "no FILE_ID.DIZ in the root of the ZIP"
  fi

  # The version resources as the system reads them for the file properties.
  info=$windows/packaging/trindle_version_info.exe
  for exe in trindle trindle-list trindle-sample-bbs; do
    [ "$exe" = trindle-list ] && ! $has_lister && continue
    (cd "$work/zip" && run_wine "$work/$exe.info" "$info" "$exe.exe")
    expect_same "$exe.exe version resource" "$exe.exe
FixedFileVersion=1.7.13.628
FixedProductVersion=1.7.13.628
FileVersion=$version
ProductName=Trindle
ProductVersion=$version
OriginalFilename=$exe.exe" "$(tr -d '\r' <"$work/$exe.info" | grep -v -e '^FileDescription=' -e '^LegalCopyright=')"
    grep -q '^FileDescription=..' "$work/$exe.info" && pass "$exe.exe has a file description" ||
      fail "$exe.exe has no file description"
  done
  (cd "$work/zip" && run_wine "$work/ver.out" trindle.exe /VER)
  expect_same "packaged trindle.exe /VER under Wine" "$version" "$(tr -d '\r' <"$work/ver.out" | tail -n 1)"
  # The ZIP unpacked into a directory off PATH and the tool run from there,
  # as a sysop does on Windows: its hint, typed into cmd as printed (a batch
  # file passes lines exactly), must still find the programs after the cd.
  new_sample
  if (cd "$work/zip" && run_wine "$work/sample-win.out" trindle-sample-bbs.exe "$sample"); then
    { echo '@echo off'; hint_lines "$work/sample-win.out" 1,2p; } | sed 's/$/\r/' >"$work/hint.bat"
    run_wine "$work/hint-win.out" cmd /c "$(windows_path "$work/hint.bat")"
    expect_uploaded "the packaged sample BBS's upload hint, in cmd under Wine" "$work/hint-win.out"
  else
    fail "packaged trindle-sample-bbs.exe $sample: $(cat "$work/sample-win.out" "$work/sample-win.out.err")"
  fi
  # Stand-alone: nothing but DLLs of Windows itself (zlib is linked in).
  for exe in "$work"/zip/*.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr '[:lower:]' '[:upper:]')
    foreign=$(grep -v -x -E 'KERNEL32|USER32|ADVAPI32|MSVCRT|GDI32|SHELL32|OLE32|VERSION|WS2_32|API-MS-WIN-.*' \
              <<<"${dlls//.DLL/}" || true)
    [ -n "$dlls" ] && [ -z "$foreign" ] && pass "$(basename "$exe") imports system DLLs only" ||
      fail "$(basename "$exe") imports: $(tr '\n' ' ' <<<"${foreign:-nothing}")"
  done
else
  fail "no ZIP at $zip"
fi

# ------------------------------------------------------------------ manual pages
# The sources and the pages as installed; C.UTF-8 exists on every Debian
# machine, so a missing locale cannot pass for a warning of the page.
pages=("$top/docs/trindle.1" "$top/docs/trindle-sample-bbs.1")
$has_lister && pages+=("$top/docs/trindle-list.1")
[ -n "${root:-}" ] && pages+=("$root"/usr/share/man/man1/*.1.gz)
for page in "${pages[@]}"; do
  [ -f "$page" ] || continue
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] && pass "$(basename "$page") renders without warnings" ||
    { fail "$(basename "$page") warnings:"; sed 's/^/    /' <<<"$warnings"; }
done

# Every line the program can end a run with, in the program and in its
# manual page (rendered wide, so that no message is broken across lines).
rendered=$(LC_ALL=C MANWIDTH=250 man -l "$top/docs/trindle.1" 2>/dev/null)
program=${root:-}/usr/bin/trindle
[ -x "$program" ] || program=$linux/trindle
before=$failures
while IFS= read -r message; do
  [ -n "$message" ] || continue
  grep -qaF -- "$message" "$program" || fail "the program no longer prints: $message"
  grep -qF -- "$message" <<<"$rendered" || fail "trindle(1) does not explain: $message"
done <<'MESSAGES'
/DB=x - Database name to write to (no extension)
/DESC=x - Optional description to use for the file
/DIZ - Use the FILE_ID.DIZ of a ZIP file as the description
/ERRORLEVEL - Exit status: 0 done, 1 refused, 2 error, 3 some files failed
/FILE=x - The file you want to add
/FROM=x - The user number or handle for the file to be from
/LIST=x - Descriptions from a DESCRIPT.ION or FILES.BBS list
/MOVE or /M - Move the file
/NODUPES - Skip a file whose bytes are already in the database
/NOREPLACE - Skip a file whose name is already in the database
/STRICT - Refuse unknown options, values cut at " /" and names over 12 characters
/TEST - Check everything, say what would be stored, and write nothing
/VERSION or /VER - Version information
/? - Help
Cannot find SYSPATHS.CFG! Make sure Trindle is in your Zolt main directory.
 is an invalid directory! Check your path settings in ZoltSet.
\MAIN.CFG! Check your path settings in ZoltSet.
File was not found.
Wildcards are not permitted.
User was not found.
User number is not valid.
Database was not found.
Database filepath not found.
File successfully uploaded.
An error has occurred.
 uploaded, 
 failed.
MESSAGES
[ "$failures" -eq "$before" ] && pass "every message is in the program and in trindle(1)"

if [ "$failures" -ne 0 ]; then
  echo "40-packages: $failures failure(s)"
  exit 1
fi
echo "40-packages: all checks passed"
