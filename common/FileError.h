// The one failure that the common helpers and the host-file layer throw: an
// operation on a file that did not happen, with the system's own words.
#pragma once

#include <stdexcept>
#include <string>

#include "platform/platform.h"

struct FileError : std::runtime_error {
    using std::runtime_error::runtime_error;
    // Another program held the file past the wait.
    bool busy = false;
};

// The system's text of the last failed plat:: call, and the file it was on.
inline FileError SystemFileError(const std::string& path) {
    FileError failure(plat::LastErrorText() + " (" + path + ")");
    failure.busy = plat::LastFailureWasBusy();
    return failure;
}
