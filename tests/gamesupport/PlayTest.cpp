/*
 * Lets tests run long stretches of the real game with buttons that can be tapped even when their
 * art is absent. Flat grey images go into the shared texture cache after the game is set up and
 * leave it only after the game is torn down. The board helpers write cells of the running play
 * scene through setCell, and the waits made here step the director frame by frame through
 * advanceUntil, which leaves the elapsed time in waited_.
 */
#include "gamesupport/PlayTest.h"

#include <cstdio>
#include <filesystem>

#include "GameScene.h"
#include "Piece.h"
#include "engine/Files.h"
#include "engine/Texture.h"
#include "engine/View.h"

namespace testsupport {

std::vector<StandInImage> StandInImages::buttons() {
  std::vector<StandInImage> images = {
      {"ok-hd.png", 200, 90},          {"ok_sel-hd.png", 200, 90},
      {"btn_fb_up.png", 80, 80},       {"btn_fb_dn.png", 80, 80},
      {"btn_tw_up.png", 80, 80},       {"btn_tw_dn.png", 80, 80},
      {"button_home.png", 300, 100},   {"button_home_down.png", 300, 100},
      {"button_resume.png", 300, 100}, {"button_resume_down.png", 300, 100},
      {"startgame-hd.png", 300, 120},  {"startgame_push-hd.png", 300, 120},
  };
  // The skin number follows a fixed "0", so skin 7 gives skin/pause_07.png.
  for (int skin = 0; skin < 10; ++skin) {
    images.push_back({"skin/pause_0" + std::to_string(skin) + ".png", 90, 90});
    images.push_back({"skin/pause_sel_0" + std::to_string(skin) + ".png", 90, 90});
  }
  return images;
}

void StandInImages::provide(const std::vector<StandInImage>& images) {
  for (const StandInImage& image : images) {
    // A real file wins, and skipping it here also keeps its name out of stoodIn_, so withdraw
    // leaves the cache alone when nothing was added.
    if (std::filesystem::exists(engine::files::assetPath(image.name))) {
      continue;
    }
    engine::Image flat;
    flat.width = image.width;
    flat.height = image.height;
    flat.pixels.assign(static_cast<size_t>(image.width) * image.height, 0xff808080u);
    engine::TextureCache::shared().add(image.name, std::move(flat));
    stoodIn_.push_back(image.name);
  }
}

void StandInImages::withdraw() {
  if (!stoodIn_.empty()) {
    engine::TextureCache::shared().clear();
    stoodIn_.clear();
  }
}

void PlayTest::SetUp() {
  GameTest::SetUp();
  standIns_.provide(StandInImages::buttons());
}

void PlayTest::TearDown() {
  GameTest::TearDown();  // every scene is gone before the textures are
  standIns_.withdraw();
}

bool PlayTest::advanceUntil(const std::function<bool()>& done, double maxSeconds) {
  const double interval = director().getAnimationInterval();
  waited_ = 0;
  // The condition is asked before the limit, so one that already holds costs no frame, and one
  // that comes true on the last frame still counts.
  while (!done()) {
    if (waited_ >= maxSeconds) {
      return false;
    }
    step(interval);
    waited_ += interval;
  }
  return true;
}

GameScene* PlayTest::startIdleGame() {
  GameScene* scene = startPlayAndFill();
  // The method returns a pointer, so it cannot use the ASSERT macros, which need a void function.
  if (scene == nullptr) {
    ADD_FAILURE() << "no play scene";
    return nullptr;
  }
  // The first fill may close groups and start cascades; wait until every check has ended and
  // no piece belongs to a pending or vanishing group.
  const bool idle = advanceUntil(
      [scene] {
        if (scene->m_group_cnt != 0) {
          return false;
        }
        for (const Piece* p : scene->m_ary_pieces) {
          if (p->m_action_state || p->m_score_animation_state || p->m_move_state ||
              p->rotation_state) {
            return false;
          }
        }
        return true;
      },
      30);
  EXPECT_TRUE(idle) << "the board did not come to rest";
  EXPECT_FALSE(scene->m_gameover_state) << "the clock ran out while the board settled";
  return scene;
}

void PlayTest::makeQuietBoard() {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  for (int idx = 0; idx < 48; ++idx) {
    const int column = idx % 6;
    const int row = idx / 6;
    // The parity of column plus row makes a checkerboard: cell 7 is column 1, row 1, sum 2, colour
    // 0, while its neighbours 1, 6, 8 and 13 have odd sums and get colour 1.
    setCell(idx, scene->m_ary_colors[(column + row) % 2], PIECE_DIRECTION_UP);
  }
}

void PlayTest::emptyBoard() {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  for (int idx = 0; idx < 48; ++idx) {
    setCell(idx, scene->m_ary_colors[0], PIECE_DIRECTION_UP, false);
  }
}

void PlayTest::startDrawing() {
  const engine::Size size = director().getVisibleSize();
  director().setView(std::make_unique<engine::OffscreenView>(static_cast<int>(size.width),
                                                             static_cast<int>(size.height), true));
}

// Call it only while the play scene runs, since the cells are read from game().
int PlayTest::occupiedCells() const {
  int n = 0;
  for (const PIECE_INFO& cell : game()->m_ary_piece_info) {
    n += cell.piece_state ? 1 : 0;
  }
  return n;
}

void PlayTest::playOutClock() {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(advanceUntil([scene] { return scene->m_gameover_state; }, 70))
      << "the clock did not run out";
}

void PlayTest::finishGameWithScore(int score) {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  emptyBoard();
  scene->m_score = score;
  char text[16];
  // Nine digits with leading zeros: 1234 becomes 000001234. Even the longest int fits in the
  // buffer.
  std::snprintf(text, sizeof text, "%09d", score);
  scene->lbl_score->setString(text);  // as scoring would have shown it
  // The limit is longer than playOutClock's because the wait also covers what happens between the
  // end of the clock and the submission.
  ASSERT_TRUE(advanceUntil([this] { return hostCalls().count("submitLastScore") > 0; }, 75))
      << "the score panel did not start";
}

}  // namespace testsupport
