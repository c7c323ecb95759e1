// The option getter on any argument text: the command line is the one input
// every caller of Trindle controls completely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/CmdArg.h"

namespace {
const char* const kNames[] = {"/FILE", "/DB", "/DESC", "/FROM", "/MOVE", "/M", "/VER", "/VERSION", "/?", "", "/", "=", " /X "};
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t choice = data[0];
    const std::string arguments(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string name = kNames[choice % (sizeof kNames / sizeof *kNames)];
    const bool noDefault = choice & 0x80;
    const std::string value = modCommonFunctions::GetCmdArg(arguments, name, noDefault);
    // What the callers rely on: without quotes, a value never carries outer
    // spaces; and a value is never longer than the text it came from.
    if (arguments.find('"') == std::string::npos && !value.empty() && (value.front() == ' ' || value.back() == ' '))
        std::abort();
    if (value.size() > arguments.size() + 1) std::abort();
    return 0;
}
