#include "archive/Diz.h"

#include <vector>

namespace archive {

namespace {

// C0 controls and DEL; TAB is layout. Bytes from 0x80 up are the code
// page's characters and stay.
bool IsDroppedControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

// The DOS end-of-file mark: what follows it (a SAUCE record an ANSI editor
// appended, padding) is not the author's text.
constexpr char kEndOfFile = '\x1a';

// The lines of the bytes, split at CR LF, CR CR LF (a DIZ that went
// through a text-mode transfer), CR or LF; control bytes dropped and
// trailing spaces stripped.
std::vector<std::string> CleanLines(std::string_view bytes) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && bytes.substr(i + 1, 2) == "\r\n") ++i;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            lines.emplace_back();
        } else if (!IsDroppedControl(c)) {
            lines.back() += static_cast<char>(c);
        }
    }
    // Stripped only now: a dropped control byte may have stood between a
    // space and the line's end.
    for (std::string& line : lines) line.erase(line.find_last_not_of(' ') + 1);
    return lines;
}

}  // namespace

DizText DizDescription(std::string_view bytes) {
    const std::vector<std::string> lines = CleanLines(bytes.substr(0, bytes.find(kEndOfFile)));
    std::size_t first = 0, last = lines.size();
    while (first < last && lines[first].empty()) ++first;
    while (last > first && lines[last - 1].empty()) --last;

    DizText result;
    // Only blanks and TABs describe nothing.
    bool printable = false;
    for (std::size_t i = first; i < last && !printable; ++i)
        printable = lines[i].find_first_not_of(" \t") != std::string::npos;
    if (!printable) return result;
    result.firstLine = lines[first];
    for (std::size_t i = first; i < last; ++i) result.text += lines[i] + "\r\n";
    return result;
}

}  // namespace archive
