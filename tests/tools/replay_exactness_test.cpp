// A recording replays to the same game: the same frames, score and every cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "BoardFixture.h"
#include "ChildProcess.h"
#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "Outcome.h"
#include "ReplayFormat.h"
#include "ReplayPlayback.h"
#include "ReplayRecorder.h"
#include "SimCommand.h"
#include "SimGame.h"
#include "ToolsTest.h"

using namespace tools;

namespace {

// The session and the recorder's header must be given the same second, or the replay would start
// from another one than the recorded play.
constexpr std::time_t kStart = 1712345678;

class ReplayExactness : public toolstest::ToolsTest {
 protected:
  // Runs `play` on a fresh session while a recorder listens; returns the replay file's text.
  static std::string record(const std::function<void(GameSession&)>& play) {
    std::ostringstream text;
    // Declared outside the inner block so that the recorder outlives the session, which keeps a
    // pointer to it as its observer. The text is read after the session is gone but before the
    // recorder is, so the end record has to be written by then.
    std::optional<ReplayRecorder> recorder;
    {
      SessionSettings settings;
      settings.startSecond = kStart;
      settings.records = {{"BEST_SCORE", 777}};
      GameSession session(settings);
      // Made once the session exists, so that currentRecords() finds the 777 set above, and before
      // any play, so that no input is missed.
      recorder.emplace(text, kStart, currentRecords(), false);
      session.director().setInputObserver(&*recorder);
      play(session);
    }
    return text.str();
  }

  static Replay parse(const std::string& text) {
    std::istringstream in(text);
    // With false a recording that lacks its end throws instead of being read in part.
    return readReplay(in, "recorded", false);
  }

  static void expectReproduced(const Replay& replay) {
    ASSERT_TRUE(replay.end);
    const RunOutcome replayed = playReplayOffscreen(replay);
    EXPECT_EQ(firstDifference(*replay.end, replayed), "");
    // Asked separately because firstDifference leaves the records out.
    EXPECT_EQ(recordsDifference(*replay.end, replayed), "");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(replayed.games.size(), replay.end->games.size());
    for (size_t g = 0; g < replayed.games.size(); ++g) {
      EXPECT_EQ(replayed.games[g].score, replay.end->games[g].score);
      // Repeats what firstDifference covers, but names every cell that differs instead of the
      // first alone.
      for (int cell = 0; cell < 48; ++cell) {
        EXPECT_EQ(replayed.games[g].board[cell], replay.end->games[g].board[cell])
            << "game " << g + 1 << " cell " << cell;
      }
    }
  }

  // Half a second on the title, start, the slide, the banner and the first fill.
  static void startAndFill(GameSession& session) {
    session.director().advance(0.5);
    const FoundButton start = findButton("start");
    // An assertion in a helper returns from the helper only; it protects the dereference below,
    // and the calling test still goes on.
    ASSERT_NE(start.button, nullptr) << start.problem;
    tapButton(*start.button, 2);
    session.director().advance(0.3 + 2.7 + 3.9);
    ASSERT_NE(session.game(), nullptr);
  }
};

struct BotGame {
  const char* bot;
  std::uint64_t index;
};

// Takes the parameter through WithParamInterface, since TestWithParam would bring in a second
// ::testing::Test beside the one of the fixture.
class BotGameReplay : public ReplayExactness, public ::testing::WithParamInterface<BotGame> {};

TEST_P(BotGameReplay, AWholeBotGameReplaysToTheSameScoreAndBoard) {
  const std::string path = outputDir() + "/game.qtreplay";
  SimGameSettings settings;
  settings.index = GetParam().index;
  settings.bot = GetParam().bot;
  // The start second and the bot's seed both come from 5 and the index, so a parameter names the
  // same game on every run.
  settings.startSecond = gameStartSecond(5, GetParam().index);
  settings.botSeed = gameBotSeed(5, GetParam().index);
  settings.replayPath = path;
  const GameResult played = playWholeGame(settings);
  ASSERT_TRUE(played.finished) << played.problem;
  // A game with hardly any input would be reproduced too easily to show anything.
  ASSERT_GT(played.touches, 50);

  const Replay replay = readReplayFile(path, false);
  ASSERT_TRUE(replay.end);
  ASSERT_EQ(replay.end->games.size(), 1u);
  // The file is first held against the game as played, then the replay against the file, which
  // ties all three together.
  EXPECT_EQ(replay.end->games[0].score, played.score);
  EXPECT_EQ(replay.end->frames, played.frames);
  expectReproduced(replay);
}

INSTANTIATE_TEST_SUITE_P(Bots, BotGameReplay,
                         ::testing::Values(BotGame{"greedy", 0}, BotGame{"greedy", 7},
                                           BotGame{"random", 3}),
                         [](const auto& info) {
                           // greedy appears twice and test names must be unique, so the index is
                           // added: greedy0, greedy7, random3.
                           return std::string(info.param.bot) + std::to_string(info.param.index);
                         });

// Touches of every kind, several fingers, odd frame times, the pause menu, stopped mid-game.
void scriptedPlay(GameSession& session) {
  engine::Director& director = session.director();
  engine::TouchDispatcher& touches = session.touches();
  // Looks the game up at each call, so it may be used only while a game is on, which is why
  // startAndFill comes first.
  auto at = [&](int cell) { return cellPoint(session.game(), cell); };
  for (int cell : {3, 9, 15, 21, 27, 33, 8, 14}) {
    touches.touchBegan(1, at(cell).x, at(cell).y);
    director.stepFrame(0.0333);
    touches.touchEnded(1, at(cell).x, at(cell).y);
    director.advance(0.4);
  }
  // A slide across a row, held, with a second finger tapping meanwhile.
  touches.touchBegan(4, at(12).x, at(12).y);
  director.stepFrame(0.0071);
  touches.touchMoved(4, at(13).x, at(13).y);
  touches.touchBegan(5, at(40).x, at(40).y);
  director.stepFrame(0.05);
  touches.touchEnded(5, at(40).x, at(40).y);
  // Lands off the cell's own point by fractions, which the recording has to carry exactly.
  touches.touchMoved(4, at(14).x + 3.5f, at(14).y - 1.25f);
  director.advance(0.6);
  touches.touchEnded(4, at(14).x, at(14).y);
  touches.touchBegan(6, at(20).x, at(20).y);
  director.stepFrame(1.0 / 60.0);
  // Finger 6 goes without a touchEnded, so cancelling is replayed as an event of its own.
  touches.touchCancelled(6);
  director.advance(3.0);
  const FoundButton pause = findButton("pause");
  ASSERT_NE(pause.button, nullptr) << pause.problem;
  tapButton(*pause.button, 7);
  director.advance(1.0);
  const FoundButton resume = findButton("resume");
  ASSERT_NE(resume.button, nullptr) << resume.problem;
  tapButton(*resume.button, 7);
  director.advance(4.0);
  touches.touchBegan(1, at(2).x, at(2).y);  // still down when the recording stops
}

TEST_F(ReplayExactness, AScriptedSessionStoppedMidGameReplaysExactly) {
  const std::string text = record([](GameSession& session) {
    startAndFill(session);
    scriptedPlay(session);
  });
  const Replay replay = parse(text);
  ASSERT_TRUE(replay.end);
  EXPECT_EQ(replay.header.records.at("BEST_SCORE"), 777);
  EXPECT_EQ(replay.end->scene, "game");
  expectReproduced(replay);
}

TEST_F(ReplayExactness, ASessionThroughTwoGamesKeepsEachGamesOutcome) {
  const std::string text = record([](GameSession& session) {
    startAndFill(session);
    const FoundButton pause = findButton("pause");
    ASSERT_NE(pause.button, nullptr) << pause.problem;
    tapButton(*pause.button, 3);
    session.director().advance(1.0);
    const FoundButton home = findButton("home");
    ASSERT_NE(home.button, nullptr) << home.problem;
    tapButton(*home.button, 3);
    session.director().advance(1.0);
    // Works a second time only because home has led back to the title, where the start button is.
    startAndFill(session);
  });
  const Replay replay = parse(text);
  ASSERT_TRUE(replay.end);
  ASSERT_EQ(replay.end->games.size(), 2u);
  expectReproduced(replay);
}

TEST_F(ReplayExactness, AReplayWithOneTouchMovedDiverges) {
  Replay replay = parse(record([](GameSession& session) {
    startAndFill(session);
    scriptedPlay(session);
  }));
  // Move every touch of the first tap on the board by one cell to the right.
  int changed = 0;
  // Finger 1 first appears in the tap on cell 3, as startAndFill uses finger 2. Its first two
  // events are that tap's begin and end, so both move together and the tap stays a tap, one cell
  // over. The recorded end is left alone for the comparison.
  for (ReplayEvent& event : replay.events) {
    if (event.kind != ReplayEvent::Kind::Frame && event.id == 1 && changed < 2) {
      event.x += 107;
      ++changed;
    }
  }
  ASSERT_EQ(changed, 2);
  const RunOutcome replayed = playReplayOffscreen(replay);
  EXPECT_NE(firstDifference(*replay.end, replayed), "");
}

TEST_F(ReplayExactness, InAWindowAReplayReachesTheSameOutcomeAsOffscreen) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  // Long frames keep the window's real-time pace short.
  const std::string text = record([](GameSession& session) {
    engine::Director& director = session.director();
    for (int i = 0; i < 5; ++i) director.stepFrame(0.1);
    const FoundButton start = findButton("start");
    ASSERT_NE(start.button, nullptr) << start.problem;
    tapButton(*start.button, 2);
    // Seven seconds, just over the 6.9 that startAndFill allows from the tap to the filled board.
    for (int i = 0; i < 70; ++i) director.stepFrame(0.1);
    const CellPoint at = cellPoint(session.game(), 10);
    session.touches().touchBegan(1, at.x, at.y);
    director.stepFrame(0.05);
    session.touches().touchEnded(1, at.x, at.y);
    for (int i = 0; i < 30; ++i) director.stepFrame(0.1);
  });
  const Replay replay = parse(text);
  // The window is opened in a child process, which inherits the two variables set above. The
  // "played: " prefix tells an empty difference, which is success, from a replay that was cut
  // short.
  const std::optional<std::string> difference = toolstest::inChildProcess([&replay] {
    const std::optional<RunOutcome> shown = playReplayInWindow(replay);
    return shown ? "played: " + firstDifference(*replay.end, *shown) : std::string("cut short");
  });
  // Cleared before the assertions, since a failed one returns at once and would leave the
  // variables set for later tests.
  unsetenv("SDL_VIDEODRIVER");
  unsetenv("SDL_AUDIODRIVER");
  ASSERT_TRUE(difference) << "the window replay failed";
  EXPECT_EQ(*difference, "played: ");
}

}  // namespace
