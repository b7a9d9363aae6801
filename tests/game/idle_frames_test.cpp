// The real game draws a frame only when it looks different: the title, standing still, is drawn
// once; idle play is drawn when its clock reads another second. What is drawn is what drawing
// every frame would show.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "GameScene.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "gamesupport/GameTest.h"

namespace {

class IdleFrames : public testsupport::GameTest {
 protected:
  IdleFrames() : GameTest(640, 1136, true) {}

  std::vector<uint32_t> pixels() {
    const engine::Canvas* canvas = director().getCanvas();
    if (canvas == nullptr) {
      return {};
    }
    return std::vector<uint32_t>(canvas->pixels(),
                                 canvas->pixels() + canvas->width() * canvas->height());
  }

  // The frame last drawn equals the one a redraw now gives (in a frame of no time).
  void expectShownIsAFullRedraw() {
    const std::vector<uint32_t> shown = pixels();
    ASSERT_FALSE(shown.empty());
    director().setDrawsUnchangedFrames(true);
    step(0);
    director().setDrawsUnchangedFrames(false);
    EXPECT_TRUE(shown == pixels()) << "the frame shown is stale";
  }
};

TEST_F(IdleFrames, AStillTitleIsDrawnOnlyInItsFirstFrame) {
  launch();
  step(1.0 / 60);
  const uint64_t drawn = director().getDrawnFrames();
  EXPECT_GE(drawn, 1u);
  advance(10);
  EXPECT_EQ(director().getDrawnFrames(), drawn) << "ten seconds of a still title";
  EXPECT_EQ(director().getPresentedFrames(), director().getDrawnFrames());
  expectShownIsAFullRedraw();
}

TEST_F(IdleFrames, IdlePlayIsDrawnWhenItsClockReadsAnotherSecond) {
  launch();
  GameScene* scene = startPlayAndSettle();
  ASSERT_NE(scene, nullptr);
  advance(1.0);
  const uint64_t before = director().getDrawnFrames();
  std::set<std::string> readings;
  uint64_t drawnWithoutNewReading = 0;
  for (int frame = 0; frame < 10 * 60; ++frame) {
    const std::string reading = scene->lbl_tm->getString();
    const uint64_t drawn = director().getDrawnFrames();
    step(1.0 / 60);
    if (director().getDrawnFrames() != drawn && scene->lbl_tm->getString() == reading) {
      ++drawnWithoutNewReading;
    }
    readings.insert(scene->lbl_tm->getString());
  }
  EXPECT_GE(readings.size(), 10u) << "the clock ran";
  EXPECT_EQ(drawnWithoutNewReading, 0u) << "frames drawn though the clock read the same";
  EXPECT_LE(director().getDrawnFrames() - before, 11u);
  expectShownIsAFullRedraw();
}

TEST_F(IdleFrames, APausedBoardIsStillOnceItsMenuIsIn) {
  launch();
  GameScene* scene = startPlayAndSettle();
  ASSERT_NE(scene, nullptr);
  pressButton(scene->m_btn_pause);
  ASSERT_TRUE(scene->m_pause_state);
  advance(2.0);  // the menu slides in
  const uint64_t drawn = director().getDrawnFrames();
  advance(10);
  EXPECT_EQ(director().getDrawnFrames(), drawn) << "ten seconds of a paused board";
  expectShownIsAFullRedraw();
}

}  // namespace
