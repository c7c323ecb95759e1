#include "tools/ListText.h"

#include <cstdio>

namespace TrindleList {

namespace {

constexpr std::size_t kFlushAt = 64 * 1024;
const std::string kMargin = "    | ";

// Everything a terminal may take as a control: C0, DEL and C1 as single
// bytes. C1 in its UTF-8 form (C2 80 to C2 9F) is caught by the callers,
// which see the byte after a C2.
bool IsC1(unsigned char c) { return c >= 0x80 && c <= 0x9F; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F || IsC1(c); }
bool IsUtf8C1Lead(unsigned char c) { return c == 0xC2; }

std::string Escaped(unsigned char c) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "<%02X>", c);
    return buffer;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian), after
// Howard Hinnant's days-to-civil algorithm: exact for any int64 day count
// that a 32-bit or 64-bit time can give.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string Shown(const std::string& bytes) {
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto u = static_cast<unsigned char>(bytes[i]);
        const bool c1Lead = IsUtf8C1Lead(u) && i + 1 < bytes.size() && IsC1(static_cast<unsigned char>(bytes[i + 1]));
        shown += IsControl(u) || c1Lead ? Escaped(u) : std::string(1, bytes[i]);
    }
    return shown;
}

std::string UtcDateTime(std::int64_t unixTime) {
    std::int64_t days = unixTime / 86400;
    std::int64_t seconds = unixTime % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    std::int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days, year, month, day);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02d-%02d %02d:%02d:%02d UTC", static_cast<long long>(year), month, day,
                  static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buffer;
}

void Output::Line(const std::string& text) {
    pending_ += text;
    pending_ += "\r\n";
    if (pending_.size() >= kFlushAt) Flush();
}

void Output::Flush() {
    // A console or pipe may take less than it is given: hand over the rest
    // until it takes nothing more.
    std::size_t done = 0;
    while (done < pending_.size()) {
        const std::uint32_t wrote = plat::WriteHandle(handle_, pending_.substr(done));
        if (wrote == 0) break;
        done += wrote;
    }
    pending_.clear();
}

void TextLines::Feed(const char* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (pendingC2_) {
            pendingC2_ = false;
            line_ += IsC1(c) ? Escaped(0xC2) : std::string(1, '\xC2');
        }
        if (pendingCr_) {
            pendingCr_ = false;
            if (c == '\n') {
                EndLine();
                continue;
            }
            line_ += Escaped('\r');
        }
        if (c == '\r') {
            pendingCr_ = true;
            continue;
        }
        if (IsUtf8C1Lead(c)) {  // judged by the byte after it
            pendingC2_ = true;
            continue;
        }
        line_ += IsControl(c) ? Escaped(c) : std::string(1, static_cast<char>(c));
        // A text without line ends is still shown in bounded pieces.
        if (line_.size() >= kFlushAt) {
            out_.Line(kMargin + line_);
            line_.clear();
        }
    }
}

void TextLines::Finish() {
    if (pendingC2_) line_ += '\xC2';
    if (pendingCr_) line_ += Escaped('\r');
    pendingC2_ = pendingCr_ = false;
    if (!line_.empty()) EndLine();
}

void TextLines::EndLine() {
    // A blank line is the margin alone, with no trailing space.
    out_.Line(line_.empty() ? kMargin.substr(0, kMargin.size() - 1) : kMargin + line_);
    line_.clear();
}

}  // namespace TrindleList
