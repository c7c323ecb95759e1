// The program's entry: the banner, help and version requests, the argument
// checks, the upload and the single error path.
#pragma once

namespace modStartup {

// One run from the first print to ExitProcess(0); never returns.
[[noreturn]] void Main();

}  // namespace modStartup
