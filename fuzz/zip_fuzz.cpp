// The archive reader on any file contents (an upload is a stranger's file,
// whatever its name says), then the text rules on what it found and on the
// raw input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "archive/Diz.h"

namespace {

std::string TempFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/trfuzzzipXXXXXX";
        if (!mkdtemp(dir)) std::abort();
        static const std::string made = dir;
        std::atexit([] { std::filesystem::remove_all(made); });
        return made + "/UPLOAD.ZIP";
    }();
    return path;
}

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What every description is: lines ending CR LF, no other control byte but
// TAB, no trailing space, no empty line at either end, and the same again
// when it is made a description once more.
void CheckDescription(const std::string& bytes) {
    const archive::DizText d = archive::DizDescription(bytes);
    const std::string& t = d.text;
    if (t.empty() != d.firstLine.empty()) std::abort();
    if (t.empty()) return;
    if (t.size() < 3 || t.compare(t.size() - 2, 2, "\r\n") != 0) std::abort();
    if (t.compare(0, d.firstLine.size() + 2, d.firstLine + "\r\n") != 0) std::abort();
    if (t.compare(0, 2, "\r\n") == 0 || (t.size() >= 4 && t.compare(t.size() - 4, 4, "\r\n\r\n") == 0)) std::abort();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\r' && (i + 1 >= t.size() || t[i + 1] != '\n')) std::abort();
        if (c == '\n' && (i == 0 || t[i - 1] != '\r')) std::abort();
        if (c == '\r' && i > 0 && t[i - 1] == ' ') std::abort();
        if (IsControl(c) && c != '\t' && c != '\r' && c != '\n') std::abort();
    }
    if (archive::DizDescription(t).text != t) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    const archive::DizResult r = archive::ReadDiz(TempFile());
    for (const char c : r.note)
        if (IsControl(static_cast<unsigned char>(c))) std::abort();
    switch (r.status) {
        case archive::DizStatus::Found:
            if (r.bytes.size() > archive::kMaxDizSize || !r.note.empty()) std::abort();
            CheckDescription(r.bytes);
            break;
        case archive::DizStatus::None:
            if (!r.bytes.empty()) std::abort();
            break;
        case archive::DizStatus::Damaged:
            if (!r.bytes.empty() || r.note.empty()) std::abort();
            break;
    }
    CheckDescription(bytes);
    return 0;
}
