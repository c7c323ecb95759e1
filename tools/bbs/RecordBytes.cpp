#include "RecordBytes.h"

#include <fstream>
#include <stdexcept>

namespace bbs {

namespace fs = std::filesystem;

void PutText(Bytes& record, std::size_t offset, std::size_t width, const std::string& text) {
    for (std::size_t i = 0; i < width; ++i)
        record.at(offset + i) = i < text.size() ? static_cast<std::uint8_t>(text[i]) : ' ';
}

void PutInt16(Bytes& record, std::size_t offset, std::int16_t value) {
    const auto v = static_cast<std::uint16_t>(value);
    record.at(offset) = v & 0xFF;
    record.at(offset + 1) = v >> 8;
}

void PutInt32(Bytes& record, std::size_t offset, std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i) record.at(offset + i) = (v >> (8 * i)) & 0xFF;
}

void WriteFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    WriteFile(file, Bytes(bytes.begin(), bytes.end()));
}

}  // namespace bbs
