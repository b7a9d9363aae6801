#include "host/LocalLeaderboard.h"

#include <string>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Storage.h"

namespace host {

namespace {

constexpr const char* kTag = "leaderboard";
constexpr const char* kBest = "LEADERBOARD_BEST";
constexpr const char* kHasBest = "LEADERBOARD_HAS_BEST";
constexpr const char* kLast = "LEADERBOARD_LAST";
constexpr const char* kHasLast = "LEADERBOARD_HAS_LAST";
// The history is a ring: its length, and the slot the next game goes to.
constexpr const char* kGames = "LEADERBOARD_GAMES";
constexpr const char* kNext = "LEADERBOARD_NEXT";

std::string slotKey(int slot, const char* field) {
  return "LEADERBOARD_GAME_" + std::to_string(slot) + "_" + field;
}

struct Ring {
  int games = 0;
  int next = 0;
};

// A ring header outside its bounds can only come from a damaged or foreign store; the history
// then starts again rather than reading slots that were never written.
Ring readRing(const engine::KeyValueStore& store) {
  Ring ring{store.getInteger(kGames), store.getInteger(kNext)};
  if (ring.games < 0 || ring.games > LocalLeaderboard::kHistorySize || ring.next < 0 ||
      ring.next >= LocalLeaderboard::kHistorySize) {
    engine::log(engine::LogLevel::Error, kTag,
                "the game history in the store is damaged (%s = %d, %s = %d); it starts again",
                kGames, ring.games, kNext, ring.next);
    return Ring{};
  }
  return ring;
}

}  // namespace

engine::KeyValueStore& LocalLeaderboard::store() const {
  return store_ != nullptr ? *store_ : engine::KeyValueStore::shared();
}

void LocalLeaderboard::submitBest(int score) {
  engine::KeyValueStore& kv = store();
  const std::optional<int> current = best();
  if (current.has_value() && *current >= score) {
    return;
  }
  kv.setInteger(kBest, score);
  kv.setInteger(kHasBest, 1);
}

void LocalLeaderboard::submitLast(int score, int date) {
  engine::KeyValueStore& kv = store();
  kv.setInteger(kLast, score);
  kv.setInteger(kHasLast, 1);
  const Ring ring = readRing(kv);
  // The entry first, then the header: the store commits in order, so an interrupted write
  // leaves the history as it was.
  kv.setInteger(slotKey(ring.next, "SCORE"), score);
  kv.setInteger(slotKey(ring.next, "DATE"), date);
  kv.setInteger(kNext, (ring.next + 1) % kHistorySize);
  kv.setInteger(kGames, ring.games < kHistorySize ? ring.games + 1 : kHistorySize);
}

std::optional<int> LocalLeaderboard::best() const {
  const engine::KeyValueStore& kv = store();
  return kv.getInteger(kHasBest) != 0 ? std::optional<int>(kv.getInteger(kBest)) : std::nullopt;
}

std::optional<int> LocalLeaderboard::last() const {
  const engine::KeyValueStore& kv = store();
  return kv.getInteger(kHasLast) != 0 ? std::optional<int>(kv.getInteger(kLast)) : std::nullopt;
}

std::vector<FinishedGame> LocalLeaderboard::history() const {
  const engine::KeyValueStore& kv = store();
  const Ring ring = readRing(kv);
  std::vector<FinishedGame> games;
  for (int i = 1; i <= ring.games; ++i) {
    const int slot = (ring.next - i + kHistorySize) % kHistorySize;
    games.push_back({kv.getInteger(slotKey(slot, "SCORE")), kv.getInteger(slotKey(slot, "DATE"))});
  }
  return games;
}

int dateNumber(std::time_t seconds) {
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return 0;
  }
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

void answerOnNextFrame(const std::function<void(int)>& answer, int score) {
  if (!answer) {
    return;
  }
  engine::Director::getInstance()->runOnNextFrame([answer, score] { answer(score); });
}

}  // namespace host
