// key=value text files and the text lists they are read into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace modCommonFunctions {

// Text lists are numbered from 1; element 0 always exists and is empty.
using TextList = std::vector<std::string>;

// The value of `key` (case and surrounding spaces ignored) exactly as it
// stands after the first "="; empty when the file or the key is missing or
// the file cannot be read: a setting that cannot be read is not set.
std::string GetKeyValue(const std::string& key, const std::string& path);

// Hands each line of the file (the texts between CR LFs, the last one
// included even when empty) to `visit` until it returns false. The file is
// read in blocks and a line is kept to its first kMaxLineLength bytes, so
// memory stays bounded however large the file. Throws FileError when the
// file cannot be read.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;
void ForEachLine(const std::string& path, const std::function<bool(const std::string& line)>& visit);

// The pieces of text between delimiters, at most `limit` (the last takes
// the rest; 0 for no limit), padded with empty texts to `minimumCount`.
void SplitText(const std::string& delimiter, const std::string& text, TextList& parts, std::int32_t limit,
               std::int32_t minimumCount);

}  // namespace modCommonFunctions
