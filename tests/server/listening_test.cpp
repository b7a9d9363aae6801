#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "LeaderboardServer.h"
#include "ServerTest.h"
#include "support/TemporaryDir.h"

namespace {

server::ServerConfig configIn(const testsupport::TemporaryDir& dir, int port) {
  server::ServerConfig config;
  config.port = port;
  config.dataDir = dir.path() + "data";
  config.key = servertest::kKey;
  return config;
}

// A second server started on a port a first one listens on does not start: it would otherwise
// take half of the first one's connections.
TEST(Listening, TwoServersCannotShareOnePort) {
  testsupport::TemporaryDir dir;
  server::LeaderboardServer first(configIn(dir, 0));
  const int port = first.bind();
  testsupport::TemporaryDir other;
  server::LeaderboardServer second(configIn(other, port));
  EXPECT_THROW(second.bind(), std::runtime_error);
}

// Many clients connecting at the same moment are queued until the server takes them, none
// dropped (a dropped one would try again only a second later). The server here takes none.
TEST(Listening, ABurstOfConnectionsIsQueued) {
  testsupport::TemporaryDir dir;
  server::LeaderboardServer server(configIn(dir, 0));
  const int port = server.bind();
  constexpr int kClients = 64;
  std::vector<pollfd> sockets;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  for (int i = 0; i < kClients; ++i) {
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(socket, 0);
    ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    sockets.push_back({socket, POLLOUT, 0});
  }
  // Bounded wait: on loopback a queued connection completes at once; a dropped one not for a
  // second, and never while nothing takes connections from the full queue.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int connected = 0;
  for (pollfd& socket : sockets) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int error = -1;
    socklen_t length = sizeof error;
    if (::poll(&socket, 1, static_cast<int>(std::max<long>(0, left.count()))) == 1 &&
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0) {
      ++connected;
    }
  }
  for (const pollfd& socket : sockets) {
    ::close(socket.fd);
  }
  EXPECT_EQ(connected, kClients);
}

}  // namespace
