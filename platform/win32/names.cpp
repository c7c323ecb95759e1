// Names on Windows: the ANSI code page's lead bytes, device names, the
// name a file system gives back for one it was asked about, case in the
// code page, and texts between the Unicode calls and the ANSI code page.
#include "platform/win32/names.h"

#include <vector>

#include "platform/platform.h"
#include "platform/shared/names.h"
#include "platform/win32/calls.h"

namespace plat {

namespace win32 {

// The conversions only fail for a text that is no text at all; such a text
// converts to nothing, and a path of nothing names no file.
std::wstring Widened(const char* ansi) {
    const int n = MultiByteToWideChar(CP_ACP, 0, ansi, -1, nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, ansi, -1, wide.data(), n);
    wide.resize(static_cast<std::size_t>(n - 1));
    return wide;
}

std::string Narrowed(const wchar_t* wide, bool* lost) {
    // UTF-8 as the ANSI code page (a Windows option) holds every character,
    // and takes neither the flag nor a default character.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    const char* fallback = utf8 ? nullptr : "?";
    const int n = WideCharToMultiByte(CP_ACP, flags, wide, -1, nullptr, 0, fallback, nullptr);
    if (n <= 0) return std::string();
    std::string ansi(static_cast<std::size_t>(n), '\0');
    BOOL usedFallback = FALSE;
    WideCharToMultiByte(CP_ACP, flags, wide, -1, ansi.data(), n, fallback, utf8 ? nullptr : &usedFallback);
    if (lost) *lost = usedFallback != FALSE;
    ansi.resize(static_cast<std::size_t>(n - 1));
    return ansi;
}

}  // namespace win32

namespace sys = win32::sys;

const LeadBytes& AnsiLeadBytes() {
    static const LeadBytes ansi = [] {
        LeadBytes bytes;
        for (int b = 0x80; b < 0x100; ++b) bytes.lead[b] = IsDBCSLeadByte(static_cast<BYTE>(b)) != 0;
        return bytes;
    }();
    return ansi;
}

LeadBytes LeadBytesOf(unsigned codePage) {
    if (codePage == 932) return names::Cp932LeadBytes();
    LeadBytes bytes;
    for (int b = 0x80; b < 0x100; ++b) bytes.lead[b] = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(b)) != 0;
    return bytes;
}

bool IsDeviceName(const std::string& name) { return names::IsDosDeviceName(name, AnsiLeadBytes()); }

std::string ResolvedName(const std::string& directory, const std::string& name) {
    std::string resolved = names::WithoutTrailingDotsAndSpaces(name);
    if (resolved.empty() || resolved.find('\0') != std::string::npos) return resolved;
    const std::string path = directory + resolved;
    // An 8.3 short name of an existing file stands for its long name; any
    // other name, or one that names nothing, comes back as it is.
    std::vector<wchar_t> longPath(MAX_PATH);
    for (;;) {
        const DWORD n = sys::GetLongPathNameW(path.c_str(), longPath.data(), static_cast<DWORD>(longPath.size()));
        if (n == 0) return resolved;
        if (n < longPath.size()) break;
        longPath.resize(n + 1);
    }
    std::wstring wide(longPath.data());
    // A drive-relative path ("Z:ROOT.TXT") may come back as given.
    const std::size_t cut = wide.find_last_of(L"\\/:");
    if (cut != std::wstring::npos) wide.erase(0, cut + 1);
    const std::string longName = win32::Narrowed(wide.c_str());
    return longName.empty() ? resolved : longName;
}

std::string ToUpper(const std::string& text) {
    std::string out = text;
    if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

std::string ToLower(const std::string& text) {
    std::string out = text;
    if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

// Windows maps drives itself; there is no one place to name.
std::string DriveMapping(char) { return std::string(); }

}  // namespace plat
