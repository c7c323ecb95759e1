// Marks superseded entries in a large record file, to compare the scan with
// the speed of reading the file at all.
//
//   trindle_scan_bench generate FILE COUNT  writes COUNT entries, every
//                                           100000th named NEW.ZIP
//   trindle_scan_bench mark FILE NAME       marks entries named NAME, timed
//   trindle_scan_bench count FILE           entries whose Superseded is 1
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "host/FileDatabase.h"
#include "host/RecordFile.h"

namespace {

int Generate(const std::string& file, long long count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) return std::perror(file.c_str()), 1;
    std::vector<char> block;
    for (long long n = 1; n <= count; ++n) {
        ZoltTypes::FileEntry e = ZoltTypes::NewFileEntry();
        ZoltTypes::SetSeqNumber(e, static_cast<std::int32_t>(n));
        ZoltTypes::SetFileName(e, n % 100000 == 0 ? "NEW.ZIP" : "OLD" + std::to_string(n % 1000) + ".ZIP");
        block.insert(block.end(), e.bytes.begin(), e.bytes.end());
        if (block.size() >= (1u << 22) || n == count) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    return out ? 0 : 1;
}

int Mark(const std::string& file, const std::string& name) {
    const auto start = std::chrono::steady_clock::now();
    const modZolt::HostFile records = modZolt::OpenHostFile(file, plat::OpenMode::ReadWrite);
    modZolt::MarkSupersededEntries(records, name, modZolt::RecordCount(records, ZoltTypes::FileEntry::kLength));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("mark: %.3f s\n", took.count());
    return 0;
}

int Count(const std::string& file) {
    modZolt::HostFile f = modZolt::OpenHostFile(file, plat::OpenMode::Read);
    long long marked = 0;
    modZolt::ScanRecords(f, ZoltTypes::FileEntry::kLength, modZolt::RecordCount(f, ZoltTypes::FileEntry::kLength),
                         [&](std::uint64_t, ZoltTypes::ConstByteSpan e) {
                             marked += ZoltTypes::GetInt16(e, ZoltTypes::FileEntryLayout::Superseded) == 1;
                             return true;
                         });
    std::printf("marked entries: %lld\n", marked);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "generate" && argc == 4) return Generate(argv[2], std::atoll(argv[3]));
        if (mode == "mark" && argc == 4) return Mark(argv[2], argv[3]);
        if (mode == "count" && argc == 3) return Count(argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: %s generate FILE COUNT | mark FILE NAME | count FILE\n", argv[0]);
    return 2;
}
