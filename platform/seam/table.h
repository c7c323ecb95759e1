// The seam's wrappers generated from a backend's call table, as SQLite's
// os_unix.c makes every system call through its aSyscall[] table: a plain
// row's wrapper asks the seam whether this use fails, returns the row's
// failure result with the fault's system error when it does, and makes the
// call when it does not. A backend's seam file expands its table with
// TRINDLE_SEAM_PLAIN_WRAPPER where its row indices (k<function>), KeyOf(handle)
// and the engine's Decide, DecideOnHandle and Failed are in scope; rows
// marked BY_HAND() are left to that file.
#pragma once

#include <cstddef>

#include "platform/seam/seam_engine.h"

namespace plat::seam::engine {

// Sets the system's error of the fault; gives what the call gives on failure.
template <class Result>
Result Failed(Fault fault, Result result) {
    SetSystemError(fault);
    return result;
}

}  // namespace plat::seam::engine

// What a use is judged by, per the table's "judged by" column.
#define TRINDLE_SEAM_DECIDE_ON_PATH(path) Decide(kRow, path)
#define TRINDLE_SEAM_DECIDE_ON_PATHS(path, otherPath) Decide(kRow, path, otherPath)
#define TRINDLE_SEAM_DECIDE_ON_HANDLE(handle) DecideOnHandle(kRow, KeyOf(handle))
#define TRINDLE_SEAM_DECIDE_ON_NOTHING() Decide(kRow)

// Whether the wrapper is generated: every row but those BY_HAND().
#define TRINDLE_SEAM_KEEP(...) __VA_ARGS__
#define TRINDLE_SEAM_DROP(...)
#define TRINDLE_SEAM_IF_PLAIN_ON_PATH(...) TRINDLE_SEAM_KEEP
#define TRINDLE_SEAM_IF_PLAIN_ON_PATHS(...) TRINDLE_SEAM_KEEP
#define TRINDLE_SEAM_IF_PLAIN_ON_HANDLE(...) TRINDLE_SEAM_KEEP
#define TRINDLE_SEAM_IF_PLAIN_ON_NOTHING(...) TRINDLE_SEAM_KEEP
#define TRINDLE_SEAM_IF_PLAIN_BY_HAND(...) TRINDLE_SEAM_DROP

#define TRINDLE_SEAM_PLAIN_WRAPPER(function, name, op, result, parameters, call, judged, failure)     \
    TRINDLE_SEAM_IF_PLAIN_##judged(result function parameters {                                        \
        constexpr std::size_t kRow = k##function;                                                      \
        if (const auto fault = TRINDLE_SEAM_DECIDE_##judged) return Failed<result>(*fault, failure);    \
        return call;                                                                                   \
    })
