// Host record images built byte by byte: text and little-endian numbers at
// their offsets, and whole-file writes that bypass the program's own file
// layer, so that what a writer of BBS trees puts down never depends on the
// code it is meant to check.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bbs {

using Bytes = std::vector<std::uint8_t>;

// Writes text at offset, space-padded or cut to width.
void PutText(Bytes& record, std::size_t offset, std::size_t width, const std::string& text);
void PutInt16(Bytes& record, std::size_t offset, std::int16_t value);
void PutInt32(Bytes& record, std::size_t offset, std::int32_t value);

void WriteFile(const std::filesystem::path& file, const Bytes& bytes);
void WriteFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace bbs
