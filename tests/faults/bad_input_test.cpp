// Bad input from the platform: frame times that are no times or far too long, touches at
// places that are not places, screens of odd shapes. Nothing crashes, the clock stays sane, the
// layout follows its formulas, and every game still reaches its score panel.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/View.h"
#include "faults/support/FaultGame.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The clock's members as a player would judge them, after any frame.
testing::AssertionResult clockSane(const GameScene& scene) {
  // This comes first because NaN compares false with everything: it would slip through the range
  // checks below, and converting it to int is undefined.
  if (!std::isfinite(scene.m_game_tm) || !std::isfinite(scene.m_end_tm) ||
      !std::isfinite(scene.m_refresh_tm)) {
    return testing::AssertionFailure() << "not finite: game " << scene.m_game_tm << ", end "
                                       << scene.m_end_tm << ", refresh " << scene.m_refresh_tm;
  }
  if (scene.m_end_tm < 0 || scene.m_refresh_tm < 0) {
    return testing::AssertionFailure()
           << "negative: end " << scene.m_end_tm << ", refresh " << scene.m_refresh_tm;
  }
  // The seconds left are whole and at most 60 less the full seconds played: after 12.7 s at most
  // 48, after 75 s exactly 0. Once the game is over they must be 0 whatever the clock says.
  if (scene.m_rest_tm < 0 ||
      scene.m_rest_tm > std::max(0, 60 - static_cast<int>(scene.m_game_tm)) ||
      (scene.m_gameover_state && scene.m_rest_tm != 0)) {
    return testing::AssertionFailure()
           << "seconds left " << scene.m_rest_tm << " after " << scene.m_game_tm << " s of play";
  }
  const std::string& shown = scene.lbl_tm->getString();
  // At least two characters and digits alone, so "7" and "-5" both fail.
  if (shown.size() < 2 || shown.find_first_not_of("0123456789") != std::string::npos) {
    return testing::AssertionFailure() << "the time label shows '" << shown << "'";
  }
  return testing::AssertionSuccess();
}

// --- frame times ----------------------------------------------------------------------------

enum class Phase { Title, Banner, Playing, Paused, ClockOut, Panel };

// The names become part of the test names, where googletest accepts only letters, digits and
// underscores.
const char* phaseName(Phase phase) {
  switch (phase) {
    case Phase::Title:
      return "Title";
    case Phase::Banner:
      return "Banner";
    case Phase::Playing:
      return "Playing";
    case Phase::Paused:
      return "Paused";
    case Phase::ClockOut:
      return "ClockOut";
    case Phase::Panel:
      return "Panel";
  }
  return "?";
}

struct FrameCase {
  const char* name;
  double dt;
  double counted;  // what the director takes it for
};

// Lets googletest print the case by name in a failure instead of as raw bytes.
void PrintTo(const FrameCase& frame, std::ostream* out) { *out << frame.name; }
void PrintTo(Phase phase, std::ostream* out) { *out << phaseName(phase); }

// Negative times, NaN and both infinities count as no time at all, and a finite time above 60 s
// counts as 60. Exactly 60 s passes unchanged, and so does the smallest positive double.
const FrameCase kFrames[] = {
    {"Zero", 0, 0},
    {"Negative", -1.0 / 60, 0},
    {"HugelyNegative", -1e300, 0},
    {"TenSeconds", 10, 10},
    {"AMinute", 60, 60},
    {"FarTooLong", 1e9, 60},
    {"NaN", kNaN, 0},
    {"Infinity", kInf, 0},
    {"MinusInfinity", -kInf, 0},
    {"Denormal", 4.9e-324, 4.9e-324},
};

class BadFrames : public faults::FaultGameTest,
                  public testing::WithParamInterface<std::tuple<FrameCase, Phase>> {
 protected:
  // Brings a fresh game to the phase.
  void reach(Phase phase) {
    launch();
    if (phase == Phase::Title) {
      return;
    }
    startPlay();
    if (phase == Phase::Banner) {
      advance(1.0);
      return;
    }
    // The phases after the banner all begin from here, 6.6 s into the game.
    advance(2.7 + 3.9);
    if (phase == Phase::Paused) {
      pressButton(game()->m_btn_pause);
      // A failed assertion leaves only this helper, not the test that called it, so the caller has
      // to look at HasFatalFailure afterwards.
      ASSERT_TRUE(game()->m_pause_state);
    }
    // Only ClockOut and Panel enter the loop, which relies on the order of the enumerators. Nobody
    // touches the board; up to 7200 frames of 1/60 s, 120 s in all, are given for the clock to run
    // out or the panel to be complete.
    for (int i = 0; i < 60 * 120 && phase >= Phase::ClockOut; ++i) {
      if (phase == Phase::ClockOut ? game()->m_gameover_state : panelComplete()) {
        return;
      }
      step(1.0 / 60);
    }
    // Playing and Paused skip the loop and pass here. The two later phases come this far only when
    // the loop ran out of frames.
    ASSERT_TRUE(phase < Phase::ClockOut) << "never reached " << phaseName(phase);
  }
};

TEST_P(BadFrames, AreCountedAsTheDirectorSaysAndTheGameEndsNormally) {
  const auto& [frame, phase] = GetParam();
  reach(phase);
  ASSERT_FALSE(HasFatalFailure());

  const double before = director().getTotalTime();
  const uint64_t framesBefore = director().getFrameCount();
  // There is no game on the title screen, so 0 stands in and the clock comparison below is
  // skipped.
  const float gameBefore = game() != nullptr ? game()->m_game_tm : 0;
  for (int i = 0; i < 3; ++i) {
    step(frame.dt);
    if (game() != nullptr) {
      ASSERT_TRUE(clockSane(*game())) << "after bad frame " << i;
    }
  }
  EXPECT_EQ(director().getFrameCount(), framesBefore + 3);
  // Three frames of 10 s add 30 s; three of 1e9 s add 180 s, 60 for each.
  EXPECT_DOUBLE_EQ(director().getTotalTime(), before + 3 * frame.counted);
  // The game clock must stand still in three cases: the frame counts as nothing, the game is
  // paused, or the panel is up.
  if (game() != nullptr &&
      (frame.counted == 0 || phase == Phase::Paused || phase == Phase::Panel)) {
    EXPECT_EQ(game()->m_game_tm, gameBefore) << "the clock moved without play time";
  }
  // A frame counted as it came is not reported; one that was changed is reported once for the
  // three frames. NaN equals nothing, so its comparison is false and it rightly expects a line.
  const int reports = logCount("director: ");
  EXPECT_EQ(reports, frame.counted == frame.dt ? 0 : 1) << "one line per kind of bad frame";

  if (title() != nullptr) {
    startPlay();
  }
  // In the Panel phase the game has already ended, so there is nothing left to play. The best
  // score is expected not to go below 0, even when the game's own score does.
  if (panelComplete()) {
    EXPECT_EQ(panelBest(), std::max(panelScore(), 0));
    return;
  }
  playToPanel(7, [this] {
    // The assertion returns from the lambda alone; the HasFatalFailure check after playToPanel is
    // what stops the test.
    if (game() != nullptr) {
      ASSERT_TRUE(clockSane(*game()));
    }
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(panelBest(), panelScore()) << "a fresh store: the game's score is the best";
}

// Ten frame times in six phases make 60 tests, with names such as NaNDuringPaused.
INSTANTIATE_TEST_SUITE_P(Table, BadFrames,
                         testing::Combine(testing::ValuesIn(kFrames),
                                          testing::Values(Phase::Title, Phase::Banner,
                                                          Phase::Playing, Phase::Paused,
                                                          Phase::ClockOut, Phase::Panel)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "During" +
                                  phaseName(std::get<1>(info.param));
                         });

// A 10 s frame in the middle of play moves the clock by exactly 10 s (no bonus can come in a
// frame that finds the board idle), and refreshes the board once, leaving the rest.
using FaultGame = faults::FaultGameTest;

TEST_F(FaultGame, ATenSecondFrameMovesTheClockTenSecondsAtOnce) {
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  const float game = scene->m_game_tm;
  const float refresh = scene->m_refresh_tm;
  step(10);
  EXPECT_FLOAT_EQ(scene->m_game_tm, game + 10);
  // One refresh takes 0.25 s off the time saved up. Starting from 0.1 s, a 10 s frame leaves 9.85
  // s, not the remainder after forty refreshes.
  EXPECT_FLOAT_EQ(scene->m_refresh_tm, refresh + 10 - 0.25f);
  // Here the seconds left must match exactly, not just stay within the limit: with 10.4 s played
  // they are 50.
  EXPECT_EQ(scene->m_rest_tm, 60 - static_cast<int>(scene->m_game_tm));
  char shown[8];
  std::snprintf(shown, sizeof shown, "%02d", scene->m_rest_tm);
  EXPECT_EQ(scene->lbl_tm->getString(), shown);
}

// --- touch coordinates ----------------------------------------------------------------------

struct Place {
  const char* name;
  float x, y;
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

// The places that are not finite come with one bad coordinate or two. The others are finite but
// far off or just outside the board; 1e30 does not even fit an int, so it cannot be turned into a
// cell number by a plain conversion.
const Place kPlaces[] = {
    {"NaN", NAN, 100},
    {"NaNY", 100, NAN},
    {"Infinite", INFINITY, INFINITY},
    {"MinusInfinite", -INFINITY, 300},
    {"Huge", 1e30f, 1e30f},
    {"HugeNegative", -1e30f, -1e30f},
    {"FloatMax", FLT_MAX, -FLT_MAX},
    {"JustBelowTheBoard", 300, -1},
    {"FarRight", 1e7f, 500},
};

class BadTouches : public faults::FaultGameTest, public testing::WithParamInterface<Place> {};

TEST_P(BadTouches, TurnNothingAndLeaveTheGamePlayable) {
  const Place& place = GetParam();
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  auto anyTurning = [scene] {
    for (Piece* piece : scene->m_ary_pieces) {
      if (piece->rotation_state) {
        return true;
      }
    }
    return false;
  };
  // No piece may be turning beforehand, or the checks below could not tell what the bad touch did.
  ASSERT_FALSE(anyTurning());
  const int selected = scene->m_sel_idx;
  engine::TouchDispatcher& touches = director().getTouchDispatcher();

  // A finger that is nowhere: down, moved, up.
  touches.touchBegan(3, place.x, place.y);
  touches.touchMoved(3, place.x, place.y);
  touches.touchEnded(3, place.x, place.y);
  step(1.0 / 60);
  EXPECT_FALSE(anyTurning());
  EXPECT_EQ(scene->m_sel_idx, selected);
  EXPECT_FALSE(isPress());

  // A finger that goes down on a piece and slides off to nowhere turns that piece once.
  touchDown(14, 4);
  // Finger 4 goes down on cell 14 at a proper place; only its move and its lift carry the bad one.
  touches.touchMoved(4, place.x, place.y);
  touches.touchEnded(4, place.x, place.y);
  EXPECT_EQ(scene->m_sel_idx, 14);
  advance(1.0);
  EXPECT_FALSE(anyTurning()) << "the turned piece stopped once the finger left";
  // Lifting a finger must free it even when the place of the lift is no place, or it would count
  // as held down from then on.
  EXPECT_EQ(touches.activeTouchCount(), 0);

  playToPanel(5, [this] { ASSERT_TRUE(clockSane(*game())); });
  ASSERT_FALSE(HasFatalFailure());
  // Five calls above carry the bad place, yet at most two lines may come of them. Places that give
  // no reason for a report log nothing, hence a limit and not an exact count.
  EXPECT_LE(logCount("touch: "), 2) << "one line per kind of bad touch";
}

INSTANTIATE_TEST_SUITE_P(Table, BadTouches, testing::ValuesIn(kPlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// --- screens --------------------------------------------------------------------------------

struct Screen {
  const char* name;
  int width, height;
};

void PrintTo(const Screen& screen, std::ostream* out) {
  *out << screen.width << " x " << screen.height;
}

const Screen kScreens[] = {
    {"Design", 640, 1136},
    {"OnePixel", 1, 1},
    {"TallAndNarrow", 100, 3000},
    {"WideAndLow", 3000, 100},
};

class OddScreens : public faults::FaultGameTest, public testing::WithParamInterface<Screen> {
 protected:
  // googletest sets the parameter before it builds the fixture, so GetParam can already be used
  // here.
  OddScreens() : FaultGameTest(GetParam().width, GetParam().height, true) {}

  // The design-page formulas, worked out here from the screen size alone.
  float W() const { return static_cast<float>(GetParam().width); }
  float H() const { return static_cast<float>(GetParam().height); }
  // Design units across, scaled by the width: on the 100-wide screen RX(107) is 16.71875. The
  // division is done in double and rounded to float once at the end.
  float RX(int n) const { return static_cast<float>(n * GetParam().width / 640.0); }
  float RY(int n) const { return static_cast<float>(n * GetParam().height / 1136.0); }
  float SX() const { return static_cast<float>(GetParam().width / 640.0); }
  float SY() const { return static_cast<float>(GetParam().height / 1136.0); }
  // Lifts the page when fewer than 142 design units are left above the 802 the board takes, both
  // scaled by the width. The design screen leaves 1136 - 802 = 334, so the shift is 0. At 3000 x
  // 100 the gap is 100 - 3759.375, cut to -3659, and the shift is 665.625 + 3659, cut to 4324.
  int posY() const {
    const int gap = static_cast<int>(H() - RX(802));
    return static_cast<float>(gap) < RX(142) ? static_cast<int>(RX(142) - static_cast<float>(gap))
                                             : 0;
  }
};

void expectAt(const engine::Node* node, float x, float y, const char* what) {
  EXPECT_FLOAT_EQ(node->getPosition().x, x) << what;
  EXPECT_FLOAT_EQ(node->getPosition().y, y) << what;
}

TEST_P(OddScreens, LayOutByTheFormulasAndPlayAWholeGame) {
  launch();
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(getScreenWidth(), GetParam().width);
  EXPECT_EQ(getScreenHeight(), GetParam().height);
  EXPECT_FLOAT_EQ(getScaleValX(), SX());
  EXPECT_FLOAT_EQ(getScaleValY(), SY());
  // The label takes the smaller of the two scales so that it keeps its proportions: at 3000 x 100
  // that is the height's 0.088, not the width's 4.6875.
  EXPECT_FLOAT_EQ(title()->lbl_last_score->getScaleX(), std::min(SX(), SY()) * 0.7f);
  advance(0.5);

  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->m_pos_y, posY());
  const float ratio = W() / H();
  const float shift = static_cast<float>(posY());
  // The layout is chosen by width over height. The one-pixel screen (1) and the wide one (30) come
  // in here; the design screen (0.563) and the narrow one (0.033) take the last branch.
  if (ratio > 0.67) {
    expectAt(scene->m_btn_pause, 0.5f * W(), RY(980) + shift, "pause button");
    EXPECT_FLOAT_EQ(scene->m_btn_pause->getScaleX(), SX() * 0.7f);
    expectAt(scene->lbl_score, RX(620), RY(970) + shift, "score label");
    expectAt(scene->lbl_tm, RX(50), RY(970) + shift, "time label");
  } else if (ratio > 0.6) {
    expectAt(scene->m_btn_pause, 0.5f * W(), RY(1030) + shift, "pause button");
  } else {
    // In this layout the pause button stands near the bottom and does not move with the shift,
    // unlike the labels.
    expectAt(scene->m_btn_pause, RX(592), RY(138), "pause button");
    expectAt(scene->lbl_score, RX(620), RY(1010) + shift, "score label");
    expectAt(scene->lbl_tm, RX(80), RY(1010) + shift, "time label");
  }
  expectAt(scene->lbl_rest_time, 0.5f * W(), 0.5f * H(), "countdown");

  advance(2.7 + 3.9);
  int placed = 0;
  for (int idx = 0; idx < 48; ++idx) {
    // A cell names its piece by index, so the piece's place has to be worked out from the cell and
    // not from its position in the piece array.
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    const Piece* piece = scene->m_ary_pieces[cell.piece_idx];
    // Empty cells are passed over, and so are pieces that are moving or animated, which need not
    // stand at their cell's place.
    if (!cell.piece_state || piece->m_move_state || piece->m_action_state ||
        piece->m_score_animation_state) {
      continue;
    }
    const float x = RX(53) + RX(107) * static_cast<float>(cellColumn(idx));
    // The rows are measured down from the top edge and spaced by the width's scale, like the
    // columns, so cells stay square on any screen. On the design screen row 2 stands at 1136 - 891
    // + 214 = 459.
    const float y = H() - RX(891) + RX(107) * static_cast<float>(cellRow(idx)) + shift;
    expectAt(piece, x, y, ("piece of cell " + std::to_string(idx)).c_str());
    ++placed;
  }
  // More than half of the 48 cells must have been compared, so the loop cannot pass by skipping
  // them.
  EXPECT_GT(placed, 24) << "most of the first fill stands in its cells";
  EXPECT_NE(director().getCanvas(), nullptr) << "frames are drawn at this size";

  // The middle of the game is played without drawing, to keep the test quick; the end is drawn.
  const auto view = [this](bool drawn) {
    director().setView(
        std::make_unique<engine::OffscreenView>(GetParam().width, GetParam().height, drawn));
  };
  view(false);
  bool drawingAgain = false;
  playToPanel(3, [&] {
    ASSERT_TRUE(clockSane(*game()));
    // The flag makes the change back to a drawn view happen once, on the first check after the
    // game is over, and not on each one that follows.
    if (!drawingAgain && game()->m_gameover_state) {
      view(true);
      drawingAgain = true;
    }
  });
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_NE(director().getCanvas(), nullptr);
  EXPECT_EQ(panelBest(), panelScore());
  EXPECT_GE(panelScore(), 0);
  saveScreenshot(std::string("odd-screen-") + GetParam().name + ".png");
}

INSTANTIATE_TEST_SUITE_P(Table, OddScreens, testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
