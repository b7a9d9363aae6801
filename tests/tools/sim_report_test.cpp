/*
 * Checks the arithmetic and the wording of the sim report on made-up results, without playing a
 * game. The helper game() builds a finished result from the few values a test varies, so the
 * expected numbers can be worked out by hand. Covered are percentiles, the summary as JSON and as
 * text, and one result's trip through JSON text and back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SimReport.h"

using namespace tools;

namespace {

TEST(SimReport, PercentilesInterpolateBetweenTheSortedValues) {
  const std::vector<double> values = {10, 20, 30, 40, 50};
  struct Case {
    double p;
    double expected;
  };
  // The position in the sorted list is p / 100 * (n - 1): p 10 of five values gives 0.4, so 10 +
  // 0.4 * 10 = 14. A p outside 0 to 100 is held to the nearest end.
  for (const Case c : {Case{0, 10}, Case{50, 30}, Case{10, 14}, Case{90, 46}, Case{100, 50},
                       Case{25, 20}, Case{-5, 10}, Case{120, 50}}) {
    EXPECT_DOUBLE_EQ(percentile(values, c.p), c.expected) << c.p;
  }
  EXPECT_DOUBLE_EQ(percentile({7}, 90), 7);
  EXPECT_DOUBLE_EQ(percentile({}, 50), 0);
  EXPECT_DOUBLE_EQ(percentile({1, 2, 3, 4}, 50), 2.5);
}

GameResult game(std::uint64_t index, int score, int chain, int bonus) {
  GameResult r;
  r.index = index;
  r.startSecond = 1000000000 + static_cast<std::time_t>(index);
  r.finished = true;
  r.score = score;
  r.seconds = 60;
  r.frames = 3600;
  r.touches = 100;
  r.bonusSeconds = bonus;
  r.groups = 2;
  r.longestChain = chain;
  r.chainSteps = {{1, 1}, {chain, 1}};
  r.groupSizes = {{2, 1}, {3, 1}};
  r.groupPoints = score;
  return r;
}

TEST(SimReport, ASummaryGivesTheDistributionsAndLeavesUnfinishedGamesOut) {
  SimSummary summary;
  summary.bot = "greedy";
  summary.seed = 4;
  summary.jobs = 2;
  summary.wallSeconds = 0.5;
  // The scores are not in ascending order, so the summary has to sort them: p10 lies at position
  // 0.3, giving 1000 + 0.3 * 1000 = 1300, where the unsorted list would give 1600.
  summary.games = {game(0, 1000, 2, 5), game(1, 3000, 3, 0), game(2, 2000, 2, 10),
                   game(3, 4000, 4, 1)};
  // Its extreme values would show in the mean, the maximum or the longest chain if it were counted
  // there.
  GameResult broken = game(4, 999999, 9, 99);
  broken.finished = false;
  broken.problem = "no score panel after 3600 s";
  summary.games.push_back(broken);

  const nlohmann::json s = summaryToJson(summary, true);
  EXPECT_EQ(s["games"], 5);
  EXPECT_EQ(s["finished"], 4);
  EXPECT_DOUBLE_EQ(s["score"]["mean"].get<double>(), 2500);
  EXPECT_DOUBLE_EQ(s["score"]["median"].get<double>(), 2500);
  EXPECT_DOUBLE_EQ(s["score"]["p10"].get<double>(), 1300);
  EXPECT_DOUBLE_EQ(s["score"]["p90"].get<double>(), 3700);
  EXPECT_DOUBLE_EQ(s["score"]["max"].get<double>(), 4000);
  EXPECT_DOUBLE_EQ(s["longestChain"]["max"].get<double>(), 4);
  EXPECT_DOUBLE_EQ(s["bonusSeconds"]["mean"].get<double>(), 4);
  EXPECT_EQ(s["chainSteps"]["1"], 4);
  EXPECT_EQ(s["chainSteps"]["2"], 2);
  EXPECT_EQ(s["groupSizes"]["3"], 4);
  // Speed counts the unfinished game too: 5 games / 0.5 s = 10, and 5 * 60 s of play / 0.5 s =
  // 600.
  EXPECT_DOUBLE_EQ(s["gamesPerSecond"].get<double>(), 10);
  EXPECT_DOUBLE_EQ(s["timesRealTime"].get<double>(), 600);
  ASSERT_EQ(s["unfinished"].size(), 1u);
  EXPECT_EQ(s["unfinished"][0]["problem"], "no score panel after 3600 s");
  EXPECT_EQ(s["perGame"].size(), 5u);

  const std::string text = summaryText(summary);
  EXPECT_NE(text.find("5 games, greedy bot, seed 4, 2 jobs: 0.50 s, 10.0 games/s, 600x real time"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("mean 2500  median 2500  p10 1300  p90 3700  max 4000"), std::string::npos)
      << text;
  EXPECT_NE(text.find("game 4 did not finish: no score panel after 3600 s"), std::string::npos)
      << text;
}

TEST(SimReport, AResultCrossesThePipeUnchanged) {
  GameResult r = game(17, 1234, 5, 6);
  r.problem = "text with \"quotes\"";
  r.sweptPieces = 31;
  r.unattributed = 2;
  const GameResult back = resultFromJson(nlohmann::json::parse(resultToJson(r).dump()));
  EXPECT_EQ(resultToJson(back), resultToJson(r));
  // The JSON library's own exceptions do not derive from std::runtime_error, so resultFromJson has
  // to raise that type itself when fields are missing.
  EXPECT_THROW(resultFromJson(nlohmann::json::parse(R"({"index": 1})")), std::runtime_error);
}

}  // namespace
