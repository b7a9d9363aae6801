#pragma once

#include <memory>
#include <string>

#include "host/Host.h"

// The page's games on a leaderboard server, when the page names one: the host the game talks
// to, in front of the page's own; without an address, or with one that cannot be used (said
// in one log line), the page's own host as it is.
std::unique_ptr<host::Host> withLeaderboardServer(std::unique_ptr<host::Host> local,
                                                  const std::string& address);
