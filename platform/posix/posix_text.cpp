// Names on POSIX: a name is its bytes. Every byte is a character of its
// own, nothing is a device by its name alone, and nothing is rewritten.
#include "platform/platform.h"
#include "platform/shared/names.h"

namespace plat {

const LeadBytes& AnsiLeadBytes() {
    static const LeadBytes none;
    return none;
}

LeadBytes LeadBytesOf(unsigned codePage) { return codePage == 932 ? names::Cp932LeadBytes() : LeadBytes{}; }

bool IsDeviceName(const std::string&) { return false; }

std::string ResolvedName(const std::string&, const std::string& name) { return name; }

}  // namespace plat
