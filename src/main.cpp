#include "shell/application.h"

#include <QtGlobal>

int main(int argc, char* argv[])
{
    tamsel::StartupPorts ports;
    // Headless runs (the start-up tests) read a start-up failure from standard error instead of a modal box.
    if (qEnvironmentVariableIsSet("TAMSEL_STARTUP_ERRORS_TO_STDERR"))
        ports.critical = tamsel::print_critical;
    return tamsel::main(argc, argv, ports);
}
