// Process and console calls on Windows: kernel32 and user32, ANSI only but
// for the command line, which is read as Unicode and converted exactly.
#include "platform/platform.h"
#include "platform/win32/win32_calls.h"

namespace plat {

namespace sys = win32::sys;

namespace {
CtrlHandler g_ctrlHandler = nullptr;

BOOL WINAPI OnCtrlEvent(DWORD eventType) { return g_ctrlHandler && g_ctrlHandler(eventType) ? TRUE : FALSE; }

HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }

BOOL CALLBACK FindSysMenuWindow(HWND window, LPARAM found) {
    if (static_cast<DWORD>(sys::GetWindowLongA(window, GWL_STYLE)) & WS_SYSMENU) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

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

void RememberArguments(int, char**) { sys::LoadFaultsFromEnvironment(); }

std::string RawArgumentText() {
    // The program's own name is skipped the way Windows parses it: a quoted
    // name runs to the closing quote, an unquoted one to the first blank.
    // GetCommandLineA would hand over the text converted by "best fit", in
    // which a fullwidth solidus is an option's slash.
    const std::string line = win32::Narrowed(GetCommandLineW());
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

Handle GetStdHandle(StdStream which) {
    const DWORD id = which == StdStream::Input    ? STD_INPUT_HANDLE
                     : which == StdStream::Output ? STD_OUTPUT_HANDLE
                                                  : STD_ERROR_HANDLE;
    return reinterpret_cast<Handle>(sys::GetStdHandle(id));
}

bool GetConsoleMode(Handle h, std::uint32_t& mode) {
    DWORD m = 0;
    if (!sys::GetConsoleMode(AsHandle(h), &m)) return false;
    mode = m;
    return true;
}

bool SetConsoleMode(Handle h, std::uint32_t mode) { return sys::SetConsoleMode(AsHandle(h), mode) != 0; }

bool GetConsoleTextAttribute(Handle h, std::uint16_t& attribute) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!sys::GetConsoleScreenBufferInfo(AsHandle(h), &info)) return false;
    attribute = info.wAttributes;
    return true;
}

bool SetConsoleTextAttribute(Handle h, std::uint16_t attribute) {
    return sys::SetConsoleTextAttribute(AsHandle(h), attribute) != 0;
}

bool InstallCtrlHandler(CtrlHandler handler) {
    g_ctrlHandler = handler;
    return sys::SetConsoleCtrlHandler(OnCtrlEvent, TRUE) != 0;
}

bool FlushConsoleInput(Handle h) { return sys::FlushConsoleInputBuffer(AsHandle(h)) != 0; }

void HideOwnConsoleWindow() {
    HWND found = nullptr;
    sys::EnumThreadWindows(GetCurrentThreadId(), FindSysMenuWindow, reinterpret_cast<LPARAM>(&found));
    if (found) sys::ShowWindow(found, SW_HIDE);
}

std::uint32_t WriteHandle(Handle h, const std::string& bytes) {
    DWORD written = 0;
    if (!sys::WriteFileToConsole(AsHandle(h), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return 0;
    return written;
}

bool CloseHandle(Handle h) { return sys::CloseHandle(AsHandle(h)) != 0; }

}  // namespace plat
