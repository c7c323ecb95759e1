// The console on Windows: kernel32 and user32, ANSI only.
#include "platform/platform.h"
#include "platform/win32/calls.h"

namespace plat {

namespace sys = win32::sys;

namespace {
// The handler OnCtrlEvent forwards to; it stays null until InstallCtrlHandler stores one.
CtrlHandler g_ctrlHandler = nullptr;

// FALSE when no handler is stored or the stored one returns false, so the system passes the event
// on to the next handler.
BOOL WINAPI OnCtrlEvent(DWORD eventType) { return g_ctrlHandler && g_ctrlHandler(eventType) ? TRUE : FALSE; }

HANDLE AsHandle(Handle h) { return reinterpret_cast<HANDLE>(h); }

// Callback for EnumThreadWindows: returning FALSE at the first window with a system menu stops the
// enumeration with that window stored.
BOOL CALLBACK FindSysMenuWindow(HWND window, LPARAM found) {
    if (static_cast<DWORD>(sys::GetWindowLongA(window, GWL_STYLE)) & WS_SYSMENU) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}
}  // namespace

Handle GetStdHandle(StdStream which) {
    // Any value other than Input or Output selects the error stream.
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
    // Stored before registering, so an event that comes at once already finds it; a later call
    // replaces it.
    g_ctrlHandler = handler;
    return sys::SetConsoleCtrlHandler(OnCtrlEvent, TRUE) != 0;
}

bool FlushConsoleInput(Handle h) { return sys::FlushConsoleInputBuffer(AsHandle(h)) != 0; }

void HideOwnConsoleWindow() {
    HWND found = nullptr;
    // Only the calling thread's windows are searched; if none has a system menu, nothing is
    // hidden.
    sys::EnumThreadWindows(GetCurrentThreadId(), FindSysMenuWindow, reinterpret_cast<LPARAM>(&found));
    if (found) sys::ShowWindow(found, SW_HIDE);
}

std::uint32_t WriteHandle(Handle h, const std::string& bytes) {
    DWORD written = 0;
    // A failed write and an empty one both give 0.
    if (!sys::WriteFileToConsole(AsHandle(h), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr))
        return 0;
    return written;
}

}  // namespace plat
