// The entry point: the one place that prints a run's last line, frees the
// console and ends the process.
#include "console/Con.h"
#include "platform/platform.h"
#include "startup/Main.h"

int main(int argc, char** argv) {
    plat::RememberArguments(argc, argv);
    Con::ConInit();
    const Ending ending = modStartup::Main(plat::RawArgumentText());
    Con::ConPrint(ending.lastLine);
    Con::ConFlushInput();
    Con::ConTerminate(ending.exitStatus);
}
