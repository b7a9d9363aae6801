#include "WebOnline.h"

#include <ctime>
#include <utility>

#include "OnlineHost.h"
#include "OnlinePlay.h"
#include "TopScene.h"
#include "WebLeaderboardClient.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "host/online/ServerAddress.h"

std::unique_ptr<host::Host> withLeaderboardServer(std::unique_ptr<host::Host> local,
                                                  const std::string& address) {
  if (address.empty()) {
    return local;
  }
  std::string problem;
  const std::optional<host::online::ServerAddress> server =
      host::online::parseServerAddress(address, problem);
  if (!server) {
    engine::log(engine::LogLevel::Error, "web",
                "the leaderboard address '%s' cannot be used: %s; playing without the "
                "leaderboard server",
                host::online::printable(address, 200).c_str(), problem.c_str());
    return local;
  }
  host::online::WebClientSettings settings;
  settings.server = *server;
  // The page lives as long as the program: so do its client and its recording.
  static std::shared_ptr<host::online::WebLeaderboardClient> client;
  static std::shared_ptr<tools::OnlinePlay> online;
  client = std::make_shared<host::online::WebLeaderboardClient>(std::move(settings));
  online = std::make_shared<tools::OnlinePlay>(client);
  engine::Director::getInstance()->setInputObserver(online.get());
  host::OnlineHostOptions options;
  options.answerBest = setBestScoreFromLeaderboard;
  options.answerLast = setLastScoreFromLeaderboard;
  options.remote = online;
  options.now = [] { return std::time(nullptr); };
  return std::make_unique<host::OnlineHost>(std::move(local), std::move(options));
}
