// The name rules both backends can answer from the text alone, for the
// Win32 backend's use and for tests in either build.
#pragma once

#include <string>

#include "platform/platform.h"

namespace plat::names {

// Code page 932 (Shift JIS): 0x81-0x9F and 0xE0-0xFC lead.
LeadBytes Cp932LeadBytes();

// Whether Windows opens a device for this name (see plat::IsDeviceName),
// with the lead bytes of the code page the name is written in.
bool IsDosDeviceName(const std::string& name, const LeadBytes& lead);

// The name without the dots and spaces at its end, as Windows opens it.
std::string WithoutTrailingDotsAndSpaces(const std::string& name);

}  // namespace plat::names
