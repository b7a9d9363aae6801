/*
 * Drives the offscreen game through whole sessions and reads the results from the scene labels,
 * the log and the SQLite file. Play advances frame by frame in simulated time, with taps drawn
 * from a seeded generator. playOneGame() goes from the title to the finished panel; leavePanel()
 * then returns to the title, and relaunch() begins a new session. The label readers use the
 * current scene without checking it, so the panel or title must be showing.
 */
#include "faults/support/FaultGame.h"

#include <sqlite3.h>

#include <cctype>
#include <random>

#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Storage.h"
#include "engine/View.h"

namespace faults {

namespace {
// A game lasts 60 s plus bonus seconds; this is far beyond any game a tapping player makes.
constexpr double kLongestGameSeconds = 900;

bool panelDone(const GameScene& scene) {
  return scene.m_gameover_animation && scene.m_btn_ok->getScaleX() >= getScaleValX();
}

// A missing key gives 0 and is no error. The error text is written only on failure and never
// cleared, so readWith() can pass one string to both queries and test it once.
int queryInteger(sqlite3* db, const char* key, std::string& error) {
  sqlite3_stmt* select = nullptr;
  int value = 0;
  if (sqlite3_prepare_v2(db, "SELECT value FROM integers WHERE key = ?1", -1, &select, nullptr) !=
      SQLITE_OK) {
    error = sqlite3_errmsg(db);
    return 0;
  }
  sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
  const int code = sqlite3_step(select);
  if (code == SQLITE_ROW) {
    value = sqlite3_column_int(select, 0);
  } else if (code != SQLITE_DONE) {
    error = sqlite3_errmsg(db);
  }
  sqlite3_finalize(select);
  return value;
}

DiskRecords readWith(const std::string& name, int flags) {
  DiskRecords records;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(name.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands back a handle even when opening fails; it carries the message and must
    // still be closed.
    records.error = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return records;
  }
  records.best = queryInteger(db, "BEST_SCORE", records.error);
  records.last = queryInteger(db, "LAST_SCORE", records.error);
  records.readable = records.error.empty();
  sqlite3_close(db);
  return records;
}
}  // namespace

void FaultGameTest::playOneGame(std::uint32_t seed) {
  if (title() == nullptr) {
    launch();
  }
  ASSERT_NE(title(), nullptr) << "no title scene to start from";
  ASSERT_NE(startPlayAndFill(), nullptr);
  playToPanel(seed);
}

void FaultGameTest::playToPanel(std::uint32_t seed, const std::function<void()>& afterFrame) {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr) << "no play scene";
  std::mt19937 random(seed);
  double played = 0;
  // Time played is simulated, so the 900 s limit means about 54000 frames, however fast the
  // machine runs them.
  auto frame = [&] {
    step(1.0 / 60);
    played += 1.0 / 60;
    if (afterFrame) {
      afterFrame();
    }
  };
  if (scene->m_pause_state) {
    for (int i = 0; i < 40; ++i) {
      frame();  // the pause menu slides in
    }
    pressButton(scene->m_btn_resume);
    ASSERT_FALSE(scene->m_pause_state) << "the resume button did not resume";
  }
  while (!panelDone(*scene)) {
    ASSERT_LT(played, kLongestGameSeconds) << "the game never reached its complete score panel";
    // At 60 frames a second, one chance in six makes about ten taps a second, on cells 0 to 41.
    if (!scene->m_gameover_state && random() % 6 == 0) {
      tapCell(static_cast<int>(random() % 42));
    }
    frame();
    // The loop condition reads through this pointer again, so the loop must stop as soon as
    // another scene has taken over.
    ASSERT_EQ(game(), scene) << "the play scene went away";
  }
}

void FaultGameTest::relaunch() {
  // The old scenes are dropped before the shared store closes, and the new view is in place before
  // the launch.
  director().reset();
  engine::KeyValueStore::closeShared();
  director().setView(std::make_unique<engine::OffscreenView>(width_, height_, drawFrames_));
  // The same application object, launched again: a second one would be a different program.
  ASSERT_NE(engine::Application::getInstance(), nullptr) << "relaunch before any launch";
  ASSERT_TRUE(engine::launchApplication(*engine::Application::getInstance()));
}

void FaultGameTest::leavePanel() {
  ASSERT_NE(game(), nullptr);
  pressButton(game()->m_btn_ok);
  advance(0.4);
  ASSERT_NE(title(), nullptr) << "OK did not lead back to the title";
}

bool FaultGameTest::panelComplete() const { return game() != nullptr && panelDone(*game()); }

int FaultGameTest::panelScore() const {
  return trailingNumber(game()->m_lbl_cur_score_val->getString());
}

int FaultGameTest::panelBest() const {
  return trailingNumber(game()->m_lbl_best_score_val->getString());
}

int FaultGameTest::titleLast() const {
  return trailingNumber(title()->lbl_last_score->getString());
}

int FaultGameTest::titleBest() const { return trailingNumber(title()->lbl_top_score->getString()); }

std::vector<std::string> FaultGameTest::linesTagged(const std::string& tag) const {
  std::vector<std::string> found;
  for (const std::string& line : logLines()) {
    // Matches only at the start of the line: the tag "store" takes "store: x" but not "restore:
    // x".
    if (line.rfind(tag + ": ", 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

// Walks back over the digits at the end: "A1:0045" gives 45, and "45 s" gives -1 because its last
// character is no digit. A number too large for int makes std::stoi throw.
int trailingNumber(const std::string& text) {
  std::size_t start = text.size();
  while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) {
    --start;
  }
  return start == text.size() ? -1 : std::stoi(text.substr(start));
}

DiskRecords readRecordsOnDisk(const std::string& file) {
  // If this attempt fails, the second one replaces the whole result, error text included.
  DiskRecords records = readWith(file, SQLITE_OPEN_READONLY);
  if (!records.readable) {
    // A read-only place cannot hold the shared-memory index a write-ahead log needs.
    records = readWith("file:" + file + "?immutable=1", SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  }
  return records;
}

}  // namespace faults
