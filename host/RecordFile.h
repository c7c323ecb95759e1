// The record-file layer under every host-file accessor.
//
// Host files are plain runs of fixed-length records, numbered from 1, shared
// with the running BBS and its tools: every open lets others read and write,
// and nothing is ever locked. A read past the end is no failure: the bytes
// the file lacks read as zero. Writing record n extends a shorter file and
// never shortens one. A file that does not exist, opened for reading, reads
// as a file with no records.
//
// Every failure of the system is thrown as FileError carrying its own
// description (common/Failure.h); a record number below 1 or an unopened
// file to write is the caller's mistake (std::out_of_range, std::logic_error).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "common/Failure.h"
#include "host/Records.h"
#include "platform/platform.h"

namespace modZolt {

// An open host file that closes itself. An empty holder (no handle) stands
// for a missing file opened for reading: length 0, every read zeros.
class HostFile {
public:
    HostFile() = default;
    HostFile(plat::Handle handle, std::string path) : handle_(handle), path_(std::move(path)) {}
    ~HostFile() { Close(); }
    HostFile(HostFile&& other) noexcept : handle_(other.handle_), path_(std::move(other.path_)) {
        other.handle_ = plat::kInvalidHandle;
    }
    HostFile& operator=(HostFile&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            path_ = std::move(other.path_);
            other.handle_ = plat::kInvalidHandle;
        }
        return *this;
    }
    HostFile(const HostFile&) = delete;
    HostFile& operator=(const HostFile&) = delete;

    plat::Handle handle() const { return handle_; }
    const std::string& path() const { return path_; }
    bool isOpen() const { return handle_ != plat::kInvalidHandle; }
    void Close() {
        if (isOpen()) plat::CloseHandle(handle_);
        handle_ = plat::kInvalidHandle;
    }

private:
    plat::Handle handle_ = plat::kInvalidHandle;
    std::string path_;
};

// Opens shared and unlocked. Read: a missing file gives an empty holder.
// Write and ReadWrite: a missing file is created; nothing is truncated.
HostFile OpenHostFile(const std::string& path, plat::OpenMode mode);
// For reading a file the BBS cannot do without (its users, its database
// list): a missing one is a failure like any other, and its text tells the
// sysop where to look. A folder on the way that cannot be reached is named,
// with the system's reason; a drive letter that leads nowhere is named as
// such.
HostFile OpenRequiredHostFile(const std::string& path);

std::uint64_t FileLength(const HostFile& file);
// Complete records only: the bytes of a last, partial record do not count.
std::uint64_t RecordCount(const HostFile& file, std::size_t recordLength);

// Record n (from 1) into `record`, whose size is the record length; the
// bytes the file lacks are zero.
void ReadRecord(const HostFile& file, std::uint64_t n, ZoltTypes::ByteSpan record);
void WriteRecord(const HostFile& file, std::uint64_t n, ZoltTypes::ConstByteSpan record);

template <class Record>
void ReadRecord(const HostFile& file, std::uint64_t n, Record& record) {
    ReadRecord(file, n, ZoltTypes::ByteSpan(record.bytes));
}
template <class Record>
void WriteRecord(const HostFile& file, std::uint64_t n, const Record& record) {
    WriteRecord(file, n, ZoltTypes::ConstByteSpan(record.bytes));
}

// Byte mode: writes at a 1-based position.
void WriteBytesAt(const HostFile& file, std::uint64_t position, ZoltTypes::ConstByteSpan bytes);

// Visits records 1 to count in order, reading large blocks, so a scan costs
// a few system calls per megabyte and a fixed amount of memory however long
// the file. The visitor returns false to stop. Records the file no longer
// has (it shrank meanwhile) read as zeros.
using RecordVisitor = std::function<bool(std::uint64_t n, ZoltTypes::ConstByteSpan record)>;
void ScanRecords(const HostFile& file, std::size_t recordLength, std::uint64_t count,
                 const RecordVisitor& visit);

// The same scan a block at a time, for a scan so long that a call per record
// would weigh: `records` holds whole records, the first of them number
// `first`.
using BlockVisitor = std::function<bool(std::uint64_t first, ZoltTypes::ConstByteSpan records)>;
void ScanBlocks(const HostFile& file, std::size_t recordLength, std::uint64_t count, const BlockVisitor& visit);
// The same over records first to last only: what was appended since an
// earlier scan.
void ScanBlocksFrom(const HostFile& file, std::size_t recordLength, std::uint64_t first, std::uint64_t last,
                    const BlockVisitor& visit);

// The same scan in two halves side by side, the second on a helper thread
// through a second handle of the file (opened in `mode`, as `file` was):
// copying a large file in is a scan's whole cost, and one core copies only
// so fast. Each half is visited in order, the halves in no order between
// them, so the visitor must not care which record it meets first, never
// stops the scan, and writes only through the file it is handed. A file
// shorter than `splitFromBytes`, or a second handle or thread the system
// refuses, takes one part. The first failure of either half is thrown once
// both have stopped.
using PartVisitor =
    std::function<void(const HostFile& file, std::uint64_t first, ZoltTypes::ConstByteSpan records)>;
inline constexpr std::uint64_t kSplitScanFromBytes = 16u << 20;
void ScanBlocksInTwo(const HostFile& file, plat::OpenMode mode, std::size_t recordLength, std::uint64_t count,
                     const PartVisitor& visit, std::uint64_t splitFromBytes = kSplitScanFromBytes);

// The size of one scan block: a whole number of records, about 512 KiB (one
// record when a record is larger).
std::size_t ScanBlockSize(std::size_t recordLength);

}  // namespace modZolt
