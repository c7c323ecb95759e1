// How the argument checks read "/FROM" and fill "$date" and "$time".
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace ArgumentText {

// An optional sign, decimal digits with an optional decimal point, and an
// optional exponent: "12", "-3", "2.5", ".5", "1e3".
bool IsNumeric(const std::string& text);
// The value rounded half to even; throws when it leaves the int32 range.
std::int32_t ToUserNumber(const std::string& numericText);

std::string DateText(const plat::LocalTime& t);  // mm/dd/yyyy
std::string TimeText(const plat::LocalTime& t);  // hh:nn:ss

}  // namespace ArgumentText
