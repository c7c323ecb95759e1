// The key=value reader on any file contents (NET.n is written by other
// programs and by hand), and the text splitter on any text and delimiter.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "common/Failure.h"
#include "common/KeyValue.h"

namespace cf = modCommonFunctions;

namespace {

std::string TempFile() {
    static const std::string path = [] {
        char dir[] = "/tmp/trfuzzkvXXXXXX";
        if (!mkdtemp(dir)) std::abort();
        static const std::string made = dir;
        std::atexit([] { std::filesystem::remove_all(made); });
        return made + "/NET.1";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(TempFile(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    (void)cf::GetKeyValue("systemid", TempFile());
    // The file is there and readable: a failure here would be a fault.
    std::size_t lines = 0;
    try {
        cf::ForEachLine(TempFile(), [&](const std::string& line) {
            if (line.size() > cf::kMaxLineLength) std::abort();
            ++lines;
            return true;
        });
    } catch (const FileError&) {
        std::abort();
    }
    if (lines == 0) std::abort();

    // SplitText: the first bytes pick the delimiter, limit and minimum count.
    if (size >= 3) {
        const std::size_t delimiterLength = data[0] % 4;
        const std::int32_t limit = static_cast<std::int8_t>(data[1]);
        const std::int32_t minimumCount = static_cast<std::int8_t>(data[2]) % 8;
        if (size < 3 + delimiterLength) return 0;
        const std::string delimiter = bytes.substr(3, delimiterLength);
        const std::string text = bytes.substr(3 + delimiterLength);
        cf::TextList parts;
        cf::SplitText(delimiter, text, parts, limit, minimumCount);
        if (parts.empty() || !parts[0].empty()) std::abort();
        if (static_cast<std::int32_t>(parts.size()) - 1 < std::max<std::int32_t>(1, minimumCount)) std::abort();
    }
    return 0;
}
