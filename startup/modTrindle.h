// Finding the host: its system paths, its main directory and configuration,
// and Trindle's entry in the host's table of tool versions.
#pragma once

namespace modTrindle {

// Loads SysPaths and MainConfig and moves into the host's main directory;
// ends the run with a message when there is no host to be found.
void LoadCfg();

// Stamps ProgramVersion into Trindle's slot of Z32DATA.DAT.
void UpdateZ32Dat();

}  // namespace modTrindle
