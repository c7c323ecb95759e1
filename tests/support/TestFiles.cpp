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
