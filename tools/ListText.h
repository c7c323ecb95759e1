// How trindle-list shows what it reads: field values made safe for a
// console, Unix times as UTC dates, and description texts as indented lines.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace TrindleList {

// Printable bytes as they are (ANSI characters included); every byte a
// terminal could take as a control as <XX>: C0, DEL and C1, both as single
// bytes and in UTF-8 (C2 80 to C2 9F), so that a stored escape sequence
// cannot drive the console.
std::string Shown(const std::string& bytes);

// "2013-06-28 19:05:09 UTC" for seconds since 1970-01-01 00:00:00 UTC.
std::string UtcDateTime(std::int64_t unixTime);

// Standard output, written in large pieces with CR LF line ends; memory
// stays bounded however much is listed.
class Output {
public:
    explicit Output(plat::Handle handle) : handle_(handle) {}
    ~Output() { Flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void Line(const std::string& text);
    void Flush();

private:
    plat::Handle handle_;
    std::string pending_;
};

// A description text fed in pieces as it is read: each of its lines is
// shown after a "    | " margin, which marks where the text begins and
// ends, blank lines included. CR LF ends a line; any other control is shown
// as Shown() shows it.
class TextLines {
public:
    explicit TextLines(Output& out) : out_(out) {}
    void Feed(const char* bytes, std::size_t size);
    // Shows a last line that has no CR LF of its own.
    void Finish();

private:
    void EndLine();
    Output& out_;
    std::string line_;
    bool pendingCr_ = false;
    bool pendingC2_ = false;
};

}  // namespace TrindleList
