// Reads FILE_ID.DIZ from a large archive, to show what it costs next to the
// size of the archive.
//
//   trindle_diz_bench make FILE MEGABYTES  writes an archive of a stored
//                                          member of MEGABYTES (a sparse
//                                          file: zeros cost no disk), then
//                                          FILE_ID.DIZ, the directory and
//                                          the end record
//   trindle_diz_bench read FILE ROUNDS     reads the DIZ: the first read,
//                                          then the mean of ROUNDS more, and
//                                          the bytes and read calls the
//                                          system counted for the first
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "ZipBytes.h"
#include "archive/Diz.h"
#include "platform/platform.h"

namespace {

using zipbytes::LocalHeader;
using zipbytes::Member;

std::uint32_t CrcOfZeros(std::uint64_t size) {
    const std::vector<unsigned char> zeros(1 << 20, 0);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (std::uint64_t left = size; left > 0;) {
        const uInt n = static_cast<uInt>(std::min<std::uint64_t>(left, zeros.size()));
        crc = crc32(crc, zeros.data(), n);
        left -= n;
    }
    return static_cast<std::uint32_t>(crc);
}

int Make(const std::string& file, long long megabytes) {
    if (megabytes <= 0 || megabytes >= 4095) return std::fprintf(stderr, "MEGABYTES: 1 to 4094\n"), 2;
    const std::string diz = "ACME WIDGETS v2.1\r\nThe finest widgets for sysops\r\n";
    Member large{"LARGE.BIN", static_cast<std::uint32_t>(megabytes << 20), 0, 0};
    large.crc = CrcOfZeros(large.size);
    Member small{"FILE_ID.DIZ", static_cast<std::uint32_t>(diz.size()), zipbytes::Crc(diz), 0};

    const plat::Handle h = plat::OpenFile(file, plat::OpenMode::Truncate);
    if (h == plat::kInvalidHandle) return std::fprintf(stderr, "%s\n", plat::LastErrorText().c_str()), 1;
    bool ok = true;
    std::uint64_t at = 0;
    const std::string largeHeader = LocalHeader(large);
    ok &= plat::WriteAt(h, at, largeHeader.data(), largeHeader.size());
    at += largeHeader.size() + large.size;  // the data is a hole
    small.offset = static_cast<std::uint32_t>(at);
    const std::string smallMember = LocalHeader(small) + diz;
    ok &= plat::WriteAt(h, at, smallMember.data(), smallMember.size());
    at += smallMember.size();
    const std::string directory = zipbytes::DirectoryEntry(large) + zipbytes::DirectoryEntry(small);
    const std::string end =
        zipbytes::EndRecord(2, static_cast<std::uint32_t>(directory.size()), static_cast<std::uint32_t>(at));
    ok &= plat::WriteAt(h, at, (directory + end).data(), directory.size() + end.size());
    plat::CloseHandle(h);
    return ok ? 0 : 1;
}

// This process's read counters, where the system keeps them (Linux; under
// Wine they would count Wine's own traffic too).
bool ReadCounters(long long& bytes, long long& calls) {
#ifdef _WIN32
    (void)bytes, (void)calls;
    return false;
#else
    std::ifstream in("/proc/self/io");
    std::string key;
    long long value = 0;
    int found = 0;
    while (in >> key >> value) {
        if (key == "rchar:") bytes = value, ++found;
        if (key == "syscr:") calls = value, ++found;
    }
    return found == 2;
#endif
}

int Read(const std::string& file, long long rounds) {
    std::uint64_t size = 0;
    plat::GetFileSize(file, size);
    long long bytesBefore = 0, callsBefore = 0, bytesAfter = 0, callsAfter = 0;
    const bool counted = ReadCounters(bytesBefore, callsBefore);
    // Reading the counters is itself one read with data and one at the end.
    const bool counted2 = counted && ReadCounters(bytesAfter, callsAfter);
    const long long counterBytes = bytesAfter - bytesBefore, counterCalls = callsAfter - callsBefore;
    ReadCounters(bytesBefore, callsBefore);
    auto start = std::chrono::steady_clock::now();
    archive::DizResult r = archive::ReadDiz(file);
    const std::chrono::duration<double, std::micro> first = std::chrono::steady_clock::now() - start;
    if (counted2) ReadCounters(bytesAfter, callsAfter);
    if (r.status != archive::DizStatus::Found) return std::fprintf(stderr, "no DIZ: %s\n", r.note.c_str()), 1;

    start = std::chrono::steady_clock::now();
    for (long long i = 0; i < rounds; ++i) r = archive::ReadDiz(file);
    const std::chrono::duration<double, std::micro> all = std::chrono::steady_clock::now() - start;

    std::printf("archive: %llu bytes; DIZ: %zu bytes\n", static_cast<unsigned long long>(size), r.bytes.size());
    if (counted2)
        std::printf("read: %lld bytes in %lld read calls\n", bytesAfter - bytesBefore - counterBytes,
                    callsAfter - callsBefore - counterCalls);
    std::printf("first: %.1f us; mean of %lld more: %.1f us\n", first.count(), rounds,
                rounds > 0 ? all.count() / static_cast<double>(rounds) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "make" && argc == 4) return Make(argv[2], std::atoll(argv[3]));
    if (mode == "read" && argc == 4) return Read(argv[2], std::atoll(argv[3]));
    std::fprintf(stderr, "usage: %s make FILE MEGABYTES | read FILE ROUNDS\n", argv[0]);
    return 2;
}
