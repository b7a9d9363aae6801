// The desktop platform entry: the quarterturn command.
#include "Cli.h"

int main(int argc, char** argv) { return tools::runCli(argc, argv); }
