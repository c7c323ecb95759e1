#include "console/Con.h"

#include <atomic>

namespace Con {

ConState State;

namespace {
// The console is made to echo and edit lines, and to turn Ctrl+C into a
// control event, however the caller left it.
constexpr std::uint32_t kRunInputMode = 7;   // processed, line, echo
constexpr std::uint32_t kRunOutputMode = 3;  // processed, wrap at end of line
bool g_terminated = false;
// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
}  // namespace

void ConInit() {
    if (State.Initialised) return;
    State.Initialised = true;
    plat::InstallCtrlHandler(ConCtrlHandler);

    State.StdErr = plat::GetStdHandle(plat::StdStream::Error);
    State.StdIn = plat::GetStdHandle(plat::StdStream::Input);
    State.StdOut = plat::GetStdHandle(plat::StdStream::Output);

    std::uint32_t mode = 0;
    State.SavedInputMode = plat::GetConsoleMode(State.StdIn, mode) ? mode : 0;
    mode = 0;
    State.SavedOutputMode = plat::GetConsoleMode(State.StdOut, mode) ? mode : 0;
    plat::SetConsoleMode(State.StdIn, kRunInputMode);
    plat::SetConsoleMode(State.StdOut, kRunOutputMode);

    std::uint16_t attribute = 0;
    plat::GetConsoleTextAttribute(State.StdOut, attribute);
    State.SavedAttributes = static_cast<std::int16_t>(attribute);

    plat::HideOwnConsoleWindow();
}

std::uint32_t ConPrint(const std::string& text) { return plat::WriteHandle(State.StdOut, text + "\r\n"); }

bool ConFlushInput() { return plat::FlushConsoleInput(State.StdIn); }

void ConTerminate(int status) {
    if (!g_terminated) {
        g_terminated = true;
        plat::SetConsoleTextAttribute(State.StdOut, static_cast<std::uint16_t>(State.SavedAttributes));
        plat::SetConsoleMode(State.StdIn, State.SavedInputMode);
        plat::SetConsoleMode(State.StdOut, State.SavedOutputMode);
        plat::CloseHandle(State.StdErr);
        plat::CloseHandle(State.StdIn);
        plat::CloseHandle(State.StdOut);
    }
    plat::ExitProcess(static_cast<std::uint32_t>(status));
}

bool ConCtrlHandler(std::uint32_t) {
    g_stopRequested.store(true);
    return true;
}

bool ConStopRequested() { return g_stopRequested.load(); }

}  // namespace Con
