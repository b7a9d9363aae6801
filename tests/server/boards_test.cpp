/*
 * Plays whole games against the server and checks what it then serves: ranks, the limits of week
 * and day, the daily attempt, the answers to bad queries and the HTML page. Each test runs once on
 * each database and begins with empty boards. Runs get there through acceptedRun() or submit(),
 * and tests about time move `now` instead of waiting. The expected dates follow from the clock's
 * first value, on 23 December 2026.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ServerTest.h"
#include "Ticket.h"

using nlohmann::json;
using servertest::Answer;
using servertest::Player;

namespace {

class Boards : public servertest::OnEachDatabase {
 protected:
  // A player with one accepted run; its score.
  int acceptedRun(const Player& player, const std::string& board = "open") {
    // The local variable hides the method of the same name, hence `this->`.
    const json ticket = this->ticket(player, board);
    int score = 0;
    const std::string replay = playGame(ticket["seed"].get<std::int64_t>(), &score);
    const Answer answer = submit(player, ticket["token"], replay);
    EXPECT_EQ(answer.status, 200) << answer.body.dump();
    return score;
  }
};

TEST_P(Boards, RanksEachPlayersBestWithTheTopAndTheNeighbours) {
  std::vector<Player> players;
  std::vector<std::pair<int, std::string>> scores;
  for (int i = 0; i < 6; ++i) {
    players.push_back(newPlayer(std::string(1, static_cast<char>('a' + i))));
    scores.emplace_back(acceptedRun(players.back()), players.back().id);
  }
  // A second, lower or higher, run of the first player counts only as its best.
  const int again = acceptedRun(players[0]);
  scores[0].first = std::max(scores[0].first, again);
  // A stable sort keeps players with equal scores in the order they joined, so on a tie the later
  // one is expected lower.
  std::stable_sort(scores.begin(), scores.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });

  const Answer top = get("/v1/boards/all-time?limit=3");
  ASSERT_EQ(top.status, 200);
  ASSERT_EQ(top.body["top"].size(), 3u);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(top.body["top"][r]["rank"], r + 1);
    EXPECT_EQ(top.body["top"][r]["score"], scores[static_cast<std::size_t>(r)].first);
  }
  const std::string last = scores.back().second;
  // The limit of 1 cuts only "top". "around" still holds three entries, which for the last of six
  // players are ranks 4, 5 and 6.
  const Answer around = get("/v1/boards/all-time?limit=1&around=" + last);
  ASSERT_EQ(around.status, 200);
  EXPECT_EQ(around.body["top"].size(), 1u);
  ASSERT_EQ(around.body["around"].size(), 3u) << "two above the last, and the last";
  EXPECT_EQ(around.body["around"][2]["player"], last);
  EXPECT_EQ(around.body["around"][2]["rank"], 6);
  EXPECT_EQ(around.body["around"][0]["rank"], 4);
  // An id of the right form that nobody has gives an empty list; a malformed one such as "xyz" is
  // answered with 400 in the test of wrong queries.
  EXPECT_TRUE(get("/v1/boards/all-time?around=" + std::string(32, 'c')).body["around"].empty());
}

TEST_P(Boards, TheWeekStartsOnMondayUtc) {
  const Player early = newPlayer("early");
  acceptedRun(early);
  EXPECT_EQ(get("/v1/boards/week").body["top"].size(), 1u);
  // From Wednesday 23 December, weekStart() goes back to Monday the 21st at 00:00; seven days of
  // 86400 seconds more give the 28th. The run then leaves the week's board but stays on the
  // all-time one.
  now = server::weekStart(now) + 7 * 86400;  // the next Monday, 00:00 UTC
  EXPECT_TRUE(get("/v1/boards/week").body["top"].empty());
  EXPECT_EQ(get("/v1/boards/all-time").body["top"].size(), 1u);
  EXPECT_EQ(server::utcDay(now), "20261228");
}

TEST_P(Boards, TheDailyBoardIsOneSeedForEveryoneAndOneAttemptEach) {
  const Player first = newPlayer("first");
  const Player second = newPlayer("second");
  const json a = ticket(first, "daily");
  const json b = ticket(second, "daily");
  EXPECT_EQ(a["seed"], b["seed"]);
  EXPECT_EQ(a["board"], "daily-20261223");
  // ticket() expects a 200, so the refused request is posted directly. The first player has handed
  // in no run yet: drawing the ticket is what uses up the attempt.
  const Answer twice =
      post("/v1/tickets", json{{"board", "daily"}}.dump(),
           {{"X-Quarterturn-Player", first.id}, {"X-Quarterturn-Secret", first.secret}});
  EXPECT_EQ(twice.status, 409);
  EXPECT_EQ(twice.body["reason"], "daily-attempt-used");

  int score = 0;
  const Answer run = submit(first, a["token"], playGame(a["seed"].get<std::int64_t>(), &score));
  ASSERT_EQ(run.status, 200) << run.body.dump();
  EXPECT_EQ(run.body["ranks"]["daily"], 1);
  const Answer daily = get("/v1/boards/daily");
  EXPECT_EQ(daily.body["day"], "20261223");
  ASSERT_EQ(daily.body["top"].size(), 1u);
  EXPECT_EQ(daily.body["top"][0]["score"], score);

  // A new day: a new seed, a new attempt, an empty board.
  now += 86400;
  // The clock now stands on 24 December, and the same player may draw again although yesterday's
  // attempt was used.
  const json tomorrow = ticket(first, "daily");
  EXPECT_NE(tomorrow["seed"], a["seed"]);
  EXPECT_TRUE(get("/v1/boards/daily").body["top"].empty());
  // The day's seed is the key's: another key deals another board.
  EXPECT_NE(server::dailySeed("20261224", servertest::kKey),
            server::dailySeed("20261224", "another key, thirty-two bytes long or more"));
}

TEST_P(Boards, AskingWronglyIsAnsweredWithWhy) {
  EXPECT_EQ(get("/v1/boards/monthly").status, 404);
  // 0 and 101 are the values next to the ends of the range, and 99999999999 is all digits but does
  // not fit 32 bits, so it must be refused and not wrapped.
  for (const char* query : {"limit=0", "limit=101", "limit=-1", "limit=abc",
                            "limit=", "limit=99999999999", "around=xyz"}) {
    const Answer answer = get(std::string("/v1/boards/all-time?") + query);
    EXPECT_EQ(answer.status, 400) << query;
    EXPECT_FALSE(answer.body["message"].get<std::string>().empty()) << query;
  }
}

TEST_P(Boards, ThePageShowsTheBoardsWithNothingFromElsewhere) {
  // The run goes to the open board, which is why the page shows the player's name and an empty
  // daily board together.
  acceptedRun(newPlayer("Page.Player"));
  const auto page = client->Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type"), "text/html; charset=utf-8");
  EXPECT_NE(page->body.find("Page.Player"), std::string::npos);
  EXPECT_NE(page->body.find("Daily board, 2026-12-23"), std::string::npos);
  EXPECT_NE(page->body.find("No runs yet."), std::string::npos) << "the daily board is empty";
  // Each of these would let the page load or link to something outside itself, so none may appear
  // anywhere in the body.
  for (const char* outside : {"<script", "<link", "http://", "https://", "@import", "src="}) {
    EXPECT_EQ(page->body.find(outside), std::string::npos) << outside;
  }
}

// The empty prefix leaves the names as Boards.<test>/sqlite and Boards.<test>/postgres.
INSTANTIATE_TEST_SUITE_P(, Boards, servertest::databases(), servertest::databaseName);

}  // namespace
