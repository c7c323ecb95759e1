// The console on POSIX: a terminal stands in for the Windows console,
// termios flags for the console modes, signals for control events.
#include <cerrno>

#include "platform/platform.h"
#include "platform/posix/calls.h"

namespace plat {

namespace sys = posix::sys;

namespace {
CtrlHandler g_ctrlHandler = nullptr;

// Console input mode bits and the termios local flags that play their part.
constexpr std::uint32_t kProcessedInput = 1, kLineInput = 2, kEchoInput = 4;
constexpr std::uint32_t kProcessedOutput = 1, kWrapAtEol = 2;

// Standard input carries the input modes; every other terminal handle the
// output modes, as with a console's input buffer and screen buffer.
bool IsInputHandle(Handle h) { return h == STDIN_FILENO; }

void OnSignal(int signal) {
    // The handler decides; a handled event leaves the run alone.
    if (g_ctrlHandler) g_ctrlHandler(static_cast<std::uint32_t>(signal));
}
}  // namespace

Handle GetStdHandle(StdStream which) {
    switch (which) {
        case StdStream::Input: return STDIN_FILENO;
        case StdStream::Output: return STDOUT_FILENO;
        case StdStream::Error: return STDERR_FILENO;
    }
    return kInvalidHandle;
}

bool GetConsoleMode(Handle h, std::uint32_t& mode) {
    termios t{};
    if (sys::Tcgetattr(static_cast<int>(h), &t) != 0) return false;
    if (IsInputHandle(h)) {
        mode = ((t.c_lflag & ISIG) ? kProcessedInput : 0) | ((t.c_lflag & ICANON) ? kLineInput : 0) |
               ((t.c_lflag & ECHO) ? kEchoInput : 0);
    } else {
        mode = ((t.c_oflag & OPOST) ? kProcessedOutput : 0) | kWrapAtEol;
    }
    return true;
}

bool SetConsoleMode(Handle h, std::uint32_t mode) {
    termios t{};
    if (sys::Tcgetattr(static_cast<int>(h), &t) != 0) return false;
    auto setFlag = [](tcflag_t& flags, tcflag_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); };
    if (IsInputHandle(h)) {
        setFlag(t.c_lflag, ISIG, mode & kProcessedInput);
        setFlag(t.c_lflag, ICANON, mode & kLineInput);
        setFlag(t.c_lflag, ECHO, mode & kEchoInput);
    } else {
        setFlag(t.c_oflag, OPOST, mode & kProcessedOutput);
    }
    return sys::Tcsetattr(static_cast<int>(h), TCSANOW, &t) == 0;
}

// A terminal has no screen-buffer attribute to read or restore.
bool GetConsoleTextAttribute(Handle, std::uint16_t&) {
    errno = ENOTSUP;
    return false;
}
bool SetConsoleTextAttribute(Handle, std::uint16_t) {
    errno = ENOTSUP;
    return false;
}

bool InstallCtrlHandler(CtrlHandler handler) {
    g_ctrlHandler = handler;
    struct sigaction action{};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Ctrl+C and Ctrl+\ (a terminal's Ctrl+Break) must not cut a run short.
    return sys::Sigaction(SIGINT, &action, nullptr) == 0 && sys::Sigaction(SIGQUIT, &action, nullptr) == 0;
}

bool FlushConsoleInput(Handle h) {
    if (!sys::Isatty(static_cast<int>(h))) return false;
    return sys::Tcflush(static_cast<int>(h), TCIFLUSH) == 0;
}

// A terminal program owns no window.
void HideOwnConsoleWindow() {}

std::uint32_t WriteHandle(Handle h, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = sys::WriteConsole(static_cast<int>(h), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return static_cast<std::uint32_t>(done);
}

}  // namespace plat
