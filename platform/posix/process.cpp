// The process on POSIX: its arguments, its number, its end, and errno's
// text for the last failure.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/calls.h"
#include "platform/seam/hooks.h"

namespace plat {

namespace {
int g_argc = 0;
char** g_argv = nullptr;
}  // namespace

std::string LastErrorText() { return std::strerror(errno); }

void RememberArguments(int argc, char** argv) {
    g_argc = argc;
    g_argv = argv;
    // A file-size limit (ulimit -f) then fails the write that crosses it with
    // EFBIG, which the run handles like a full disk, instead of killing the
    // run between two of its steps. Before the seam's faults are installed,
    // so that no fault counts this use.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    posix::sys::Sigaction(SIGXFSZ, &ignore, nullptr);
    hook::LoadFromEnvironment();
}

// The bytes pass as they are.
bool ArgumentCharactersLost() { return false; }

std::string RawArgumentText() {
    std::string text;
    for (int i = 1; i < g_argc; ++i) {
        if (i > 1) text += ' ';
        text += g_argv[i];
    }
    return text;
}

void ExitProcess(std::uint32_t code) { std::exit(static_cast<int>(code)); }

std::uint32_t ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace plat
