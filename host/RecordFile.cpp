#include "host/RecordFile.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace modZolt {

namespace {

// The system's no to a read or a write. Only opens, renames and deletes
// wait for a file another program holds, so these are never marked busy.
[[noreturn]] void FailWithSystemText(const std::string& path) {
    throw FileError(plat::LastErrorText() + " (" + path + ")");
}

// A record number no file has: the caller's mistake, not the file's.
std::uint64_t RecordOffset(std::uint64_t n, std::size_t recordLength, const std::string& path) {
    if (n < 1 || n > UINT64_MAX / recordLength)
        throw std::out_of_range("Bad record number " + std::to_string(n) + " (" + path + ")");
    return (n - 1) * recordLength;
}

// Reads until `size` bytes are in or the file ends; the rest of the buffer
// is zeroed. The system may hand out less than asked before the end.
void ReadZeroFilled(const HostFile& file, std::uint64_t offset, std::uint8_t* buffer, std::size_t size) {
    std::size_t filled = 0;
    if (file.isOpen()) {
        while (filled < size) {
            std::size_t got = 0;
            if (!plat::ReadAt(file.handle(), offset + filled, buffer + filled, size - filled, got))
                FailWithSystemText(file.path());
            if (got == 0) break;
            filled += got;
        }
    }
    std::fill(buffer + filled, buffer + size, std::uint8_t{0});
}

void RequireOpen(const HostFile& file) {
    if (!file.isOpen()) throw std::logic_error("File is not open for writing (" + file.path() + ")");
}

}  // namespace

HostFile OpenHostFile(const std::string& path, plat::OpenMode mode) {
    const plat::Handle h = plat::OpenFile(path, mode);
    if (h != plat::kInvalidHandle) return HostFile(h, path);
    const FileError failure = SystemFileError(path);
    // A missing file reads as one without records. Anything that is there
    // but cannot be opened (a directory, no access) is a failure.
    std::uint32_t attributes = 0;
    const bool reading = mode == plat::OpenMode::Read || mode == plat::OpenMode::ReadAllowingRename;
    if (reading && !plat::PathAttributes(path, attributes))
        return HostFile(plat::kInvalidHandle, path);
    throw failure;
}

namespace {

// The folder part of a host path (\BBS\DATA of \BBS\DATA\USERFILE.DAT),
// empty when the path has none.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return {};
    // C:\USERFILE.DAT: the folder is the drive's root.
    if (slash == 2 && plat::DriveLetterOf(path)) return path.substr(0, 3);
    return path.substr(0, slash);
}

// Why a file that should be there could not be opened, in the words that
// send the sysop to the right place: the drive, the folder, or the file.
FileError MissingFileError(const std::string& path, const FileError& openFailure) {
    std::uint32_t attributes = 0;
    const std::string folder = FolderOf(path);
    if (folder.empty() || plat::PathAttributes(folder, attributes)) {
        if (!folder.empty() && (attributes & plat::kAttrDirectory) == 0)
            return FileError(folder + " is not a folder (" + path + ")");
        return openFailure;
    }
    const std::string folderFailure = plat::LastErrorText();
    if (const char drive = plat::DriveLetterOf(folder)) {
        const std::string name = {drive, ':'};
        if (!plat::PathAttributes(name + "\\", attributes)) {
            const std::string mapping = plat::DriveMapping(drive);
            return FileError("The drive " + name + " is not mapped: " + plat::LastErrorText() +
                             (mapping.empty() ? "" : " (" + mapping + ")") + ", so the folder " + folder +
                             " cannot be reached (" + path + ")");
        }
    }
    return FileError("The folder " + folder + " cannot be reached: " + folderFailure + " (" + path + ")");
}

}  // namespace

HostFile OpenRequiredHostFile(const std::string& path) {
    const plat::Handle h = plat::OpenFile(path, plat::OpenMode::Read);
    if (h != plat::kInvalidHandle) return HostFile(h, path);
    const FileError failure = SystemFileError(path);
    // A file another program holds is there: the wait's failure stands.
    if (failure.busy) throw failure;
    throw MissingFileError(path, failure);
}

std::uint64_t FileLength(const HostFile& file) {
    if (!file.isOpen()) return 0;
    std::uint64_t length = 0;
    if (!plat::FileLength(file.handle(), length)) FailWithSystemText(file.path());
    return length;
}

std::uint64_t RecordCount(const HostFile& file, std::size_t recordLength) {
    return FileLength(file) / recordLength;
}

void ReadRecord(const HostFile& file, std::uint64_t n, ZoltTypes::ByteSpan record) {
    const std::uint64_t offset = RecordOffset(n, record.size(), file.path());
    ReadZeroFilled(file, offset, record.data(), record.size());
}

void WriteRecord(const HostFile& file, std::uint64_t n, ZoltTypes::ConstByteSpan record) {
    RequireOpen(file);
    const std::uint64_t offset = RecordOffset(n, record.size(), file.path());
    if (!plat::WriteAt(file.handle(), offset, record.data(), record.size())) FailWithSystemText(file.path());
}

void WriteBytesAt(const HostFile& file, std::uint64_t position, ZoltTypes::ConstByteSpan bytes) {
    RequireOpen(file);
    if (position < 1) throw std::out_of_range("Bad byte position 0 (" + file.path() + ")");
    if (bytes.empty()) return;
    if (!plat::WriteAt(file.handle(), position - 1, bytes.data(), bytes.size())) FailWithSystemText(file.path());
}

std::size_t ScanBlockSize(std::size_t recordLength) {
    // Few enough calls that they weigh little even under Wine, where each
    // costs tens of microseconds; small enough that a block is still in the
    // processor's cache when it is visited, right after the read.
    constexpr std::size_t kTarget = 1 << 19;
    return std::max<std::size_t>(1, kTarget / recordLength) * recordLength;
}

namespace {

// Records first to last (from 1) a block at a time.
void ScanRange(const HostFile& file, std::size_t recordLength, std::uint64_t first, std::uint64_t last,
               const BlockVisitor& visit) {
    if (first > last) return;
    // A small file needs no full block, and none needs clearing: each byte
    // visited is read in, or zeroed past the end, first.
    const std::uint64_t wholeRange = (last - first + 1) * recordLength;
    const std::size_t blockBytes = static_cast<std::size_t>(std::min<std::uint64_t>(ScanBlockSize(recordLength), wholeRange));
    const std::size_t perBlock = blockBytes / recordLength;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(blockBytes);
    for (std::uint64_t at = first; at <= last; at += perBlock) {
        const std::uint64_t inBlock = std::min<std::uint64_t>(perBlock, last - at + 1);
        const std::size_t bytes = static_cast<std::size_t>(inBlock) * recordLength;
        ReadZeroFilled(file, RecordOffset(at, recordLength, file.path()), block.get(), bytes);
        if (!visit(at, ZoltTypes::ConstByteSpan(block.get(), bytes))) return;
    }
}

}  // namespace

void ScanBlocks(const HostFile& file, std::size_t recordLength, std::uint64_t count, const BlockVisitor& visit) {
    ScanRange(file, recordLength, 1, count, visit);
}

void ScanBlocksFrom(const HostFile& file, std::size_t recordLength, std::uint64_t first, std::uint64_t last,
                    const BlockVisitor& visit) {
    ScanRange(file, recordLength, first, last, visit);
}

void ScanBlocksInTwo(const HostFile& file, plat::OpenMode mode, std::size_t recordLength, std::uint64_t count,
                     const PartVisitor& visit, std::uint64_t splitFromBytes) {
    std::atomic<bool> failed{false};
    const auto part = [&](const HostFile& through, std::uint64_t first, std::uint64_t last) {
        ScanRange(through, recordLength, first, last, [&](std::uint64_t at, ZoltTypes::ConstByteSpan records) {
            visit(through, at, records);
            return !failed.load();
        });
    };
    if (!file.isOpen() || count < 2 || count * recordLength < splitFromBytes) return part(file, 1, count);
    // Without a handle of its own for the helper, the scan is only slower.
    HostFile second(plat::SecondHandle(file.handle(), mode), file.path());
    if (!second.isOpen()) return part(file, 1, count);

    const std::uint64_t half = count / 2;
    std::exception_ptr helperFailure;
    {
        std::jthread helper;
        try {
            helper = std::jthread([&] {
                try {
                    part(second, half + 1, count);
                } catch (...) {
                    helperFailure = std::current_exception();
                    failed = true;
                }
            });
        } catch (const std::system_error&) {
            return part(file, 1, count);  // no thread to be had: one part after all
        }
        try {
            part(file, 1, half);
        } catch (...) {
            failed = true;
            throw;  // the helper stops at its next block and is joined on the way out
        }
    }
    if (helperFailure) std::rethrow_exception(helperFailure);
}

void ScanRecords(const HostFile& file, std::size_t recordLength, std::uint64_t count,
                 const RecordVisitor& visit) {
    ScanBlocks(file, recordLength, count, [&](std::uint64_t first, ZoltTypes::ConstByteSpan records) {
        for (std::size_t at = 0; at < records.size(); at += recordLength)
            if (!visit(first + at / recordLength, records.subspan(at, recordLength))) return false;
        return true;
    });
}

}  // namespace modZolt
