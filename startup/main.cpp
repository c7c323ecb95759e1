#include "platform/platform.h"
#include "startup/modStartup.h"

int main(int argc, char** argv) {
    plat::RememberArguments(argc, argv);
    modStartup::Main();
}
