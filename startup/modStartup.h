// The program's entry: the banner, help and version requests, the argument
// checks, the upload and the single error path.
#pragma once

#include <string>

namespace modStartup {

// One run from the first print to ExitProcess(0); never returns.
[[noreturn]] void Main();

void ShowHelp();

// Every ending of a run: its last line printed, typed-ahead input discarded,
// the console restored and the process ended with status 0.
[[noreturn]] void EndRun(const std::string& lastLine);
[[noreturn]] void EndRunAfterHelp();

}  // namespace modStartup
