// The Win32 backend's names (platform/win32/names.cpp), for its other
// sections: texts between Windows' Unicode calls and the ANSI texts the
// program works in. Both directions are exact: a character the ANSI code page cannot hold
// becomes "?", never a look-alike that Windows' "best fit" would choose (a
// fullwidth solidus would become "/", an Omega "O").
#pragma once

#include <string>

namespace plat::win32 {

std::wstring Widened(const char* ansi);
// `lost`, when given, says whether a character had no place in the code page
// and became "?".
std::string Narrowed(const wchar_t* wide, bool* lost = nullptr);

}  // namespace plat::win32
