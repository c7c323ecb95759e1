// ASCII letter case, the one case rule that holds in every code page, for
// the name rules of both backends, the POSIX backend's case conversion and
// the fault seam's path filter: only the letters A-Z and a-z change.
#pragma once

#include <string>

namespace plat::ascii {

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
inline char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string Upper(std::string text) {
    for (char& c : text) c = Upper(c);
    return text;
}
inline std::string Lower(std::string text) {
    for (char& c : text) c = Lower(c);
    return text;
}

}  // namespace plat::ascii
