// General helpers shared by every module: the command-line getter, the error
// log, file and path questions, copy and move, key=value files, text lists
// and text replacement. None of them logs; each answers "nothing" (false, 0,
// the empty text) when the system call underneath fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace modCommonFunctions {

// Text lists are numbered from 1; element 0 always exists and is empty.
using TextList = std::vector<std::string>;

// Leading and trailing spaces removed; tabs, NULs and the rest stay.
std::string TrimSpaces(const std::string& text);
// Every space removed (directory fields of the system paths are used so).
std::string RemoveSpaces(const std::string& text);

// ---- command line
// The value of option `name` in the raw argument text; "1" for a bare
// switch (empty instead when noDefault), empty when absent.
std::string GetCmdArg(const std::string& argumentText, const std::string& name,
                      bool firstWordOnly, bool noDefault);

// ---- error log and text files
bool LogError(const std::string& procedure, const std::string& version,
              const std::string& module, const std::string& description,
              const std::string& logFile);
bool WriteToFile(const std::string& path, const std::string& text, bool noNewLine);

// ---- files and paths
bool DirExists(const std::string& path);
bool FileExists(const std::string& path);
bool HasWildcards(const std::string& text);
std::int32_t GetFileSize(const std::string& path);
std::string GetFileName(const std::string& path);

// ---- copy and move
bool CopyFiles(const std::string& source, const std::string& destination, bool deleteSource);
bool MoveFiles(const std::string& source, const std::string& destination);
bool DeleteFile(const std::string& path);

// ---- key=value files and text lists
std::string GetKeyValue(const std::string& key, const std::string& path);
bool ReadTextLines(const std::string& path, TextList& lines);
bool SplitText(const std::string& delimiter, const std::string& text, TextList& parts,
               std::int32_t limit, std::int32_t minimumCount);

// ---- text replacement
std::string ReplaceText(const std::string& text, const std::string& find,
                        const std::string& replacement);

}  // namespace modCommonFunctions
