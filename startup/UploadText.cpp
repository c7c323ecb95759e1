#include "startup/UploadText.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "common/Program.h"
#include "common/Text.h"

namespace UploadText {

std::string EntryText(const std::string& description) {
    const std::string text = description + "\r\n\r\nPosted by Trindle v" + ProgramVersion + "\r\n";
    return modCommonFunctions::CutToWidth(text, kMaxEntryText);
}

std::string UploadDateText(const plat::LocalTime& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char text[48];
    std::snprintf(text, sizeof text, "%s %s %02d, %04d %02d:%02d:%02d", kDays[(t.dayOfWeek % 7 + 7) % 7],
                  kMonths[((t.month - 1) % 12 + 12) % 12], t.day, t.year, t.hour, t.minute, t.second);
    return text;
}

std::int32_t OffsetNumber(const std::string& offsetText) {
    const char* first = offsetText.data();
    const char* last = first + offsetText.size();
    if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        throw std::invalid_argument("Type mismatch: UTC offset \"" + offsetText + "\"");
    return value;
}

}  // namespace UploadText
