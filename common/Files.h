// File and path questions, and copy, move and delete.
//
// The questions answer: a path that cannot be asked about counts as
// missing (false, size 0). The operations throw FileError when they did not
// happen.
#pragma once

#include <cstdint>
#include <string>

namespace modCommonFunctions {

bool DirExists(const std::string& path);
// A wildcard pattern exists when it matches a file.
bool FileExists(const std::string& path);
bool HasWildcards(const std::string& text);
// The length of an existing file, capped at the largest int32; 0 otherwise.
std::int32_t GetFileSize(const std::string& path);
// The last component; "/" ends a component as "\" does.
std::string GetFileName(const std::string& path);

// A copy into an existing directory keeps the source's name; an existing
// target file is replaced.
void CopyFiles(const std::string& source, const std::string& destination);

}  // namespace modCommonFunctions
