// The desktop platform entry: the quarterturn command, with the leaderboard server.
#include "Cli.h"
#include "ServeCommand.h"

int main(int argc, char** argv) { return tools::runCli(argc, argv, {server::serveCommand()}); }
