#include "common/Text.h"

namespace modCommonFunctions {

std::string TrimSpaces(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

std::string RemoveSpaces(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string CutToWidth(const std::string& text, std::size_t width, const plat::LeadBytes& lead) {
    if (text.size() <= width) return text;
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t next = end + plat::CharLength(text, end, lead);
        if (next > width) break;
        end = next;
    }
    return text.substr(0, end);
}

std::string ReplaceText(const std::string& text, const std::string& find, const std::string& replacement) {
    if (find.empty() || text.find(find) == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(find); at != std::string::npos; at = text.find(find, from)) {
        out.append(text, from, at - from);
        out += replacement;
        from = at + find.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace modCommonFunctions
