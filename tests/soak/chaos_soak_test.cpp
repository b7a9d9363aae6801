// The chaos soak: whole sessions of the real game played by the chaos bot, every invariant
// checked after every frame. The work is cut into shards that CTest runs side by side; each
// shard plays sessions of ten games until it has its share of the games.
//   QT_SOAK_GAMES       games in all (default 2000)
//   QT_SOAK_SEED        the first seed (default 1); session k of shard s has seed
//                       QT_SOAK_SEED + s + k * kShards
//   QT_SOAK_REPLAY_DIR  where a violation's replay file goes (default: the test's temporary
//                       directory); the failure names it
//   QT_SOAK_REPLAY      a replay file to play again (the ChaosReplay test; skipped without it)
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "soak/support/ChaosSession.h"

namespace {

constexpr int kShards = 16;
constexpr int kGamesPerSession = 10;

long environmentNumber(const char* name, long fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::strtol(value, nullptr, 10) : fallback;
}

std::string replayFolder() {
  const char* given = std::getenv("QT_SOAK_REPLAY_DIR");
  std::string folder = given != nullptr && *given != '\0' ? given : ::testing::TempDir();
  std::filesystem::create_directories(folder);
  return folder + "/";
}

class ChaosSoak : public testing::TestWithParam<int> {};

TEST_P(ChaosSoak, EveryInvariantHoldsAfterEveryFrame) {
  const int shard = GetParam();
  const long games = environmentNumber("QT_SOAK_GAMES", 2000);
  const long first = environmentNumber("QT_SOAK_SEED", 1);
  const long share = (games + kShards - 1) / kShards;

  long played = 0;
  long frames = 0;
  int sessions = 0;
  for (long k = 0; played < share; ++k) {
    soak::SessionSetup setup =
        soak::soakSetup(static_cast<std::uint64_t>(first + shard + k * kShards));
    setup.games = static_cast<int>(std::min<long>(kGamesPerSession, share - played));
    setup.assets = QT_ASSET_DIR;
    const soak::SessionResult result = soak::runChaosSession(setup);
    ++sessions;
    frames += result.frames;
    played += result.finishedGames + result.gamesLeftEarly;
    if (!result.violation.empty()) {
      const std::string replay =
          replayFolder() + "chaos-seed-" + std::to_string(setup.seed) + ".replay";
      soak::writeReplay(replay, setup, result);
      FAIL() << "seed " << setup.seed << ", " << result.violation << "\nreplay: " << replay
             << "\nplay it again: QT_SOAK_REPLAY=" << replay
             << " soak_tests --gtest_filter=ChaosReplay.*";
    }
  }
  RecordProperty("games", static_cast<int>(played));
  RecordProperty("frames", static_cast<int>(frames));
  std::printf("shard %d: %ld games in %d sessions, %ld frames\n", shard, played, sessions, frames);
  EXPECT_GE(played, share);
}

INSTANTIATE_TEST_SUITE_P(Shards, ChaosSoak, testing::Range(0, kShards));

TEST(ChaosReplay, PlaysTheGivenReplayWithEveryCheck) {
  const char* file = std::getenv("QT_SOAK_REPLAY");
  if (file == nullptr || *file == '\0') {
    GTEST_SKIP() << "set QT_SOAK_REPLAY to a replay file";
  }
  soak::SessionSetup setup;
  std::vector<tools::Input> inputs;
  std::string error;
  ASSERT_TRUE(soak::readReplay(file, setup, inputs, error)) << error;
  setup.assets = QT_ASSET_DIR;
  const soak::SessionResult result = soak::replaySession(setup, inputs);
  EXPECT_EQ(result.violation, "") << file;
}

}  // namespace
