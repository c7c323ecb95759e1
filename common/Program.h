// Program-wide constants that every module writes into its log lines.
#pragma once

#include <string>

inline const std::string ProgramName = "Trindle";
inline const std::string ProgramVersion = "1.7.130628";
inline const std::string ErrorLogFile = "Z32ERROR.LOG";
