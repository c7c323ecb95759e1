// The archives in tests/data/zip/ (made by make-fixtures.sh there),
// compiled into the unit tests by tests/CMakeLists.txt: under Wine the
// source tree has no path a test could rely on.
#pragma once

#include <string>

namespace zipfixtures {

// The bytes of the fixture with that file name; throws when there is none.
std::string Bytes(const std::string& name);

}  // namespace zipfixtures
