// The Win32 backend's names (platform/win32/names.cpp), for its other
// sections: texts between Windows' Unicode calls and the ANSI texts the
// program works in. Both directions are exact: a character the ANSI code page cannot hold
// becomes "?", never a look-alike that Windows' "best fit" would choose (a
// fullwidth solidus would become "/", an Omega "O").
#pragma once

#include <string>

namespace plat::win32 {

std::wstring Widened(const char* ansi);
std::string Narrowed(const wchar_t* wide);

}  // namespace plat::win32
