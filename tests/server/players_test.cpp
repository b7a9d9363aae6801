#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "LeaderboardServer.h"
#include "ServerTest.h"
#include "Ticket.h"

using nlohmann::json;
using servertest::Answer;
using servertest::Player;

namespace {

class Players : public servertest::OnEachDatabase {};

TEST_P(Players, AnInstallIsAPlayerThatProvesItselfWithItsSecret) {
  const Player player = newPlayer("Lin");
  EXPECT_EQ(player.id.size(), 32u);
  EXPECT_EQ(player.secret.size(), 64u);
  EXPECT_EQ(ticket(player)["board"], "open");

  const httplib::Headers wrongSecret = {{"X-Quarterturn-Player", player.id},
                                        {"X-Quarterturn-Secret", std::string(64, 'a')}};
  const httplib::Headers unknown = {{"X-Quarterturn-Player", std::string(32, 'b')},
                                    {"X-Quarterturn-Secret", player.secret}};
  const httplib::Headers idOnly = {{"X-Quarterturn-Player", player.id}};
  for (const httplib::Headers& headers : {wrongSecret, unknown, idOnly}) {
    const Answer answer = post("/v1/tickets", "", headers);
    EXPECT_EQ(answer.status, 401);
    EXPECT_EQ(answer.body["reason"], "unknown-player");
  }
  // A run is handed in only by a player that proves itself.
  EXPECT_EQ(post("/v1/runs", "", wrongSecret).status, 401);

  // The server keeps a hash of the secret, never the secret.
  stop();
  std::ostringstream bytes;
  if (schema) {
    bytes << schema->rowsAsText("players");
  } else {
    std::ifstream database(dataDir.path() + "data/leaderboard.sqlite", std::ios::binary);
    bytes << database.rdbuf();
    std::ifstream journal(dataDir.path() + "data/leaderboard.sqlite-wal", std::ios::binary);
    bytes << journal.rdbuf();
  }
  EXPECT_NE(bytes.str().find(player.id), std::string::npos);
  EXPECT_EQ(bytes.str().find(player.secret), std::string::npos);
  start();
}

TEST_P(Players, NamesAreShortAndPlain) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"Ada", true},
      {"a", true},
      {"x_y-z.9 Q", true},
      {std::string(server::kNameMaxBytes, 'n'), true},
      {std::string(server::kNameMaxBytes + 1, 'n'), false},
      {"", false},
      {" Ada", false},
      {"Ada ", false},
      {"<b>Ada</b>", false},
      {"Zoë", false},
      {"tab\tname", false},
      {std::string("nul\0x", 5), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    EXPECT_EQ(server::validName(c.name), c.valid);
    const Answer answer = post("/v1/tickets", json{{"name", c.name}}.dump());
    EXPECT_EQ(answer.status, c.valid ? 201 : 400);
    if (c.valid) {
      EXPECT_EQ(answer.body["player"]["name"], c.name);
    } else {
      EXPECT_EQ(answer.body["reason"], "bad-name");
    }
  }
  // One name per player: given when it is made, not changed by a later request.
  const Player player = newPlayer("First");
  const Answer rename =
      post("/v1/tickets", json{{"name", "Second"}}.dump(),
           {{"X-Quarterturn-Player", player.id}, {"X-Quarterturn-Secret", player.secret}});
  EXPECT_EQ(rename.status, 400);
}

TEST_P(Players, ATicketRequestIsASmallJsonObject) {
  for (const std::string& body :
       {std::string("[]"), std::string("{\"board\":\"weekly\"}"), std::string("{\"board\":1}"),
        std::string("{"), std::string("{\"a\":{\"b\":{\"c\":1}}}"), std::string(5000, ' ')}) {
    const Answer answer = post("/v1/tickets", body);
    EXPECT_TRUE(answer.status == 400 || answer.status == 413) << body.substr(0, 40);
  }
}

TEST_P(Players, RequestsBeyondTheMinutesShareAreRefusedWithWhenToComeBack) {
  server::ServerConfig config = baseConfig();
  config.perAddressPerMinute = 3;
  start(config);
  now = 1797999980;  // 40 s before the minute ends
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(get("/v1/boards/all-time").status, 200);
  }
  const Answer refused = get("/v1/boards/all-time");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retryAfter, "40");
  EXPECT_EQ(post("/v1/tickets", "").status, 429);
  now += 40;
  EXPECT_EQ(get("/v1/boards/all-time").status, 200);
}

TEST_P(Players, EachPlayerHasItsOwnShareOfTheMinute) {
  server::ServerConfig config = baseConfig();
  config.perPlayerPerMinute = 2;
  start(config);
  const Player first = newPlayer();  // its first ticket counts
  const Player second = newPlayer();
  EXPECT_EQ(ticket(first)["board"], "open");
  const httplib::Headers headers = {{"X-Quarterturn-Player", first.id},
                                    {"X-Quarterturn-Secret", first.secret}};
  EXPECT_EQ(post("/v1/tickets", "", headers).status, 429);
  EXPECT_EQ(ticket(second)["board"], "open");
}

INSTANTIATE_TEST_SUITE_P(, Players, servertest::databases(), servertest::databaseName);

}  // namespace
