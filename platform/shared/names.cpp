#include "platform/shared/names.h"

#include "platform/shared/ascii.h"

namespace plat::names {

LeadBytes Cp932LeadBytes() {
    LeadBytes bytes;
    for (int b = 0x81; b <= 0x9F; ++b) bytes.lead[b] = true;
    for (int b = 0xE0; b <= 0xFC; ++b) bytes.lead[b] = true;
    return bytes;
}

std::string WithoutTrailingDotsAndSpaces(const std::string& name) {
    // Neither byte is ever the second byte of a double-byte character.
    const std::size_t last = name.find_last_not_of(". ");
    return last == std::string::npos ? std::string() : name.substr(0, last + 1);
}

bool IsDosDeviceName(const std::string& name, const LeadBytes& lead) {
    // The device's part ends at the first dot (any extension) or colon
    // ("NUL:"), found character by character: the second byte of a
    // double-byte character is never one of them, but it could be a letter.
    std::string base;
    for (std::size_t at = 0; at < name.size();) {
        const std::size_t length = CharLength(name, at, lead);
        if (length == 1 && (name[at] == '.' || name[at] == ':')) break;
        if (length == 2) return false;  // no device name holds one
        base += ascii::Upper(name[at]);
        at += length;
    }
    base = WithoutTrailingDotsAndSpaces(base);
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           base[3] >= '1' && base[3] <= '9';
}

}  // namespace plat::names

namespace plat {

std::string RemovalAsideName(const std::string& path) {
    // Fixed and short, so that it fits wherever the name it stands for fits.
    const std::size_t cut = path.find_last_of("\\/");
    std::string directory = cut != std::string::npos                 ? path.substr(0, cut + 1)
                            : path.size() >= 2 && path[1] == ':'     ? path.substr(0, 2)
                                                                     : std::string();
    return directory + "~trindle-rm-" + std::to_string(ProcessId());
}

}  // namespace plat
