#include "TestFiles.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace testfiles {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // Short names: several host path fields hold only 32 or 40 characters.
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const unsigned id = (rd() ^ (counter++ * 2654435761u)) % 0xFFFFFu;
        char name[16];
        std::snprintf(name, sizeof name, "tr%05x", id);
        fs::path candidate = base / name;
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string TempDir::text() const {
    std::string s = path_.string();
#ifdef _WIN32
    for (char& c : s)
        if (c == '/') c = '\\';
#endif
    return s;
}

std::string TempDir::operator/(const std::string& name) const { return text() + "\\" + name; }

void WriteFile(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + file.string());
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    WriteFile(file, Bytes(bytes.begin(), bytes.end()));
}

Bytes ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const fs::path& file) {
    Bytes b = ReadFile(file);
    return std::string(b.begin(), b.end());
}

bool Exists(const fs::path& file) {
    std::error_code ec;
    return fs::exists(file, ec);
}

Bytes Filled(std::size_t size, std::uint8_t fill) { return Bytes(size, fill); }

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

std::int16_t GetInt16(const Bytes& record, std::size_t offset) {
    return static_cast<std::int16_t>(record.at(offset) | (record.at(offset + 1) << 8));
}

std::int32_t GetInt32(const Bytes& record, std::size_t offset) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= std::uint32_t(record.at(offset + i)) << (8 * i);
    return static_cast<std::int32_t>(v);
}

std::string GetText(const Bytes& record, std::size_t offset, std::size_t width) {
    return std::string(record.begin() + offset, record.begin() + offset + width);
}

Bytes Slice(const Bytes& bytes, std::size_t offset, std::size_t size) {
    return Bytes(bytes.begin() + offset, bytes.begin() + offset + size);
}

}  // namespace testfiles
