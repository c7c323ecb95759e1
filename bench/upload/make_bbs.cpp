// Writes a small Zolt BBS for the upload benchmark with one database BIG of
// COUNT entries and one database SMALL of 10.
//
//   make_bbs ROOT COUNT
// ROOT is a POSIX directory such as /tmp/bbs1; the paths stored in the host
// files are the same directory written with "\" ("\tmp\bbs1\DATA").
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "BbsWriter.h"

namespace {

namespace fs = std::filesystem;
using bbs::Bytes;
using bbs::PutText;

void PutInt(Bytes& r, std::size_t offset, std::size_t width, std::int64_t value) {
    for (std::size_t i = 0; i < width; ++i) r[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

Bytes Entry(long long n, const std::string& name, const std::string& db) {
    Bytes e(582, 0);
    PutInt(e, 0, 4, 1);
    PutText(e, 8, 40, "Sysop");
    PutText(e, 48, 40, "");
    PutText(e, 88, 80, "1234");
    PutText(e, 168, 80, "");
    PutInt(e, 248, 2, 1);
    PutInt(e, 252, 4, 1300000000 + n);
    PutInt(e, 256, 4, n % 3999999 + 1);
    PutText(e, 268, 64, "Entry " + std::to_string(n));
    PutText(e, 334, 40, "Fri Jun 28, 2013 14:05:09 -0500");
    PutInt(e, 378, 4, 1000);
    PutText(e, 382, 12, name);
    PutText(e, 394, 64, "");
    PutText(e, 470, 8, db);
    PutInt(e, 478, 4, 1);
    PutInt(e, 482, 4, 0);
    PutText(e, 494, 24, "");
    PutText(e, 518, 64, "");
    return e;
}

// Every name has the uploaded name's length (12), so none is passed over for
// its length alone; every 100000th entry has the uploaded name itself, in
// either letter case, so the scan also writes a few marks.
std::string StoredName(long long n) {
    if (n % 100000 == 0) return n % 200000 == 0 ? "newfile1.zip" : "NEWFILE1.ZIP";
    char name[16];
    std::snprintf(name, sizeof name, "F%07lld.ZIP", n % 10000000);
    return name;
}

void WriteDatabase(const fs::path& file, const std::string& db, long long count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    Bytes block;
    for (long long n = 1; n <= count; ++n) {
        const Bytes e = Entry(n, StoredName(n), db);
        block.insert(block.end(), e.begin(), e.end());
        if (block.size() >= (1u << 22) || n == count) {
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT COUNT\n", argv[0]);
        return 2;
    }
    try {
        const fs::path root = argv[1];
        const long long count = std::atoll(argv[2]);
        const std::string host = bbs::HostPathOf(root);
        bbs::Contents c;
        c.patterned = false;
        c.users = {{"Sysop", "Sysop", "sysop"}};
        c.databases = {{"BIG", host + "\\BIG", 0, 0}, {"SMALL", host + "\\SMALL", 0, 0}};
        c.net1 = "systemid=1234\r\n";
        c.files = {{"IN\\NEWFILE1.ZIP", Bytes(100000, 0x5a)}};
        bbs::WriteBbs(root, c);

        WriteDatabase(root / "FDB" / "BIG.DAT", "BIG", count);
        WriteDatabase(root / "FDB" / "SMALL.DAT", "SMALL", 10);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
