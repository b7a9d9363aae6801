// Touches on the board: which cell a touch lands on, which touches are refused, taps, holds
// and slides turning pieces, the direction read back from the angle, and touches on a pending
// group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::at;
using testsupport::countOf;
using testsupport::pieceIn;

// Frame length, in seconds, handed to stepUntil where a moment is measured. A measured time can be
// off by about one such frame, so kSlack allows two and a half of them.
constexpr double kFine = 0.001;
constexpr double kSlack = 0.0025;
// Lies outside the cells 0 to 47, so it serves twice: as the expected result of a refused touch,
// and as the value planted beforehand so that any write by the touch handler shows up.
constexpr int kNone = -99;

// Looks through the whole piece array rather than one cell, so a touch that turns the wrong piece
// is caught as well, including one in row 7.
bool anyTurning(GameScene* scene) {
  return std::any_of(std::begin(scene->m_ary_pieces), std::end(scene->m_ary_pieces),
                     [](const Piece* p) { return p->rotation_state; });
}

struct MappingCase {
  float x, y;
  int cell;  // kNone: refused
};

// The name becomes part of the generated test's name, so googletest requires it to be unique and
// made of letters, digits and underscores.
struct ScreenMapping {
  const char* name;
  int width, height;
  std::vector<MappingCase> cases;
};

// The screen size has to reach the base fixture's constructor, before startPlay builds the scene,
// because pitch and board offset both depend on it: 107 units a cell at 640 wide, 128.4 at 768.
class TouchMappingTest : public testsupport::GameTest,
                         public ::testing::WithParamInterface<ScreenMapping> {
 protected:
  TouchMappingTest() : GameTest(GetParam().width, GetParam().height) {}
};

// A cell spans half a pitch around its centre; truncation toward zero stretches row 0 and
// column 0 by one more pitch below and to the left. Row 7 is never touched.
TEST_P(TouchMappingTest, TouchLandsOnTheCellItsCoordinatesTruncateTo) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  for (const MappingCase& c : GetParam().cases) {
    // Each case starts from a newly set board. A piece still turning from an earlier accepted
    // touch would make anyTurning true and fail the next refused case.
    setBoardWith({});
    // Two separate records are primed here: m_sel_idx is the last cell whose piece accepted a
    // touch, while getSelNum is the cell the finger is on. They can differ after a slide onto row
    // 7, so both are checked.
    scene->m_sel_idx = kNone;
    setSelNum(kNone);
    setPressState(false);
    director().getTouchDispatcher().touchBegan(1, c.x, c.y);
    if (c.cell == kNone) {
      EXPECT_EQ(scene->m_sel_idx, kNone) << c.x << ", " << c.y;
      EXPECT_EQ(getSelNum(), kNone) << c.x << ", " << c.y;
      EXPECT_FALSE(isPress()) << c.x << ", " << c.y;
      EXPECT_FALSE(anyTurning(scene)) << c.x << ", " << c.y;
    } else {
      EXPECT_EQ(scene->m_sel_idx, c.cell) << c.x << ", " << c.y;
      EXPECT_EQ(getSelNum(), c.cell) << c.x << ", " << c.y;
      EXPECT_TRUE(isPress()) << c.x << ", " << c.y;
      EXPECT_TRUE(pieceIn(scene, c.cell)->rotation_state) << c.x << ", " << c.y;
    }
    // The finger is lifted after refused touches too, so the next case begins with a fresh touch
    // of finger 1 and not a second touchBegan for a finger already down.
    director().getTouchDispatcher().touchEnded(1, c.x, c.y);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Screens, TouchMappingTest,
    ::testing::Values(
        // Pitch 107; row r spans y from 192 + 107 r, column c spans x from 107 c.
        ScreenMapping{"DesignPage",
                      640,
                      1136,
                      {{53, 245, at(0, 0)},
                       {106.9f, 298.9f, at(0, 0)},
                       {107, 299, at(1, 1)},
                       {374, 566, at(3, 3)},
                       {639, 940.9f, at(5, 6)},
                       {53, 941, kNone},  // row 7
                       {53, 1100, kNone},
                       {53, 100, at(0, 0)},  // below the board, still row 0
                       {53, 85.1f, at(0, 0)},
                       {53, 85, kNone},
                       {-50, 245, at(0, 0)},  // left of the screen, still column 0
                       {-106.9f, 400, at(0, 1)},
                       {-107, 400, kNone},
                       {642, 245, kNone},
                       {-5000, -5000, kNone},
                       {1e9f, 500, kNone}}},
        // Pitch 128.4; the board is shifted up by 109: row r spans y from 0.2 + 128.4 r (row 7
        // from 899).
        ScreenMapping{"WideScreen",
                      768,
                      1024,
                      {{63.6f, 63.8f, at(0, 0)},
                       {200, 0.3f, at(1, 0)},
                       {200, -100, at(1, 0)},  // off the bottom of the screen
                       {200, -128.3f, kNone},
                       {767, 898.8f, at(5, 6)},
                       {767, 899.2f, kNone},
                       {128.5f, 128.8f, at(1, 1)}}}),
    [](const auto& info) { return std::string(info.param.name); });

class BoardTouchTest : public testsupport::SettledPlayTest {
 protected:
  // The rotation sound plays once at the start of each quarter turn, so its count tells how many
  // quarter turns were begun, which the final angle alone can't: one turn and five both end at 90
  // degrees.
  int effectCount(const char* file) const { return countOf(effects(), file); }
};

// Every refused touch leaves the finger state, the chosen cell and every piece as they were.
TEST_F(BoardTouchTest, RefusedTouchesChangeNothing) {
  // NaN makes every ordered comparison false, so a range check written as "reject if below or
  // above" would let it through to the conversion to a cell index. Hence its own case.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const engine::Vec2 onPiece = cellPoint(14);
  const struct Case {
    const char* what;
    std::function<void(GameScene*)> arrange;
    float x, y;
  } cases[] = {
      {"a piece of row 7", [](GameScene*) {}, 267, 245 + 7 * 107},
      {"an empty cell", [](GameScene* s) { s->m_ary_piece_info[14].piece_state = false; },
       onPiece.x, onPiece.y},
      {"a falling piece", [](GameScene* s) { pieceIn(s, 14)->m_move_state = true; }, onPiece.x,
       onPiece.y},
      {"a vanishing piece", [](GameScene* s) { pieceIn(s, 14)->m_score_animation_state = true; },
       onPiece.x, onPiece.y},
      {"while paused", [](GameScene* s) { s->m_pause_state = true; }, onPiece.x, onPiece.y},
      {"after the clock ran out", [](GameScene* s) { s->m_gameover_state = true; }, onPiece.x,
       onPiece.y},
      {"far above the screen", [](GameScene*) {}, 300, 5000},
      {"far right of the screen", [](GameScene*) {}, 1e9f, 300},
      {"not a number", [](GameScene*) {}, nan, 300},
  };
  for (const Case& c : cases) {
    setBoardWith({{14, "R^"}});
    // Must follow setBoardWith, which would otherwise overwrite the state the case has just
    // arranged on cell 14.
    c.arrange(scene_);
    scene_->m_sel_idx = kNone;
    setSelNum(kNone);
    setPressState(false);
    // Sounds and running actions are counted after the arrangement and just before the touch, so
    // only what the touch itself starts can change them.
    const size_t sounds = effects().size();
    const int actions = director().getActionManager().size();
    director().getTouchDispatcher().touchBegan(1, c.x, c.y);
    EXPECT_EQ(scene_->m_sel_idx, kNone) << c.what;
    EXPECT_EQ(getSelNum(), kNone) << c.what;
    EXPECT_FALSE(isPress()) << c.what;
    EXPECT_FALSE(anyTurning(scene_)) << c.what;
    EXPECT_EQ(director().getActionManager().size(), actions) << c.what;
    EXPECT_EQ(effects().size(), sounds) << c.what;
    director().getTouchDispatcher().touchEnded(1, c.x, c.y);
    // These two flags belong to the scene, not to a piece. Left set, they would refuse the later
    // touches for the wrong reason, and those cases would pass without testing their own
    // condition.
    scene_->m_pause_state = false;
    scene_->m_gameover_state = false;
  }
}

TEST_F(BoardTouchTest, ATapSwellsTurnsAQuarterAndSettlesIntoOneCheck) {
  setBoardWith({{14, "B^"}});
  Piece* piece = pieceIn(scene_, 14);
  const float SX = getScaleValX();
  tapCell(14);
  EXPECT_TRUE(piece->rotation_state);
  EXPECT_EQ(effectCount("sound/se_rotation.mp3"), 1);
  // A tap runs in three steps of 0.1 s: swell to twice the size, turn by 90 degrees, shrink back.
  // The checks fall on the borders between them, so at 0.1 s the scale is full and the angle still
  // 0.
  advance(0.1);
  EXPECT_FLOAT_EQ(piece->getScale(), 2 * SX);
  EXPECT_FLOAT_EQ(piece->getRotation(), 0);
  advance(0.1);
  EXPECT_FLOAT_EQ(piece->getRotation(), 90);
  EXPECT_FLOAT_EQ(piece->getScale(), 2 * SX);
  // rotation_state stays set through the shrinking, so it clears 0.1 s after the turn ends. The
  // direction in the cell and in the piece is compared only after that.
  const double settled = stepUntil([piece] { return !piece->rotation_state; }, 1, kFine);
  EXPECT_NEAR(settled, 0.1, kSlack);
  EXPECT_FLOAT_EQ(piece->getScale(), SX);
  EXPECT_EQ(scene_->m_ary_piece_info[14].direction, PIECE_DIRECTION_RIGHT);
  EXPECT_EQ(piece->m_direction, PIECE_DIRECTION_RIGHT);
  EXPECT_EQ(scene_->m_group_cnt, 0) << "the check found nothing and ended";
  EXPECT_EQ(scene_->m_score_weight, 1);
  EXPECT_EQ(effectCount("sound/se_rotation.mp3"), 1);
}

TEST_F(BoardTouchTest, TapsDuringATurnQueueQuarterTurnsForOneCheck) {
  setBoardWith({{14, "B^"}});
  Piece* piece = pieceIn(scene_, 14);
  tapCell(14);
  advance(0.05);
  tapCell(14);
  tapCell(14);
  // The first tap's turn is already under way and is not counted; only the two later taps are
  // queued.
  EXPECT_EQ(piece->m_rotation_cnt, 2);
  // Swell, three quarter turns, settle.
  const double settled = stepUntil([piece] { return !piece->rotation_state; }, 2, kFine);
  // Adds back the 0.05 s stepped before the later taps: 0.1 swell + 3 x 0.1 turning + 0.1 settling
  // = 0.5 s. Swelling or settling once per tap would take longer.
  EXPECT_NEAR(settled + 0.05, 0.5, kSlack);
  EXPECT_EQ(piece->m_rotation_cnt, 0);
  EXPECT_EQ(scene_->m_ary_piece_info[14].direction, PIECE_DIRECTION_LEFT);
  EXPECT_FLOAT_EQ(piece->getRotation(), 270);
  EXPECT_EQ(effectCount("sound/se_rotation.mp3"), 3);
}

TEST_F(BoardTouchTest, HoldingTheFingerDownKeepsThePieceTurning) {
  setBoardWith({{14, "B^"}});
  Piece* piece = pieceIn(scene_, 14);
  touchDown(14);
  advance(0.55);
  EXPECT_TRUE(piece->rotation_state);
  touchUp(14);
  EXPECT_FALSE(isPress());
  // Quarter turns end at 0.2, 0.3, 0.4, 0.5 and 0.6 s; the last one started with the finger
  // still down, then the piece settles.
  advance(0.2);
  EXPECT_FALSE(piece->rotation_state);
  // Five quarter turns make 450 degrees, which is read back as 90, so the piece ends up pointing
  // right.
  EXPECT_EQ(effectCount("sound/se_rotation.mp3"), 5);
  EXPECT_EQ(scene_->m_ary_piece_info[14].direction, PIECE_DIRECTION_RIGHT);
  EXPECT_FLOAT_EQ(piece->getRotation(), 90);
}

TEST_F(BoardTouchTest, SlidingTurnsEachPieceEnteredOnce) {
  setBoardWith({});
  touchDown(at(0, 2));
  advance(0.05);
  touchMove(at(1, 2));
  advance(0.05);
  touchMove(at(2, 2));
  EXPECT_EQ(scene_->m_sel_idx, at(2, 2));
  EXPECT_EQ(getSelNum(), at(2, 2));
  EXPECT_TRUE(isPress()) << "a slide leaves the finger-down flag alone";
  // The finger lifts 0.02 s after entering the third piece, well before that piece's quarter turn
  // ends at 0.2 s. If it were still down there at that moment, the piece would turn again.
  advance(0.02);
  touchUp(at(2, 2));
  advance(0.5);
  for (int column = 0; column < 3; ++column) {
    EXPECT_EQ(scene_->m_ary_piece_info[at(column, 2)].direction, PIECE_DIRECTION_RIGHT) << column;
  }
  EXPECT_EQ(scene_->m_ary_piece_info[at(3, 2)].direction, PIECE_DIRECTION_UP);
  EXPECT_EQ(effectCount("sound/se_rotation.mp3"), 3);
}

TEST_F(BoardTouchTest, SlidingBackOntoATurningPieceQueuesAnotherQuarterTurn) {
  setBoardWith({});
  touchDown(at(0, 2));
  advance(0.05);
  touchMove(at(1, 2));
  advance(0.05);
  touchMove(at(0, 2));
  // The first piece is only 0.1 s into its 0.2 s of swelling and turning, so the slide back adds
  // to its queue instead of starting a new turn. With the finger lifted at 0.12 s, holding adds
  // nothing: two quarter turns, up to down.
  EXPECT_EQ(pieceIn(scene_, at(0, 2))->m_rotation_cnt, 1);
  advance(0.02);
  touchUp(at(0, 2));
  advance(0.6);
  EXPECT_EQ(scene_->m_ary_piece_info[at(0, 2)].direction, PIECE_DIRECTION_DOWN);
  EXPECT_EQ(scene_->m_ary_piece_info[at(1, 2)].direction, PIECE_DIRECTION_RIGHT);
}

TEST_F(BoardTouchTest, AFingerSlidingOffTheBoardLetsThePieceStop) {
  setBoardWith({});
  Piece* piece = pieceIn(scene_, at(5, 6));
  touchDown(at(5, 6));
  advance(0.25);
  // Onto row 7: no piece turns there, but the held piece is no longer under the finger.
  touchMove(at(5, 7));
  // Moving onto row 7 updates the cell under the finger but not m_sel_idx, since no piece there
  // accepts the touch.
  EXPECT_EQ(getSelNum(), at(5, 7));
  EXPECT_EQ(scene_->m_sel_idx, at(5, 6));
  EXPECT_FALSE(pieceIn(scene_, at(5, 7))->rotation_state);
  advance(0.3);
  EXPECT_FALSE(piece->rotation_state);
  // The finger-down flag is still set, so what stopped the piece is that getSelNum no longer names
  // its cell. A piece goes on turning only while both hold.
  EXPECT_TRUE(isPress());
  // Quarter turns ended at 0.2 and 0.3 s; the finger had left during the second.
  EXPECT_EQ(scene_->m_ary_piece_info[at(5, 6)].direction, PIECE_DIRECTION_DOWN);
  touchUp(at(5, 7));
}

TEST_F(BoardTouchTest, ASecondFingerOnRowSevenDoesNotDisturbTheHeldPiece) {
  setBoardWith({});
  Piece* piece = pieceIn(scene_, at(2, 3));
  touchDown(at(2, 3), 1);
  advance(0.15);
  touchDown(at(4, 7), 2);
  // Unlike a slide onto row 7, a new touch there leaves getSelNum alone. Had it moved to the
  // second finger's cell, the held piece would stop at its next quarter turn.
  EXPECT_EQ(getSelNum(), at(2, 3));
  EXPECT_EQ(scene_->m_sel_idx, at(2, 3));
  advance(0.3);
  EXPECT_TRUE(piece->rotation_state) << "still held by the first finger";
  // Any finger that lifts clears the finger-down flag; the piece then settles.
  touchUp(at(4, 7), 2);
  EXPECT_FALSE(isPress());
  advance(0.3);
  EXPECT_FALSE(piece->rotation_state);
  touchUp(at(2, 3), 1);
  EXPECT_FALSE(pieceIn(scene_, at(4, 7))->rotation_state);
}

TEST_F(BoardTouchTest, TheNewDirectionIsReadFromTheAngleAndTheAngleSnapped) {
  const struct {
    float angle;
    PIECE_DIRECTION direction;
  } cases[] = {
      {0, PIECE_DIRECTION_UP},      {44.9f, PIECE_DIRECTION_UP},
      {45, PIECE_DIRECTION_RIGHT},  {134.9f, PIECE_DIRECTION_RIGHT},
      {135, PIECE_DIRECTION_DOWN},  {224.9f, PIECE_DIRECTION_DOWN},
      {225, PIECE_DIRECTION_LEFT},  {314.9f, PIECE_DIRECTION_LEFT},
      {315, PIECE_DIRECTION_UP},    {359.9f, PIECE_DIRECTION_UP},
      {360, PIECE_DIRECTION_UP},    {450, PIECE_DIRECTION_RIGHT},
      {990, PIECE_DIRECTION_LEFT},  {-90, PIECE_DIRECTION_LEFT},
      {-45.9f, PIECE_DIRECTION_UP}, {-46, PIECE_DIRECTION_LEFT},
      {-180, PIECE_DIRECTION_DOWN}, {-270, PIECE_DIRECTION_RIGHT},
  };
  for (const auto& c : cases) {
    setBoardWith({{14, "B^"}});
    Piece* piece = pieceIn(scene_, 14);
    piece->setRotation(c.angle);
    // Called directly, so the angle under test is read as set, without a turn animation changing
    // it first.
    scene_->procAfterRotation(14);
    EXPECT_EQ(scene_->m_ary_piece_info[14].direction, c.direction) << c.angle;
    EXPECT_EQ(piece->m_direction, c.direction) << c.angle;
    // Relies on the enumerators running clockwise from up = 0 to left = 3, so that left snaps to
    // 270.
    EXPECT_FLOAT_EQ(piece->getRotation(), static_cast<float>(c.direction * 90)) << c.angle;
  }
}

class PendingGroupTouchTest : public BoardTouchTest {
 protected:
  // A red pair made by turning the right piece: recorded about 0.3 s after the tap.
  void makePair() {
    setBoardWith({{at(1, 1), "R>"}, {at(2, 1), "Rv"}, {at(3, 1), "Rv"}});
    // m_in_idx is the slot the next recorded group will take, so it must be read before the tap.
    slot_ = scene_->m_in_idx;
    // Slots are reused in a ring of 50, so this one could still be marked from an earlier group.
    // Clearing it makes the wait below end on the new pair and not at once.
    scene_->m_group_state[slot_] = false;
    // Down to left makes the piece face its neighbour at column 1, which points right at it. The
    // third red piece points down and so stays out of the pair.
    tapCell(at(2, 1));
    GameScene* scene = scene_;
    const int slot = slot_;
    // stepUntil gives a negative time when the condition isn't met within the limit.
    ASSERT_GE(stepUntil([scene, slot] { return scene->m_group_state[slot]; }, 1, kFine), 0);
    ASSERT_EQ(scene_->m_in_idx, (slot_ + 1) % 50);
    ASSERT_TRUE(pieceIn(scene_, at(1, 1))->m_action_state);
    ASSERT_TRUE(pieceIn(scene_, at(2, 1))->m_action_state);
  }
  int slot_ = 0;
};

TEST_F(PendingGroupTouchTest, TouchingABlinkingMemberCancelsTheGroupAndTurnsThePiece) {
  makePair();
  advance(1.0);
  Piece* left = pieceIn(scene_, at(1, 1));
  Piece* right = pieceIn(scene_, at(2, 1));
  ASSERT_TRUE(left->m_spr_blink->isVisible());
  const int score = scene_->m_score;

  // The touch cancels the group at once: everything up to the rotation_state check is read with no
  // frame stepped in between. Slot, pieces and cells each carry their own mark of the group, and
  // all must be cleared, or the pieces could not join a later group cleanly.
  tapCell(at(1, 1));

  EXPECT_FALSE(scene_->m_group_state[slot_]);
  EXPECT_EQ(scene_->m_matched_cnt[slot_], 0);
  for (Piece* member : {left, right}) {
    EXPECT_FALSE(member->m_action_state);
    EXPECT_FALSE(member->m_spr_blink->isVisible());
    EXPECT_FALSE(member->m_blink_enable);
    EXPECT_EQ(member->getOpacity(), 255);
  }
  EXPECT_FALSE(scene_->m_matched_state[at(1, 1)]);
  EXPECT_FALSE(scene_->m_matched_state[at(2, 1)]);
  EXPECT_TRUE(left->rotation_state);

  // The delayed score step still fires, and shows nothing; the pieces never vanish.
  const std::string badgeText = scene_->m_lbl_scores[0]->getString();
  // Together with the 1.0 s above, this goes well past the 2.9 s or so between recording a group
  // and scoring it.
  advance(3.0);
  EXPECT_EQ(scene_->m_score, score);
  EXPECT_EQ(scene_->m_lbl_scores[0]->getString(), badgeText);
  EXPECT_EQ(director().getActionManager().count(scene_->m_spr_scores[0]), 0);
  for (Piece* member : {left, right}) {
    EXPECT_FALSE(member->m_score_animation_state);
    EXPECT_EQ(member->getOpacity(), 255);
    EXPECT_TRUE(member->isVisible());
  }
  EXPECT_EQ(scene_->m_ary_piece_info[at(1, 1)].direction, PIECE_DIRECTION_DOWN);
  EXPECT_TRUE(scene_->m_ary_piece_info[at(1, 1)].piece_state);
  EXPECT_TRUE(scene_->m_ary_piece_info[at(2, 1)].piece_state);
}

TEST_F(PendingGroupTouchTest, ASlideOverABlinkingMemberLeavesTheGroupAlone) {
  makePair();
  // The finger lands outside the pair on purpose: a touch that begins on a member would cancel the
  // group, whereas one that slides onto it only updates the cell under the finger.
  touchDown(at(1, 2));
  touchMove(at(1, 1));
  EXPECT_EQ(getSelNum(), at(1, 1));
  EXPECT_TRUE(scene_->m_group_state[slot_]);
  EXPECT_TRUE(pieceIn(scene_, at(1, 1))->m_action_state);
  EXPECT_FALSE(pieceIn(scene_, at(1, 1))->rotation_state);
  touchUp(at(1, 1));
}

// Turning a piece of the group's colour into it cancels the blinking group and records the
// larger group, searched from the old group's start cell, as one score entry.
TEST_F(PendingGroupTouchTest, TurningAPieceIntoTheGroupEnlargesIt) {
  // The pair's turned piece at column 2 is its start cell, which the search for the larger group
  // begins from further down.
  makePair();
  advance(1.0);
  tapCell(at(3, 1));  // down -> left, pointing at the pair
  GameScene* scene = scene_;
  const int next = (slot_ + 1) % 50;
  // Cleared for the same reason as in makePair: a leftover mark in this slot would end the wait
  // before the larger group exists.
  scene_->m_group_state[next] = false;
  const double recorded = stepUntil([scene, next] { return scene->m_group_state[next]; }, 1, kFine);
  ASSERT_GE(recorded, 0);
  EXPECT_FALSE(scene_->m_group_state[slot_]) << "the pair was cancelled";
  EXPECT_EQ(scene_->m_matched_cnt[slot_], 0);
  EXPECT_EQ(scene_->m_matched_cnt[next], 3);
  EXPECT_EQ(scene_->m_start_pieces[next][0], at(2, 1)) << "searched from the pair's start cell";
  // One entry of 3 cells, not the old 2 plus a new one, so the pair isn't paid for twice.
  EXPECT_EQ(scene_->m_score_val[next][0], 3);
  EXPECT_EQ(scene_->m_lbl_matched_cnt->getString(), "3 CO-NNECT");
  for (int column = 1; column <= 3; ++column) {
    EXPECT_TRUE(pieceIn(scene_, at(column, 1))->m_action_state) << column;
    // Members now name the new slot. If they kept the old one, a later touch would cancel the
    // wrong group.
    EXPECT_EQ(pieceIn(scene_, at(column, 1))->getMatchIdx(), next) << column;
  }
  // The pair's own score step comes and goes; 2.9 s after the larger group was recorded, it
  // scores once.
  const int score = scene_->m_score;
  // The pair was recorded about 1.3 s before the larger group, so its own score step falls due
  // about 1.6 s into this wait. An unchanged score at 2.85 s shows that it added nothing; the next
  // 0.1 s crosses 2.9 s and brings the 300.
  advance(2.85);
  EXPECT_EQ(scene_->m_score, score);
  advance(0.1);
  EXPECT_EQ(scene_->m_score, score + 300);
  EXPECT_EQ(scene_->m_lbl_scores[0]->getString(), "+300");
}

}  // namespace
