// The Zolt host's fixed-length records, kept as the bytes of the file.
//
// A record is nothing but its bytes: a field is read and written through the
// small helpers below at its named offset, and every byte that Trindle does
// not interpret is left exactly as it came from the file. That way a record
// read, changed in one field and written back cannot disturb what other
// tools of the host keep in the fields we do not know.
//
// Text fields are single-byte ANSI text, left-justified and space-padded;
// getters return the raw field, padding and all, and callers trim spaces
// (only spaces) at the point of use. Integers are little-endian and may sit
// at odd offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ZoltTypes {

using ByteSpan = std::span<std::uint8_t>;
using ConstByteSpan = std::span<const std::uint8_t>;

// ---------------------------------------------------------------- field helpers

// The field's bytes as they stand: width characters, padding included.
std::string GetText(ConstByteSpan record, std::size_t offset, std::size_t width);
// Stores text left-justified: cut to width, the rest filled with spaces.
void PutText(ByteSpan record, std::size_t offset, std::size_t width, const std::string& text);
std::int16_t GetInt16(ConstByteSpan record, std::size_t offset);
void PutInt16(ByteSpan record, std::size_t offset, std::int16_t value);
std::int32_t GetInt32(ConstByteSpan record, std::size_t offset);
void PutInt32(ByteSpan record, std::size_t offset, std::int32_t value);

// A named field: where it lies and, for texts, how wide it is.
struct TextField {
    std::size_t offset;
    std::size_t width;
};
struct Int16Field {
    std::size_t offset;
};
struct Int32Field {
    std::size_t offset;
};

inline std::string GetText(ConstByteSpan r, TextField f) { return GetText(r, f.offset, f.width); }
inline void PutText(ByteSpan r, TextField f, const std::string& t) { PutText(r, f.offset, f.width, t); }
inline std::int16_t GetInt16(ConstByteSpan r, Int16Field f) { return GetInt16(r, f.offset); }
inline void PutInt16(ByteSpan r, Int16Field f, std::int16_t v) { PutInt16(r, f.offset, v); }
inline std::int32_t GetInt32(ConstByteSpan r, Int32Field f) { return GetInt32(r, f.offset); }
inline void PutInt32(ByteSpan r, Int32Field f, std::int32_t v) { PutInt32(r, f.offset, v); }

// ---------------------------------------------------------------- records

// SYSPATHS.CFG: the host's directories, ten text[40] fields.
struct SysPathsCfg {
    static constexpr std::size_t kLength = 400;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace SysPathsLayout {
inline constexpr TextField MainPath{0, 40};
inline constexpr TextField DataPath{80, 40};
inline constexpr TextField DatabasePath{280, 40};
}  // namespace SysPathsLayout

// USERFILE.DAT: one record per user; the user's number is the record number.
struct UserRec {
    static constexpr std::size_t kLength = 1048;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace UserLayout {
inline constexpr TextField Name1{0, 40};
inline constexpr TextField Name2{40, 40};
}  // namespace UserLayout

// USERFILE.IDX: handle to user number.
struct UserIdxRec {
    static constexpr std::size_t kLength = 82;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace UserIdxLayout {
inline constexpr TextField Handle{40, 40};
inline constexpr Int16Field UserNo{80};
}  // namespace UserIdxLayout

// DATABASE.CFG: one record per file database, numbered from 1.
struct DatabaseCfg {
    static constexpr std::size_t kLength = 131;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace DatabaseLayout {
inline constexpr TextField Name{0, 8};
inline constexpr TextField FilePath{8, 32};
inline constexpr Int16Field UploaderNameMode{89};
inline constexpr Int16Field QueueMode{97};
}  // namespace DatabaseLayout

// One entry of a file database's record file (NAME.DAT), and of a queue file.
struct FileEntry {
    static constexpr std::size_t kLength = 582;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace FileEntryLayout {
inline constexpr Int32Field UploaderNumber{0};
inline constexpr TextField UploadedBy{8, 40};
inline constexpr TextField SystemId{88, 80};
inline constexpr Int32Field UploadUnixTime{252};
inline constexpr Int32Field SeqNumber{256};
inline constexpr TextField ShortDescription{268, 64};
inline constexpr Int16Field Superseded{332};
inline constexpr TextField UploadDate{334, 40};
inline constexpr Int32Field FileSize{378};
inline constexpr TextField FileName{382, 12};
inline constexpr TextField DbName{470, 8};
inline constexpr Int32Field TextOffset{478};
inline constexpr Int32Field TextLength{482};
// Fields an upload fills with fixed values; their meaning is the host's.
inline constexpr TextField Unnamed48{48, 40};
inline constexpr TextField Unnamed168{168, 80};
inline constexpr Int16Field Unnamed248{248};
inline constexpr TextField Unnamed394{394, 64};
inline constexpr TextField Unnamed494{494, 24};
inline constexpr TextField Unnamed518{518, 64};
}  // namespace FileEntryLayout

// STATKOBB.DAT: the system's statistics; an upload advances two counters.
struct SystemStats {
    static constexpr std::size_t kLength = 88;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace SystemStatsLayout {
inline constexpr Int32Field UploadCount1{52};
inline constexpr Int32Field UploadCount2{56};
}  // namespace SystemStatsLayout

// Z32DATA.DAT: one version text per tool of the host.
struct ToolVersions {
    static constexpr std::size_t kLength = 261;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace ToolVersionsLayout {
inline constexpr std::size_t FirstSlot = 6;
inline constexpr std::size_t SlotWidth = 15;
inline constexpr int SlotCount = 17;
inline constexpr int TrindleSlot = 17;
// Slot k, counted from 1.
constexpr TextField VersionSlot(int k) { return {FirstSlot + SlotWidth * std::size_t(k - 1), SlotWidth}; }
}  // namespace ToolVersionsLayout

// DBSEQ.DAT: the sequence number handed out last.
struct SeqNumRec {
    static constexpr std::size_t kLength = 4;
    std::array<std::uint8_t, kLength> bytes{};
};
namespace SeqNumLayout {
inline constexpr Int32Field LastSeqNum{0};
}  // namespace SeqNumLayout

// The host's formats are fixed: a change here would corrupt its files.
static_assert(sizeof(SysPathsCfg) == 400);
static_assert(sizeof(UserRec) == 1048);
static_assert(sizeof(UserIdxRec) == 82);
static_assert(sizeof(DatabaseCfg) == 131);
static_assert(sizeof(FileEntry) == 582);
static_assert(sizeof(SystemStats) == 88);
static_assert(sizeof(ToolVersions) == 261);
static_assert(sizeof(SeqNumRec) == 4);
static_assert(FileEntryLayout::Unnamed518.offset + FileEntryLayout::Unnamed518.width == FileEntry::kLength);
static_assert(ToolVersionsLayout::VersionSlot(ToolVersionsLayout::TrindleSlot).offset == 246);
static_assert(ToolVersionsLayout::VersionSlot(ToolVersionsLayout::SlotCount).offset +
                  ToolVersionsLayout::SlotWidth == ToolVersions::kLength);

// ---------------------------------------------------------------- named fields

inline std::string MainPath(const SysPathsCfg& r) { return GetText(r.bytes, SysPathsLayout::MainPath); }
inline std::string DataPath(const SysPathsCfg& r) { return GetText(r.bytes, SysPathsLayout::DataPath); }
inline std::string DatabasePath(const SysPathsCfg& r) { return GetText(r.bytes, SysPathsLayout::DatabasePath); }
inline void SetMainPath(SysPathsCfg& r, const std::string& t) { PutText(r.bytes, SysPathsLayout::MainPath, t); }
inline void SetDataPath(SysPathsCfg& r, const std::string& t) { PutText(r.bytes, SysPathsLayout::DataPath, t); }
inline void SetDatabasePath(SysPathsCfg& r, const std::string& t) { PutText(r.bytes, SysPathsLayout::DatabasePath, t); }

inline std::string Name1(const UserRec& r) { return GetText(r.bytes, UserLayout::Name1); }
inline std::string Name2(const UserRec& r) { return GetText(r.bytes, UserLayout::Name2); }

inline std::string Handle(const UserIdxRec& r) { return GetText(r.bytes, UserIdxLayout::Handle); }
inline std::int16_t UserNo(const UserIdxRec& r) { return GetInt16(r.bytes, UserIdxLayout::UserNo); }

inline std::string Name(const DatabaseCfg& r) { return GetText(r.bytes, DatabaseLayout::Name); }
inline std::string FilePath(const DatabaseCfg& r) { return GetText(r.bytes, DatabaseLayout::FilePath); }
inline std::int16_t UploaderNameMode(const DatabaseCfg& r) { return GetInt16(r.bytes, DatabaseLayout::UploaderNameMode); }
inline std::int16_t QueueMode(const DatabaseCfg& r) { return GetInt16(r.bytes, DatabaseLayout::QueueMode); }

inline std::int32_t UploadCount1(const SystemStats& r) { return GetInt32(r.bytes, SystemStatsLayout::UploadCount1); }
inline std::int32_t UploadCount2(const SystemStats& r) { return GetInt32(r.bytes, SystemStatsLayout::UploadCount2); }
inline void SetUploadCount1(SystemStats& r, std::int32_t v) { PutInt32(r.bytes, SystemStatsLayout::UploadCount1, v); }
inline void SetUploadCount2(SystemStats& r, std::int32_t v) { PutInt32(r.bytes, SystemStatsLayout::UploadCount2, v); }

inline std::string VersionSlot(const ToolVersions& r, int k) { return GetText(r.bytes, ToolVersionsLayout::VersionSlot(k)); }
inline void SetVersionSlot(ToolVersions& r, int k, const std::string& t) { PutText(r.bytes, ToolVersionsLayout::VersionSlot(k), t); }

// FileEntry: getters for what the host and the tests read back, setters for
// what an upload fills in.
inline std::int32_t UploaderNumber(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::UploaderNumber); }
inline std::string UploadedBy(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::UploadedBy); }
inline std::string SystemId(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::SystemId); }
inline std::int32_t UploadUnixTime(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::UploadUnixTime); }
inline std::int32_t SeqNumber(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::SeqNumber); }
inline std::string ShortDescription(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::ShortDescription); }
inline std::int16_t Superseded(const FileEntry& r) { return GetInt16(r.bytes, FileEntryLayout::Superseded); }
inline std::string UploadDate(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::UploadDate); }
inline std::int32_t FileSize(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::FileSize); }
inline std::string FileName(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::FileName); }
inline std::string DbName(const FileEntry& r) { return GetText(r.bytes, FileEntryLayout::DbName); }
inline std::int32_t TextOffset(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::TextOffset); }
inline std::int32_t TextLength(const FileEntry& r) { return GetInt32(r.bytes, FileEntryLayout::TextLength); }

inline void SetUploaderNumber(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::UploaderNumber, v); }
inline void SetUploadedBy(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::UploadedBy, t); }
inline void SetSystemId(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::SystemId, t); }
inline void SetUploadUnixTime(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::UploadUnixTime, v); }
inline void SetSeqNumber(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::SeqNumber, v); }
inline void SetShortDescription(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::ShortDescription, t); }
inline void SetSuperseded(FileEntry& r, std::int16_t v) { PutInt16(r.bytes, FileEntryLayout::Superseded, v); }
inline void SetUploadDate(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::UploadDate, t); }
inline void SetFileSize(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::FileSize, v); }
inline void SetFileName(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::FileName, t); }
// Pass the database's Name exactly as read: all 8 characters, padding kept.
inline void SetDbName(FileEntry& r, const std::string& t) { PutText(r.bytes, FileEntryLayout::DbName, t); }
inline void SetTextOffset(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::TextOffset, v); }
inline void SetTextLength(FileEntry& r, std::int32_t v) { PutInt32(r.bytes, FileEntryLayout::TextLength, v); }

// A new entry before the upload fills it: every text field spaces, the
// int16 at 248 set to 1, every other byte zero. Nothing is carried over
// from an entry read earlier.
FileEntry NewFileEntry();

}  // namespace ZoltTypes
