#!/usr/bin/env bash
# Makes the ZIP archives the archive tests read, with two writers: Info-ZIP's
# `zip` (zip-*.zip) and Python's zipfile (py-*.zip). The archives are checked
# in; run this again only to change them, then check the tests still agree:
#   tests/data/zip/make-fixtures.sh
# Needs zip and python3. The texts here are the ones the tests expect.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
cd "$work"

# The DIZ most fixtures carry: CP437 box drawing, CR LF line ends, trailing
# spaces, an empty line inside and a DOS end-of-file byte at the end; long
# enough that both writers deflate it.
bar=$(printf '\xcd%.0s' {1..36})
printf '\xc9%s\xbb\r\n\xba  ACME WIDGETS v2.1 for Zolt BBS    \xba  \r\n' "$bar" >diz-main
printf '\xba  The finest widgets for sysops     \xba\r\n\xc8%s\xbc\r\n\r\n' "$bar" >>diz-main
printf '  Freeware \xa9 1996 ACME Widget Works   \r\n\x1a' >>diz-main
printf 'This archive holds widgets.\r\n' >readme
printf 'Not the root description.\r\n' >diz-other
# 64-byte lines: 1024 of them are exactly 64 KiB, one more is over.
python3 - <<'EOF'
line = lambda n: b"%04d The quick brown fox jumps over the lazy dog; widgets ahoy\r\n" % n
assert len(line(0)) == 64
open("diz-64k", "wb").write(b"".join(line(n) for n in range(1024)))
open("diz-over-64k", "wb").write(b"".join(line(n) for n in range(1025)))
EOF
# Random filler for the spanned archive: it must not compress.
head -c 100000 /dev/urandom >filler

stamp() { touch -d '1996-07-04 12:00:00' "$@"; }
# zip_with ARCHIVE [zip options...] -- NAME=SOURCE...: each source copied to
# its name (directories made), then zipped in the order given.
zip_with() {
  local archive=$1; shift
  local options=()
  while [ "$1" != "--" ]; do options+=("$1"); shift; done
  shift
  rm -rf tree && mkdir tree
  local names=()
  for pair in "$@"; do
    local name=${pair%%=*} source=${pair#*=}
    mkdir -p "tree/$(dirname "$name")"
    cp "$source" "tree/$name"
    names+=("$name")
  done
  find tree -exec touch -d '1996-07-04 12:00:00' {} +
  (cd tree && zip -q -X -D "${options[@]}" "$work/$archive" "${names[@]}")
}

zip_with zip-stored.zip -0 -- README.TXT=readme FILE_ID.DIZ=diz-main
zip_with zip-deflated.zip -9 -- README.TXT=readme FILE_ID.DIZ=diz-main
zip_with zip-lowercase.zip -- README.TXT=readme file_id.diz=diz-main
zip_with zip-subdir.zip -- README.TXT=readme DOCS/FILE_ID.DIZ=diz-main
zip_with zip-subdir-and-root.zip -- DOCS/FILE_ID.DIZ=diz-other FILE_ID.DIZ=diz-main
: >empty
zip_with zip-empty-diz.zip -- FILE_ID.DIZ=empty README.TXT=readme
zip_with zip-over-64k.zip -9 -- FILE_ID.DIZ=diz-over-64k
zip_with zip-encrypted.zip -P secret -- README.TXT=readme FILE_ID.DIZ=diz-main
zip_with zip-zip64.zip -fz -- README.TXT=readme FILE_ID.DIZ=diz-main
# Sizes in a data descriptor after the data, as when zip writes to a pipe.
(cd tree && zip -q -X -fz- - FILE_ID.DIZ README.TXT | cat >"$work/zip-streamed.zip")
printf 'Widgets, version 2.1' >comment
zip_with zip-comment.zip -- FILE_ID.DIZ=diz-main
zip -q -z "$work/zip-comment.zip" <comment
# Split into 64 KiB parts; only the last part, which holds the directory,
# is kept.
zip_with split.zip -0 -s 64k -- FILLER.BIN=filler FILE_ID.DIZ=diz-main
cp split.zip zip-split-last-part.zip
# Cut short in the middle of the member data.
head -c $(($(stat -c %s zip-deflated.zip) / 2)) zip-deflated.zip >zip-truncated.zip
# One byte of the stored DIZ changed, its CRC left as it was.
python3 - <<'EOF'
data = bytearray(open("zip-stored.zip", "rb").read())
at = data.index(b"ACME WIDGETS")
data[at] = ord("X")
open("zip-bad-crc.zip", "wb").write(data)
EOF

python3 - <<'EOF'
import io, zipfile, zlib

main = open("diz-main", "rb").read()
readme = open("readme", "rb").read()
stamp = (1996, 7, 4, 12, 0, 0)

def info(name, method):
    i = zipfile.ZipInfo(name, stamp)
    i.compress_type = method
    return i

def write(archive, members, method=zipfile.ZIP_DEFLATED, stream=None):
    with zipfile.ZipFile(stream or archive, "w") as z:
        for name, data in members:
            z.writestr(info(name, method), data)

D, S = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
write("py-stored.zip", [("README.TXT", readme), ("FILE_ID.DIZ", main)], S)
write("py-deflated.zip", [("README.TXT", readme), ("FILE_ID.DIZ", main)])
write("py-mixedcase.zip", [("File_Id.Diz", main)])
write("py-backslash.zip", [("DOCS\\FILE_ID.DIZ", main)])
write("py-two-diz.zip", [("FILE_ID.DIZ", b"The first one\r\n"), ("file_id.diz", b"The second one\r\n")])
write("py-line-ends-cr.zip", [("FILE_ID.DIZ", b"One\rTwo  \r\rThree\r")])
write("py-line-ends-lf.zip", [("FILE_ID.DIZ", b"One\nTwo  \n\nThree\n")])
write("py-line-ends-crlf.zip", [("FILE_ID.DIZ", b"One\r\nTwo  \r\n\r\nThree\r\n")])
write("py-line-ends-mixed.zip", [("FILE_ID.DIZ", b"\r\n\nOne\r\nTwo  \n\rThree")])
write("py-cp437.zip", [("FILE_ID.DIZ", bytes(range(0x80, 0x100)) + b"\r\n")])
write("py-controls.zip", [("FILE_ID.DIZ", b"\x1b[1;33mBright\x1b[0m\tTab\x00\x07\x7f\r\n\x0cNext\r\n")])
write("py-whitespace-only.zip", [("FILE_ID.DIZ", b"  \r\n\t\r\n \x1a")])
write("py-exactly-64k.zip", [("FILE_ID.DIZ", open("diz-64k", "rb").read())])
write("py-bzip2.zip", [("FILE_ID.DIZ", main)], zipfile.ZIP_BZIP2)
write("py-empty.zip", [])

# Sizes in a data descriptor: zipfile writes one when it cannot seek back.
class Unseekable(io.RawIOBase):
    def __init__(self, out): self.out = out
    def writable(self): return True
    def write(self, b): return self.out.write(b)
with open("py-streamed.zip", "wb") as out:
    write(None, [("README.TXT", readme), ("FILE_ID.DIZ", main)], stream=Unseekable(out))

# The member alone in ZIP64 form (its local header), and the whole archive.
with zipfile.ZipFile("py-zip64-member.zip", "w") as z:
    with z.open(info("FILE_ID.DIZ", D), "w", force_zip64=True) as f:
        f.write(main)
limit = zipfile.ZIP64_LIMIT
zipfile.ZIP64_LIMIT = 1
write("py-zip64.zip", [("README.TXT", readme), ("FILE_ID.DIZ", main)])
zipfile.ZIP64_LIMIT = limit

# Deflated exactly 100 to 1, and a byte more: the DIZ followed by spaces.
def ratio_fixture(archive, extra):
    for spaces in range(1000, 200000):
        data = main + b"\r\n" + b" " * spaces
        write(archive, [("FILE_ID.DIZ", data)])
        with zipfile.ZipFile(archive) as z:
            i = z.getinfo("FILE_ID.DIZ")
            if i.file_size == 100 * i.compress_size + extra:
                return
    raise SystemExit(archive + ": no size found")
ratio_fixture("py-ratio-100.zip", 0)
ratio_fixture("py-ratio-over-100.zip", 1)

# Files that only look like archives.
open("not-a-zip.zip", "wb").write(b"This is a text file that was given a .ZIP name.\r\n" * 3)
open("pk-header-only.zip", "wb").write(b"PK\x03\x04" + bytes(range(60)))
EOF

rm -f "$here"/*.zip
cp zip-*.zip py-*.zip not-a-zip.zip pk-header-only.zip "$here"/
ls -l "$here"
