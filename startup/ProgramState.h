// The program-wide state of a run: filled once by the configuration load and
// the argument checks, only read afterwards.
#pragma once

#include <cstdint>
#include <string>

#include "host/ZoltTypes.h"

namespace modStartup {

inline bool MoveFile = false;
inline std::string UploadFile;    // "/FILE", trimmed, upper case
inline std::string DatabaseName;  // "/DB", trimmed, upper case
inline std::string Description;   // "/DESC", trimmed, placeholders filled
inline std::string FromArg;       // "/FROM", trimmed, case kept
inline std::int32_t UserNumber = 1;
inline ZoltTypes::UserRec CurrentUser;
inline ZoltTypes::DatabaseCfg CurrentDatabase;

}  // namespace modStartup

namespace modTrindle {

inline ZoltTypes::SysPathsCfg SysPaths;
inline ZoltTypes::MainCfg MainConfig;

}  // namespace modTrindle
