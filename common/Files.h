// File and path questions, and copy, move and delete.
//
// The questions answer: a path that cannot be asked about counts as
// missing (false, size 0). The operations throw FileError when they did not
// happen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace modCommonFunctions {

bool DirExists(const std::string& path);
// A wildcard pattern exists when it matches a file.
bool FileExists(const std::string& path);
bool HasWildcards(const std::string& text);
// The length of an existing file, capped at the largest int32; 0 otherwise.
std::int32_t GetFileSize(const std::string& path);
// The last component; "/" ends a component as "\" does, and a drive ("Z:"
// in "Z:ROOT.TXT") is no part of the name. Found character by character: in
// a double-byte code page the second byte of a character may be "\".
std::string GetFileName(const std::string& path, const plat::LeadBytes& lead = plat::AnsiLeadBytes());
// The one name an upload goes by: the name it is stored under, the name its
// copy gets and the name older entries are marked by. The file name of the
// path, as the system resolves it (plat::ResolvedName), in upper case.
std::string StoredFileName(const std::string& path);

// A copy into an existing directory keeps the source's name; an existing
// target file is replaced.
void CopyFiles(const std::string& source, const std::string& destination);

}  // namespace modCommonFunctions
