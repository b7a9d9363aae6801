#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "Outcome.h"
#include "ReplayFormat.h"
#include "ReplayPlayback.h"
#include "ServerTest.h"
#include "Store.h"
#include "Ticket.h"

using nlohmann::json;
using servertest::Answer;
using servertest::Player;

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    all.push_back(line);
  }
  return all;
}

std::string joined(const std::vector<std::string>& all) {
  std::string text;
  for (const std::string& line : all) {
    text += line + "\n";
  }
  return text;
}

// Whether a replay, played here, reaches another outcome than its end record claims.
bool claimsAnotherGame(const std::string& replay) {
  const tools::Replay read = tools::parseReplay(replay, "edited", false);
  return !tools::firstDifference(*read.end, tools::playReplayOffscreen(read)).empty();
}

// The `nth` tap after the middle of the game, moved one piece sideways from where it began and
// ended.
std::string moveTap(const std::string& replay, std::size_t nth) {
  std::vector<std::string> all = lines(replay);
  std::vector<std::size_t> began;
  for (std::size_t i = 1; i + 1 < all.size(); ++i) {
    if (all[i].rfind("[\"b\"", 0) == 0) {
      began.push_back(i);
    }
  }
  EXPECT_GT(began.size(), 10u);
  const std::size_t first = began[(began.size() / 2 + nth) % began.size()];
  for (std::size_t i = first; i < all.size(); ++i) {
    json record = json::parse(all[i]);
    if (record[0] == "f") {
      continue;
    }
    const double x = record[2].get<double>();
    record[2] = x < 320 ? x + 80 : x - 80;
    all[i] = record.dump();
    if (record[0] == "e") {
      break;
    }
  }
  return joined(all);
}

// A tap moved so that the game goes otherwise: not every tap does (one during a vanish, or on
// a piece whose neighbour turns the same way, is a game like the recorded one).
std::string moveOneTap(const std::string& replay) {
  for (std::size_t nth = 0; nth < 40; ++nth) {
    const std::string edited = moveTap(replay, nth);
    if (claimsAnotherGame(edited)) {
      return edited;
    }
  }
  ADD_FAILURE() << "no moved tap made another game";
  return replay;
}

// One frame in the middle of play lasts five seconds instead of a sixtieth.
std::string stretchOneFrame(const std::string& replay) {
  std::vector<std::string> all = lines(replay);
  std::size_t frames = 0;
  for (std::size_t i = 1; i + 1 < all.size(); ++i) {
    json record = json::parse(all[i]);
    if (record[0] != "f") {
      continue;
    }
    frames += record.size() == 3 ? record[2].get<std::size_t>() : 1;
    if (frames > 1200 && record.size() == 2) {
      record[1] = 5.0;
      all[i] = record.dump();
      return joined(all);
    }
  }
  ADD_FAILURE() << "no single frame after 20 s in the replay";
  return replay;
}

// The end record claims one point more than the game scored.
std::string claimOnePointMore(const std::string& replay) {
  std::vector<std::string> all = lines(replay);
  json end = json::parse(all.back());
  end["end"]["games"][0]["score"] = end["end"]["games"][0]["score"].get<int>() + 1;
  all.back() = end.dump();
  return joined(all);
}

class Runs : public servertest::OnEachDatabase {};

TEST_P(Runs, AGenuineRunIsAcceptedRankedAndStored) {
  const Player player = newPlayer("Ada");
  const json ticket = this->ticket(player);
  int score = 0;
  const std::string replay = playGame(ticket["seed"].get<std::int64_t>(), &score);
  ASSERT_GT(score, 0);

  const Answer answer = submit(player, ticket["token"], replay);
  EXPECT_EQ(answer.status, 200) << answer.body.dump();
  EXPECT_EQ(answer.body["status"], "accepted");
  EXPECT_EQ(answer.body["score"], score);
  EXPECT_EQ(answer.body["ranks"]["all-time"], 1);
  EXPECT_EQ(answer.body["ranks"]["week"], 1);
  EXPECT_FALSE(answer.body["ranks"].contains("daily"));

  const Answer board = get("/v1/boards/all-time");
  ASSERT_EQ(board.status, 200);
  ASSERT_EQ(board.body["top"].size(), 1u);
  EXPECT_EQ(board.body["top"][0]["name"], "Ada");
  EXPECT_EQ(board.body["top"][0]["score"], score);
  EXPECT_EQ(board.body["top"][0]["player"], player.id);

  const std::optional<server::RunRecord> kept = server->store().run(answer.body["run"]);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->accepted);
  EXPECT_EQ(kept->replay, replay);
  EXPECT_EQ(kept->seed, ticket["seed"]);
}

// A replay edited in one place is the record of another game than the one replayed: refused,
// kept with its reason, never on a board.
TEST_P(Runs, AReplayEditedInOnePlaceIsRefused) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> edit;
    std::vector<std::string> reasons;  // another game: its score or only its board differs
  };
  const std::vector<Case> cases = {
      {"one tap moved", moveOneTap, {"replay-diverged", "score-not-reproduced"}},
      {"one frame stretched", stretchOneFrame, {"replay-diverged", "score-not-reproduced"}},
      {"one point more claimed", claimOnePointMore, {"score-not-reproduced"}},
  };
  const Player player = newPlayer();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json ticket = this->ticket(player);
    const std::string replay = playGame(ticket["seed"].get<std::int64_t>());
    const std::string edited = c.edit(replay);
    ASSERT_NE(edited, replay);
    ASSERT_TRUE(claimsAnotherGame(edited)) << "the edit makes the game it claims";
    const Answer answer = submit(player, ticket["token"], edited);
    EXPECT_EQ(answer.status, 422) << answer.body.dump();
    EXPECT_EQ(answer.body["status"], "refused");
    const std::string reason = answer.body.value("reason", "");
    EXPECT_NE(std::find(c.reasons.begin(), c.reasons.end(), reason), c.reasons.end())
        << answer.body["message"];
    EXPECT_FALSE(answer.body["message"].get<std::string>().empty());
    const std::optional<server::RunRecord> kept = server->store().run(answer.body["run"]);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->accepted);
    EXPECT_EQ(kept->reason, reason);
    EXPECT_EQ(kept->replay, edited);
  }
  EXPECT_TRUE(get("/v1/boards/all-time").body["top"].empty());
  EXPECT_EQ(server->store().counts().refused, 3);
  EXPECT_EQ(server->store().counts().accepted, 0);
}

TEST_P(Runs, ATicketIsGoodOnceForItsPlayerItsSeedAndItsTime) {
  const Player player = newPlayer();
  const Player other = newPlayer();

  // Handed in twice: the second is refused and the board has one run.
  json ticket = this->ticket(player);
  std::string replay = playGame(ticket["seed"].get<std::int64_t>());
  EXPECT_EQ(submit(player, ticket["token"], replay).status, 200);
  Answer again = submit(player, ticket["token"], replay);
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(again.body["reason"], "ticket-used");
  EXPECT_EQ(get("/v1/boards/all-time").body["top"].size(), 1u);

  // Another player's ticket.
  ticket = this->ticket(player);
  replay = playGame(ticket["seed"].get<std::int64_t>());
  EXPECT_EQ(submit(other, ticket["token"], replay).body["reason"], "ticket-not-yours");

  // A replay of another seed than the ticket's.
  const json second = this->ticket(player);
  EXPECT_EQ(submit(player, second["token"], replay).body["reason"], "wrong-seed");

  // Signed with another key: the same ticket, field for field.
  const server::ReadTicket read =
      server::readTicket(ticket["token"].get<std::string>(), servertest::kKey);
  ASSERT_EQ(read.problem, server::TicketProblem::None);
  const std::string forged =
      server::signTicket(read.ticket, "another key, thirty-two bytes long or more");
  EXPECT_EQ(submit(player, forged, replay).body["reason"], "bad-signature");
  // And the real one is still good after those refusals.
  EXPECT_EQ(submit(player, ticket["token"], replay).status, 200);

  // Expired: handed in a second after the longest game the server takes.
  ticket = this->ticket(player);
  replay = playGame(ticket["seed"].get<std::int64_t>());
  now += server::kTicketLifetimeSeconds + 1;
  EXPECT_EQ(submit(player, ticket["token"], replay).body["reason"], "ticket-expired");
  now -= 2;
  EXPECT_EQ(submit(player, ticket["token"], replay).body["reason"], "ticket-used")
      << "the expired ticket was used up by its refusal";

  for (const std::string& token :
       {std::string(), std::string("qt1.x"), ticket["token"].get<std::string>() + "0"}) {
    EXPECT_EQ(submit(player, token, replay).body["reason"], "bad-ticket") << token;
  }
  EXPECT_EQ(server->store().counts().accepted, 2);
}

TEST_P(Runs, ARunMustBeOneWholeReadableGame) {
  const Player player = newPlayer();
  json ticket = this->ticket(player);
  const std::string replay = playGame(ticket["seed"].get<std::int64_t>());
  std::vector<std::string> all = lines(replay);

  // Cut before its end record.
  std::vector<std::string> cut(all.begin(), all.end() - 1);
  Answer answer = submit(player, ticket["token"], joined(cut));
  EXPECT_EQ(answer.body["reason"], "replay-unreadable") << answer.body.dump();

  // Stopped halfway through the game, with the true end record of where it stopped.
  ticket = this->ticket(player);
  all = lines(playGame(ticket["seed"].get<std::int64_t>()));
  const std::string half = joined(
      std::vector<std::string>(all.begin(), all.begin() + static_cast<long>(all.size() / 2)));
  const tools::RunOutcome halfway =
      tools::playReplayOffscreen(tools::parseReplay(half, "half", true));
  answer = submit(player, ticket["token"],
                  half + json{{"end", tools::outcomeJson(halfway)}}.dump() + "\n");
  EXPECT_EQ(answer.status, 422);
  EXPECT_EQ(answer.body["reason"], "unfinished") << answer.body.dump();

  // Larger than a replay can be: refused before anything is read.
  ticket = this->ticket(player);
  const auto result =
      client->Post("/v1/runs",
                   {{"X-Quarterturn-Player", player.id},
                    {"X-Quarterturn-Secret", player.secret},
                    {"X-Quarterturn-Ticket", ticket["token"].get<std::string>()}},
                   std::string(tools::kReplayMaxBytes + 1, ' '), "application/x-ndjson");
  ASSERT_TRUE(result);
  EXPECT_EQ(result->status, 413);
  EXPECT_EQ(server->store().counts().accepted, 0);
}

TEST_P(Runs, AnAcceptedRunSurvivesARestart) {
  const Player player = newPlayer("Grace");
  const json ticket = this->ticket(player);
  const std::string replay = playGame(ticket["seed"].get<std::int64_t>());
  ASSERT_EQ(submit(player, ticket["token"], replay).status, 200);
  start();
  EXPECT_EQ(get("/v1/boards/all-time").body["top"].size(), 1u);
  EXPECT_EQ(submit(player, ticket["token"], replay).body["reason"], "ticket-used");
  EXPECT_EQ(this->ticket(player)["board"], "open") << "the player is known after the restart";
}

INSTANTIATE_TEST_SUITE_P(, Runs, servertest::databases(), servertest::databaseName);

}  // namespace
