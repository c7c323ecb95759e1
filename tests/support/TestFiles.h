// Small byte-exact fixtures for tests: a temporary directory that cleans up
// after itself, and whole-file reads and writes that bypass the program's
// own file layer, so that a test never checks the code with itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "RecordBytes.h"

namespace testfiles {

// The record images and file writes of the BBS writer, under the tests' name.
using bbs::Bytes;
using bbs::PutInt16;
using bbs::PutInt32;
using bbs::PutText;
using bbs::WriteFile;

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The directory as the program writes paths: native separators replaced
    // by "\" on Windows, and as is on POSIX, where "\" also separates.
    std::string text() const;
    // text() + "\" + name
    std::string operator/(const std::string& name) const;

private:
    std::filesystem::path path_;
};

Bytes ReadFile(const std::filesystem::path& file);
std::string ReadText(const std::filesystem::path& file);
bool Exists(const std::filesystem::path& file);

// A record image of `size` bytes, every byte `fill`.
Bytes Filled(std::size_t size, std::uint8_t fill = 0);
std::int16_t GetInt16(const Bytes& record, std::size_t offset);
std::int32_t GetInt32(const Bytes& record, std::size_t offset);
std::string GetText(const Bytes& record, std::size_t offset, std::size_t width);

// Bytes [offset, offset + size) of a larger image, e.g. record n of a file.
Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size);

}  // namespace testfiles
