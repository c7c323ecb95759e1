// Finding the host: its system paths, its main directory and configuration,
// and Trindle's entry in the host's table of tool versions.
#pragma once

#include <variant>

#include "host/Records.h"
#include "startup/Run.h"

namespace modStartup {

// The host's system paths, with the main directory made the current one;
// or the ending when there is no host to be found. A dry run writes no
// backup of the system paths and restores none.
std::variant<ZoltTypes::SysPathsCfg, Ending> LoadConfiguration(bool dryRun = false);

// Stamps ProgramVersion into Trindle's slot of Z32DATA.DAT; a failure is
// logged and the run goes on.
void StampToolVersion(const ZoltTypes::SysPathsCfg& paths);

}  // namespace modStartup
