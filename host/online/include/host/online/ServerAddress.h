#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host::online {

// Where the leaderboard server is: checked once, from the command line or the environment.
struct ServerAddress {
  std::string scheme;  // "http" or "https"
  std::string host;    // a name, an IPv4 address, or an IPv6 address in brackets
  int port = 0;
  // "scheme://host:port": what the client connects to, and the key the player and the runs
  // waiting for this server are kept under.
  std::string origin() const;
  // localhost, 127.x.x.x or [::1]: the only hosts plain http is taken for.
  bool onThisMachine() const;
};

// The address of `text`, or nothing with `problem` saying what is wrong with it: https, or http
// to this machine only (every request carries the player's secret), a host, an optional port
// from 1 to 65535, and no path (other than "/"), query, fragment or user name; printable ASCII
// without spaces, at most 2048 bytes.
std::optional<ServerAddress> parseServerAddress(std::string_view text, std::string& problem);

}  // namespace host::online
