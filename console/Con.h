// The console session: set up once at the start of a run, every printed line,
// the discarding of typed-ahead input, and the teardown that ends the process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace Con {

struct ConState {
    bool Initialised = false;
    plat::Handle StdErr = plat::kInvalidHandle;
    plat::Handle StdIn = plat::kInvalidHandle;
    plat::Handle StdOut = plat::kInvalidHandle;
    std::uint32_t SavedInputMode = 0;   // 0 when standard input is no console
    std::uint32_t SavedOutputMode = 0;  // 0 when standard output is no console
    std::int32_t SavedAttributes = 0;   // sign-extended 16-bit attribute
};

// The one session of this process.
extern ConState State;

void ConInit();
// Writes text and CR LF in one write; returns the bytes written.
std::uint32_t ConPrint(const std::string& text);
bool ConFlushInput();
// Puts the console back as ConInit found it and exits with `status`. Runs
// once: a second call only exits.
[[noreturn]] void ConTerminate(int status = 0);
// Every control event is handled, so Ctrl+C or Ctrl+Break never cut a run
// short; it only notes the request, since the system calls it on another
// thread (or in a signal handler).
bool ConCtrlHandler(std::uint32_t eventType);
// Whether Ctrl+C or Ctrl+Break was pressed: a batch stops after the file in
// hand.
bool ConStopRequested();

}  // namespace Con
