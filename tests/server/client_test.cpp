// The desktop's online play against a real server in this process: games on its tickets,
// handed in when the server is there, kept and handed in later when it is not.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BoardRules.h"
#include "ClientSession.h"
#include "NamedButtons.h"
#include "OnlinePlay.h"
#include "ServerTest.h"
#include "Store.h"
#include "TopScene.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "host/DesktopHost.h"
#include "host/online/ClientStore.h"
#include "support/LogCapture.h"

namespace {

using servertest::ClientLog;
using servertest::ClientSession;

class ClientTest : public servertest::ServerTest {
 protected:
  host::online::ClientSettings settings() {
    host::online::ClientSettings settings;
    std::string problem;
    settings.server =
        *host::online::parseServerAddress("http://127.0.0.1:" + std::to_string(port), problem);
    settings.storePath = clientDir.path() + host::online::ClientStore::kFileName;
    settings.now = [this] { return now.load(); };
    settings.firstRetrySeconds = 1;
    settings.longestRetrySeconds = 1;
    settings.timeouts = {2, 60};
    settings.log = [this](engine::LogLevel, const std::string& line) { log.add(line); };
    return settings;
  }

  // The board's entries as the server answers them to anyone.
  nlohmann::json board(const std::string& name) {
    return get("/v1/boards/" + name + "?limit=10").body;
  }

  testsupport::TemporaryDir clientDir;
  ClientLog log;
};

TEST_F(ClientTest, AGenuineGameIsAcceptedRankedAndAnswersTheTitle) {
  // The local leaderboard says otherwise than the server will: an answer shows which it was.
  ClientSession desk(settings(), 987654);
  desk.client().waitIdle();
  ASSERT_EQ(desk.client().spareTickets(), 3u) << log.dump();
  desk.settle();
  EXPECT_TRUE(desk.online().recording()) << "the title at rest starts a run on a ticket";

  const int score = desk.playGame();
  ASSERT_GT(score, 0);
  EXPECT_EQ(desk.online().gamesHandedIn(), 1);
  desk.settle();
  EXPECT_EQ(desk.client().queuedRuns(), 0u) << log.dump();

  const server::Store::Counts counts = server->store().counts();
  EXPECT_EQ(counts.accepted, 1) << log.dump();
  EXPECT_EQ(counts.refused, 0) << log.dump();
  const nlohmann::json allTime = board("all-time");
  ASSERT_EQ(allTime["top"].size(), 1u) << allTime.dump();
  EXPECT_EQ(allTime["top"][0]["score"], score);
  EXPECT_EQ(allTime["top"][0]["rank"], 1);
  EXPECT_TRUE(log.contains("accepted (all-time rank 1)")) << log.dump();

  // The title the OK button led to asked for its two scores; the server's answers replaced
  // what the local leaderboard holds, on screen and in the records.
  desk.settle();
  desk.settle();
  TopScene* title = desk.game().title();
  ASSERT_NE(title, nullptr);
  char best[30];
  std::snprintf(best, sizeof best, "BEST SCORE:%09d", score);
  EXPECT_EQ(title->lbl_top_score->getString(), best);
  EXPECT_EQ(desk.record(kBestScoreKey), score);
  EXPECT_EQ(desk.record(kLastScoreKey), score);

  // The leaderboard button shows the server's boards over the title: the player's line, marked.
  title->btnClickedMusic();
  auto* desktop = dynamic_cast<host::DesktopHost*>(&host::activity());
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->shownLeaderboard(), nullptr) << "the table waits for the server";
  desk.settle();
  ASSERT_NE(desktop->shownLeaderboard(), nullptr);
  const std::vector<std::string> shown = desk.shownTable();
  const std::string mine = ">  1 PLAYER     " + std::string(best).substr(11);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), mine), 1) << testing::PrintToString(shown);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "ALL TIME"), shown.end());
  // The table takes the taps: one where the start button lies only closes it. The replay the
  // server plays has no table, so the recording starts again once it is closed.
  EXPECT_FALSE(tools::titleAtRest());
  const tools::FoundButton start = tools::findButton("start");
  ASSERT_NE(start.button, nullptr);
  tools::tapButton(*start.button, 3);
  desk.game().director().stepFrame(1.0 / 60);
  EXPECT_EQ(desktop->shownLeaderboard(), nullptr);
  EXPECT_NE(desk.game().title(), nullptr);

  // The second game plays on another ticket, one of the spares, refilled.
  EXPECT_TRUE(desk.online().recording());
  const int second = desk.playGame();
  desk.settle();
  EXPECT_EQ(server->store().counts().accepted, 2) << log.dump();
  EXPECT_EQ(server->store().counts().refused, 0) << log.dump();
  EXPECT_EQ(desk.client().spareTickets(), 3u);
  EXPECT_GE(second, 0);
}

TEST_F(ClientTest, GamesPlayedOfflineAreHandedInOnceTheServerIsBack) {
  {
    ClientSession desk(settings());
    desk.client().waitIdle();
    ASSERT_EQ(desk.client().spareTickets(), 3u) << log.dump();
    stop();
    desk.settle();
    desk.playGame();
    desk.playGame();
    desk.settle();
    EXPECT_EQ(desk.client().queuedRuns(), 2u) << log.dump();
    EXPECT_TRUE(log.contains("does not serve now")) << log.dump();
  }  // the program ends between two games: what waits is in the store
  ClientSession desk(settings(), 987654);
  desk.client().waitIdle();
  EXPECT_EQ(desk.client().queuedRuns(), 2u);
  EXPECT_EQ(desk.client().spareTickets(), 1u);
  desk.settle();
  desk.playGame();
  desk.settle();
  desk.settle();
  EXPECT_EQ(desk.client().queuedRuns(), 3u);
  // Offline, the title's scores are this machine's, and so is the table, which says why.
  EXPECT_EQ(desk.record(kBestScoreKey), 987654);
  desk.game().title()->btnClickedMusic();
  desk.settle();
  auto* desktop = dynamic_cast<host::DesktopHost*>(&host::activity());
  ASSERT_NE(desktop, nullptr);
  ASSERT_NE(desktop->shownLeaderboard(), nullptr);
  const std::vector<std::string> shown = desk.shownTable();
  EXPECT_NE(std::find(shown.begin(), shown.end(), "SERVER NOT REACHED"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "BEST  000987654"), shown.end())
      << testing::PrintToString(shown);
  desktop->shownLeaderboard()->removeFromParent();
  EXPECT_EQ(desk.client().spareTickets(), 0u);

  // No ticket left: the fourth game is played on the machine's own clock, and not queued.
  desk.settle();
  EXPECT_FALSE(desk.online().recording());
  const int handedIn = desk.online().gamesHandedIn();
  desk.playGame();
  desk.settle();
  EXPECT_EQ(desk.online().gamesHandedIn(), handedIn);
  EXPECT_EQ(desk.client().queuedRuns(), 3u);

  server::ServerConfig again = baseConfig();
  again.port = port;
  start(again);
  desk.client().syncNow();
  desk.client().waitIdle();
  EXPECT_EQ(desk.client().queuedRuns(), 0u) << log.dump();
  EXPECT_EQ(server->store().counts().accepted, 3) << log.dump();
  EXPECT_EQ(server->store().counts().refused, 0) << log.dump();

  // Nothing is handed in twice.
  desk.client().syncNow();
  desk.client().waitIdle();
  EXPECT_EQ(server->store().counts().accepted, 3);
  EXPECT_EQ(server->store().counts().refused, 0);
  EXPECT_EQ(board("all-time")["top"].size(), 1u) << "one player";
}

TEST_F(ClientTest, TheDailyBoardIsPlayedOnceOnTheDaysTicket) {
  ClientSession desk(settings());
  desk.client().waitIdle();
  std::string problem;
  const std::optional<host::online::Ticket> daily = desk.client().fetchDaily(problem);
  ASSERT_TRUE(daily.has_value()) << problem << log.dump();
  EXPECT_EQ(daily->board, "daily-20261223");
  // Not yet played, it is still the day's attempt: asked again, the kept one comes back.
  const std::optional<host::online::Ticket> again = desk.client().fetchDaily(problem);
  ASSERT_TRUE(again.has_value()) << problem;
  EXPECT_EQ(again->token, daily->token);

  desk.online().playFirstOn(*daily);
  desk.settle();
  const int score = desk.playGame();
  desk.settle();
  EXPECT_EQ(server->store().counts().accepted, 1) << log.dump();
  const nlohmann::json board = get("/v1/boards/daily").body;
  ASSERT_EQ(board["top"].size(), 1u) << board.dump();
  EXPECT_EQ(board["top"][0]["score"], score);
  // The next game is an open one, on a spare.
  EXPECT_TRUE(desk.online().recording());

  EXPECT_FALSE(desk.client().fetchDaily(problem).has_value());
  EXPECT_NE(problem.find("daily-attempt-used"), std::string::npos) << problem;
}

// Taps a named button of the running scene, then lets `seconds` pass.
void press(ClientSession& desk, const char* name, double seconds) {
  const tools::FoundButton button = tools::findButton(name);
  ASSERT_NE(button.button, nullptr) << name << ": " << button.problem;
  tools::tapButton(*button.button, 2);
  desk.game().director().advance(seconds);
}

TEST_F(ClientTest, WhatHappensOnTheTitleBeforeAGameIsRecordedOnlyWhenItMatters) {
  const testsupport::LogCapture game;
  ClientSession desk(settings());
  desk.client().waitIdle();
  desk.settle();
  ASSERT_TRUE(tools::titleAtRest());
  // Panels that open and close again leave the title as a launch shows it...
  press(desk, "rules", 0.5);
  EXPECT_FALSE(tools::titleAtRest());
  press(desk, "rules panel", 0.5);
  EXPECT_TRUE(tools::titleAtRest());
  press(desk, "promotion", 0.6);
  EXPECT_FALSE(tools::titleAtRest());
  press(desk, "close", 0.6);
  EXPECT_TRUE(tools::titleAtRest());
  // ...the sound turned off does not: the recording keeps the tap, and the server meets it.
  press(desk, "sound", 0.2);
  EXPECT_FALSE(tools::titleAtRest());
  desk.playGame();
  desk.settle();
  EXPECT_EQ(server->store().counts().accepted, 1) << log.dump();
  EXPECT_EQ(server->store().counts().refused, 0) << log.dump();

  // A game left through the home button is not handed in, and its ticket serves no other.
  desk.settle();
  ASSERT_TRUE(desk.online().recording());
  press(desk, "start", 5.0);
  ASSERT_NE(desk.game().game(), nullptr);
  press(desk, "pause", 0.5);
  press(desk, "home", 1.0);
  ASSERT_NE(desk.game().title(), nullptr);
  desk.settle();
  EXPECT_NE(game.dump().find("the game was left before its end: it is not handed in"),
            std::string::npos)
      << game.dump();
  EXPECT_EQ(desk.online().gamesHandedIn(), 1);
  desk.settle();
  EXPECT_EQ(desk.client().spareTickets(), 3u);
  desk.playGame();
  desk.settle();
  EXPECT_EQ(server->store().counts().accepted, 2) << log.dump();
  EXPECT_EQ(server->store().counts().refused, 0) << log.dump();
}

}  // namespace
