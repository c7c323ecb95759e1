// Program-wide constants that every module writes into its log lines.
#pragma once

#include <string>

#include "common/Version.h"  // generated: ProgramVersion

inline const std::string ProgramName = "Trindle";
inline const std::string ErrorLogFile = "Z32ERROR.LOG";
