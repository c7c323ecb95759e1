#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "startup/RunSteps.h"

namespace RunSteps {

void ProbeFault([[maybe_unused]] const char* step) {
#ifdef TRINDLE_TEST_SEAMS
    const char* at = std::getenv("TRINDLE_FAIL_AT");
    if (at && std::strcmp(at, step) == 0) throw std::runtime_error(std::string("Forced failure at ") + step);
#endif
}

}  // namespace RunSteps
