// The piece sprite: its look, its tint and direction, the blink chain, the match animation
// and its frames, and how a turn ends when the clock runs out.
#include "Piece.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "GameScene.h"
#include "common.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::at;
using testsupport::countOf;
using testsupport::pieceIn;

constexpr double kFine = 0.001;
constexpr double kSlack = 0.0025;

// Pieces of a play scene whose banner still runs: no clock, no refill, no refresh.
class PieceTest : public testsupport::PlaySceneScreenTest {
 protected:
  void SetUp() override {
    testsupport::PlaySceneScreenTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    setBoardWith({});
  }
};

TEST_P(PieceTest, ANewPieceIsVisibleWithHiddenOverlaysAboveThePieces) {
  Piece* piece = new Piece(scene_);
  piece->autorelease();
  EXPECT_TRUE(piece->isVisible()) << "only the board hides a new piece";
  EXPECT_EQ(piece->getParent(), scene_);
  EXPECT_EQ(piece->getLocalZOrder(), 0);
  EXPECT_EQ(textureName(piece), "piece_normal.png");
  EXPECT_FLOAT_EQ(piece->getScale(), getScaleValX());
  for (engine::Sprite* overlay : {piece->m_spr_blink, piece->m_spr_animate}) {
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(overlay->getParent(), scene_) << "overlays do not turn with the piece";
    EXPECT_EQ(overlay->getLocalZOrder(), 10);
    EXPECT_EQ(textureName(overlay), "piece_score1.png");
  }
  EXPECT_EQ(piece->m_color, PIECE_COLOR_Black);
  EXPECT_EQ(piece->m_direction, PIECE_DIRECTION_UP);
  EXPECT_FALSE(piece->m_action_state || piece->rotation_state || piece->m_move_state ||
               piece->m_score_animation_state || piece->m_blink_enable || piece->m_sound_enable);
  EXPECT_EQ(piece->m_rotation_cnt, 0);
}

TEST_P(PieceTest, EveryColourTintsThePieceAndBothOverlays) {
  const engine::Color3B tints[13] = {
      {27, 12, 21},    {21, 77, 160},  {67, 195, 203},  {83, 176, 160}, {249, 150, 201},
      {135, 131, 131}, {223, 0, 4},    {243, 228, 234}, {253, 238, 0},  {255, 109, 109},
      {219, 35, 201},  {203, 185, 67}, {178, 178, 178},
  };
  Piece* piece = pieceIn(scene_, 0);
  for (int colour = 0; colour < 12; ++colour) {
    piece->setPieceColor(static_cast<PIECE_COLOR>(colour));
    EXPECT_EQ(piece->m_color, colour);
    EXPECT_EQ(piece->getColor(), tints[colour]) << colour;
    EXPECT_EQ(piece->m_spr_blink->getColor(), tints[colour]) << colour;
    EXPECT_EQ(piece->m_spr_animate->getColor(), tints[colour]) << colour;
  }
  // The pause grey is laid over the piece without changing its colour.
  piece->setPieceColor(PIECE_COLOR_Red);
  piece->setPieceColor(PIECE_COLOR_Shadow);
  EXPECT_EQ(piece->m_color, PIECE_COLOR_Red);
  EXPECT_EQ(piece->getColor(), tints[12]);
  EXPECT_EQ(piece->m_spr_blink->getColor(), tints[12]);
  EXPECT_EQ(piece->m_spr_animate->getColor(), tints[12]);
}

TEST_P(PieceTest, DirectionIsStoredAndDrawnOnlyWhenAsked) {
  Piece* piece = pieceIn(scene_, 0);
  piece->setRotation(37);
  piece->setPieceDirection(PIECE_DIRECTION_LEFT);
  EXPECT_FLOAT_EQ(piece->getRotation(), 37);
  piece->setPieceRotation();
  EXPECT_FLOAT_EQ(piece->getRotation(), 270);
  piece->setRotation(1000);
  piece->setPieceDirection(PIECE_DIRECTION_DOWN);
  piece->setPieceRotation();
  EXPECT_FLOAT_EQ(piece->getRotation(), 180) << "absolute, whatever a turn left behind";
}

// The frames of the match animation come from the piece's 0.1 s timer: 4, 4, 4, 2, 3, 4, then
// the overlay goes away; the piece fades out by 0.6 s.
TEST_P(PieceTest, MatchAnimationFrames) {
  Piece* piece = pieceIn(scene_, at(2, 3));
  piece->m_action_state = true;
  piece->matchAnimation(false);
  EXPECT_FALSE(piece->m_action_state);
  EXPECT_TRUE(piece->m_score_animation_state);
  EXPECT_TRUE(piece->m_spr_animate->isVisible());
  EXPECT_EQ(piece->m_spr_animate->getPosition(), piece->getPosition());
  EXPECT_FLOAT_EQ(piece->m_spr_animate->getScale(), 0.19f) << "absolute, not times SX";
  EXPECT_EQ(textureName(piece->m_spr_animate), "piece_score4.png");

  std::vector<std::string> frames;
  for (int tick = 1; tick <= 6; ++tick) {
    advance(0.1);
    frames.push_back(textureName(piece->m_spr_animate));
    EXPECT_TRUE(piece->m_spr_animate->isVisible()) << tick;
    EXPECT_EQ(piece->m_animation_idx, tick);
  }
  EXPECT_EQ(frames,
            (std::vector<std::string>{"piece_score4.png", "piece_score4.png", "piece_score4.png",
                                      "piece_score2.png", "piece_score3.png", "piece_score4.png"}));
  EXPECT_EQ(piece->getOpacity(), 0);
  advance(0.1);
  EXPECT_FALSE(piece->m_spr_animate->isVisible());
  EXPECT_EQ(piece->m_animation_idx, 0);
  EXPECT_TRUE(piece->isVisible()) << "a vanished piece stays, fully transparent";
  advance(0.5);
  EXPECT_FALSE(piece->m_spr_animate->isVisible());
  EXPECT_EQ(piece->m_animation_idx, 0) << "the timer stopped";
}

// Neither overlay is taken away while it still shows: the ring of a blinking group has faded
// out by the end of its last growth, where the burst takes over, and the burst by its seventh
// frame tick. Frame by frame, as drawn.
TEST_P(PieceTest, EveryOverlayHasFadedOutByTheFrameItIsHidden) {
  struct Case {
    const char* what;
    bool ring;   // the blink chain's ring, else the burst
    bool blink;  // from the blink chain, else straight into the match animation
    double hiddenAt;
  };
  const Case cases[] = {{"ring", true, true, 2.65},
                        {"burst", false, false, 0.7},
                        {"burst after a blink", false, true, 3.35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Piece* piece = pieceIn(scene_, at(2, 3));
    piece->stopBlinkAction();
    piece->m_action_state = true;
    engine::Sprite* overlay = c.ring ? piece->m_spr_blink : piece->m_spr_animate;
    if (c.blink) {
      piece->blinkAnimation();
    } else {
      piece->matchAnimation(false);
    }
    int lastShown = -1;
    const double hidden = stepUntil(
        [&] {
          if (overlay->isVisible()) {
            lastShown = overlay->getOpacity();
          }
          // The burst of a blinking group comes up when the ring goes: wait for it to show.
          return lastShown >= 0 && !overlay->isVisible();
        },
        4.0);
    ASSERT_GE(hidden, 0) << "never hidden";
    EXPECT_NEAR(hidden, c.hiddenAt, 0.02) << "the timing stays";
    EXPECT_LE(lastShown, 16) << "the last frame that shows it is nearly clear";
    EXPECT_EQ(static_cast<int>(overlay->getOpacity()), 0) << "and it is clear when taken away";
    advance(1.5);
  }
}

TEST_P(PieceTest, MatchAnimationOfTheEndOfTheGameHidesThePiece) {
  Piece* piece = pieceIn(scene_, at(2, 3));
  piece->matchAnimation(true);
  advance(0.6);
  EXPECT_TRUE(piece->isVisible());
  advance(0.1);
  EXPECT_FALSE(piece->isVisible());
}

TEST_P(PieceTest, StoppingTheBlinkMidwayRestoresThePieceAndNothingFollows) {
  Piece* piece = pieceIn(scene_, at(2, 3));
  piece->setSoundEnable(true);
  piece->m_action_state = true;
  piece->blinkAnimation();
  EXPECT_TRUE(piece->m_spr_blink->isVisible());
  advance(1.3);
  piece->setOpacity(90);
  const size_t sounds = effects().size();
  piece->stopBlinkAction();
  EXPECT_FALSE(piece->m_blink_enable);
  EXPECT_FALSE(piece->m_spr_blink->isVisible());
  EXPECT_FALSE(piece->m_spr_animate->isVisible());
  EXPECT_EQ(piece->getOpacity(), 255);
  advance(3.0);
  EXPECT_FALSE(piece->m_spr_blink->isVisible());
  EXPECT_FALSE(piece->m_score_animation_state) << "no match animation starts";
  EXPECT_EQ(effects().size(), sounds);
  EXPECT_EQ(director().getActionManager().count(piece->m_spr_blink), 0);
}

TEST_P(PieceTest, ATurnInProgressWhenTheClockRunsOutIsTheLast) {
  Piece* piece = pieceIn(scene_, at(2, 3));
  touchDown(at(2, 3));
  advance(0.45);  // swell, then quarter turns ending at 0.2, 0.3, 0.4
  scene_->m_gameover_state = true;
  piece->addRotationCount();
  advance(0.05);  // the quarter turn in progress ends at 0.5 s
  EXPECT_TRUE(piece->rotation_state);
  advance(0.1);  // and the piece settles, with a turn queued and the finger still down
  EXPECT_FALSE(piece->rotation_state);
  EXPECT_TRUE(isPress());
  EXPECT_FLOAT_EQ(piece->getRotation(), 0) << "four quarter turns, snapped";
  EXPECT_EQ(countOf(effects(), "sound/se_rotation.mp3"), 4);
  touchUp(at(2, 3));
}

TEST_P(PieceTest, WithTheSoundOffPiecesTurnAndVanishSilently) {
  setSoundEnable(false);
  audio().clear();
  Piece* piece = pieceIn(scene_, at(2, 3));
  tapCell(at(2, 3));
  advance(0.3);
  EXPECT_FALSE(piece->rotation_state);
  EXPECT_FLOAT_EQ(piece->getRotation(), 90);
  Piece* other = pieceIn(scene_, at(4, 3));
  other->setSoundEnable(true);
  other->m_match_idx = 60;  // reported to the scene, which ignores a slot it does not have
  other->blinkAnimation();
  advance(2.65 + 0.95);
  EXPECT_TRUE(other->m_score_animation_state);
  EXPECT_EQ(other->getOpacity(), 0);
  EXPECT_TRUE(effects().empty());
}

// A group made by a turn, from the moment it is recorded: flash, four growths and three
// shrinks, the waiting sound from the first member only, the match animation at 2.65 s, the
// score at 2.9 s, and the end of the group reported once, by the first member, at 3.55 s.
class GroupLifeTest : public testsupport::SettledPlayTest {};

TEST_F(GroupLifeTest, BlinkMatchScoreAndEndOnTheClock) {
  setBoardWith({{at(1, 2), "R>"}, {at(2, 2), "Rv"}});
  const int slot = scene_->m_in_idx;
  scene_->m_group_state[slot] = false;
  tapCell(at(2, 2));
  GameScene* scene = scene_;
  ASSERT_GE(stepUntil([scene, slot] { return scene->m_group_state[slot]; }, 1, kFine), 0);
  audio().clear();
  const int score = scene_->m_score;
  Piece* first = pieceIn(scene_, scene_->m_matched_pieces[slot][0]);
  Piece* second = pieceIn(scene_, scene_->m_matched_pieces[slot][1]);
  ASSERT_TRUE(first->m_sound_enable);
  ASSERT_FALSE(second->m_sound_enable);
  const float SX = getScaleValX();

  std::map<std::string, double> firstTime;
  auto note = [&firstTime](const std::string& what, double t) { firstTime.emplace(what, t); };
  double t = 0;
  float scaleAt055 = 0, scaleAt085 = 0, scaleAt115 = 0;
  while (t < 5.0) {
    step(kFine);
    t += kFine;
    for (const std::string& effect : effects()) {
      note(effect, t);
    }
    if (std::abs(t - 0.55) < kFine / 2) scaleAt055 = first->m_spr_blink->getScale();
    if (std::abs(t - 0.85) < kFine / 2) scaleAt085 = first->m_spr_blink->getScale();
    if (std::abs(t - 1.15) < kFine / 2) scaleAt115 = first->m_spr_blink->getScale();
    if (first->m_score_animation_state) note("match", t);
    if (!first->m_spr_blink->isVisible()) note("blink hidden", t);
    if (scene_->m_score != score) note("score", t);
    if (scene_->m_matched_cnt[slot] == 0) note("cleared", t);
    if (scene_->m_in_idx != (slot + 1) % 50) note("refill check", t);
  }
  EXPECT_NEAR(scaleAt055, 0.12f * SX, 0.002);
  EXPECT_NEAR(scaleAt085, 0.18f * SX, 0.002);
  EXPECT_NEAR(scaleAt115, 0.12f * SX, 0.002);
  EXPECT_NEAR(firstTime["sound/se_waiting.wav"], 0.85, kSlack);
  EXPECT_NEAR(firstTime["match"], 2.65, kSlack);
  EXPECT_NEAR(firstTime["blink hidden"], 2.65, kSlack);
  EXPECT_NEAR(firstTime["sound/se_pop.wav"], 2.65, kSlack);
  EXPECT_NEAR(firstTime["score"], 2.9, kSlack);
  EXPECT_NEAR(firstTime["cleared"], 2.65 + 0.9, kSlack);
  EXPECT_NEAR(firstTime["refill check"], 2.65 + 0.9 + 1.05, kSlack);
  EXPECT_EQ(scene_->m_score, score + 100);
  // Only the first member speaks for the group, and it reports its end once: one refill.
  EXPECT_EQ(countOf(effects(), "sound/se_waiting.wav"), 1);
  EXPECT_EQ(countOf(effects(), "sound/se_pop.wav"), 1);
  EXPECT_EQ(scene_->m_in_idx, (slot + 2) % 50) << "exactly one refill check in 5 s";
}

INSTANTIATE_TEST_SUITE_P(Screens, PieceTest,
                         ::testing::Values(testsupport::kDesignPage, testsupport::kFourByThree),
                         testsupport::screenName);

}  // namespace
