// The process on Windows: its command line, read as Unicode and converted
// exactly, its number, its end, and the system's text for the last failure.
#include "platform/platform.h"
#include "platform/seam/hooks.h"
#include "platform/win32/calls.h"
#include "platform/win32/names.h"

namespace plat {

std::string LastErrorText() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "System error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n')) message.pop_back();
    SetLastError(code);  // asking for the text is no new failure
    return message;
}

void RememberArguments(int, char**) { hook::LoadFromEnvironment(); }

namespace {
bool g_argumentCharactersLost = false;
}  // namespace

bool ArgumentCharactersLost() { return g_argumentCharactersLost; }

std::string RawArgumentText() {
    // The program's own name is skipped the way Windows parses it: a quoted
    // name runs to the closing quote, an unquoted one to the first blank.
    // GetCommandLineA would hand over the text converted by "best fit", in
    // which a fullwidth solidus is an option's slash.
    bool lost = false;
    const std::string line = win32::Narrowed(GetCommandLineW(), &lost);
    g_argumentCharactersLost = lost;
    const char* p = line.c_str();
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && *p != ' ' && *p != '\t') ++p;
    }
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

void ExitProcess(std::uint32_t code) { ::ExitProcess(code); }

std::uint32_t ProcessId() { return GetCurrentProcessId(); }


}  // namespace plat
