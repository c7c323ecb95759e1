// The two stretches of Main after the help and version requests. Each ends
// the run itself (through EndRun) or throws to Main's error path.
#pragma once

#include <string>

namespace RunSteps {

// The argument checks: configuration load, version stamp, the options and
// their checks in a fixed order; returns only when every check passed.
void CheckArguments(const std::string& arguments);

// The upload transaction; ends the run with its success line.
[[noreturn]] void Upload();

// Test builds force a failure at a named step (environment variable
// TRINDLE_FAIL_AT); the shipped program compiles this to nothing.
void ProbeFault(const char* step);

}  // namespace RunSteps
