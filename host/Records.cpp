#include "host/Records.h"

#include <stdexcept>

#include "common/Text.h"

namespace ZoltTypes {

namespace {

// Offsets are constants of the layouts, so a miss is a programming error;
// it must still never touch memory outside the record.
void CheckRange(std::size_t recordSize, std::size_t offset, std::size_t width) {
    if (offset > recordSize || width > recordSize - offset)
        throw std::out_of_range("field outside its record");
}

}  // namespace

std::string GetText(ConstByteSpan record, std::size_t offset, std::size_t width) {
    CheckRange(record.size(), offset, width);
    return std::string(reinterpret_cast<const char*>(record.data() + offset), width);
}

void PutText(ByteSpan record, std::size_t offset, std::size_t width, const std::string& text) {
    CheckRange(record.size(), offset, width);
    // Half a double-byte character at the end would join the padding into
    // a character of its own.
    const std::string fitted = modCommonFunctions::CutToWidth(text, width);
    for (std::size_t i = 0; i < width; ++i)
        record[offset + i] = i < fitted.size() ? static_cast<std::uint8_t>(fitted[i]) : std::uint8_t{' '};
}

std::int16_t GetInt16(ConstByteSpan record, std::size_t offset) {
    CheckRange(record.size(), offset, 2);
    const auto v = static_cast<std::uint16_t>(record[offset] | (record[offset + 1] << 8));
    return static_cast<std::int16_t>(v);
}

void PutInt16(ByteSpan record, std::size_t offset, std::int16_t value) {
    CheckRange(record.size(), offset, 2);
    const auto v = static_cast<std::uint16_t>(value);
    record[offset] = static_cast<std::uint8_t>(v & 0xFF);
    record[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}

std::int32_t GetInt32(ConstByteSpan record, std::size_t offset) {
    CheckRange(record.size(), offset, 4);
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= std::uint32_t{record[offset + i]} << (8 * i);
    return static_cast<std::int32_t>(v);
}

void PutInt32(ByteSpan record, std::size_t offset, std::int32_t value) {
    CheckRange(record.size(), offset, 4);
    const auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF);
}

FileEntry NewFileEntry() {
    namespace L = FileEntryLayout;
    FileEntry e;  // all zero
    for (TextField f : {L::UploadedBy, L::Unnamed48, L::SystemId, L::Unnamed168, L::ShortDescription,
                        L::UploadDate, L::FileName, L::Unnamed394, L::DbName, L::Unnamed494, L::Unnamed518})
        PutText(e.bytes, f, "");
    PutInt16(e.bytes, L::Unnamed248, 1);
    return e;
}

}  // namespace ZoltTypes
