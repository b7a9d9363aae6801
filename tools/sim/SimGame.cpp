/*
 * Plays one game from title to score panel in simulated time, as fast as the frames can be
 * computed. Each pass of the loop first looks for a reason to stop, then sends touches, steps the
 * director by one frame and lets the scoring observer read what that frame changed. The session
 * lives in an inner block, so that it has ended before the replay text is written to its file.
 */
#include "SimGame.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "BotHand.h"
#include "Bots.h"
#include "ChaosGame.h"
#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "Outcome.h"
#include "ReplayRecorder.h"
#include "ScoringObserver.h"
#include "TopScene.h"

namespace tools {

namespace {
constexpr double kFrame = 1.0 / 60.0;
constexpr double kTitleWait = 0.5;
constexpr int kBotFinger = 1;
constexpr int kButtonFinger = 2;

bool scorePanelUp(const GameScene& scene) {
  // The button may not exist yet, so it is tested before it is asked whether it takes taps.
  return scene.m_gameover_animation && scene.m_btn_ok != nullptr && scene.m_btn_ok->canTakeTaps();
}
}  // namespace

GameResult playWholeGame(const SimGameSettings& settings) {
  if (settings.bot == "chaos") {
    return playChaosGame(settings);
  }
  GameResult result;
  result.index = settings.index;
  result.startSecond = settings.startSecond;
  std::unique_ptr<Bot> bot = makeBot(settings.bot, settings.botSeed);
  if (!bot) {
    result.problem = "there is no bot called '" + settings.bot + "'";
    return result;
  }
  // The text and its recorder are declared outside the session's block because the recorder is
  // still written to while the session ends.
  std::ostringstream replayText;
  std::optional<ReplayRecorder> recorder;
  BotHand hand(*bot, kBotFinger);
  ScoringObserver scoring;
  {
    SessionSettings session;
    session.startSecond = settings.startSecond;
    GameSession game(session);
    if (!game.launched()) {
      result.problem = "the game did not launch";
      return result;
    }
    engine::Director& director = game.director();
    if (!settings.replayPath.empty()) {
      recorder.emplace(replayText, settings.startSecond, currentRecords(), false);
      director.setInputObserver(&*recorder);
    }
    bool pressedStart = false;
    while (true) {
      const double now = director.getTotalTime();
      // The limit is in simulated seconds, so a stuck game stops at the same frame on a slow
      // machine as on a fast one.
      if (now > settings.maxSeconds) {
        result.problem = "no score panel after " + std::to_string(settings.maxSeconds) + " s";
        break;
      }
      GameScene* scene = game.game();
      if (scene != nullptr && scorePanelUp(*scene)) {
        result.finished = true;
        result.score = scene->m_score;
        break;
      }
      if (!pressedStart && game.title() != nullptr && now >= kTitleWait) {
        const FoundButton start = findButton("start");
        if (start.button == nullptr) {
          result.problem = "cannot press start: " + start.problem;
          break;
        }
        tapButton(*start.button, kButtonFinger);
        pressedStart = true;
      }
      if (scene != nullptr && !director.isInTransition()) {
        hand.beforeFrame(*scene, now);
      }
      director.stepFrame(kFrame);
      // The scene is fetched again because the step may have replaced or removed the one the hand
      // played on.
      if (GameScene* after = game.game()) {
        scoring.afterFrame(*after, kFrame, director.getTotalTime());
      }
    }
    // Read inside the block, as the director belongs to the session.
    result.seconds = director.getTotalTime();
    result.frames = director.getFrameCount();
  }  // the session ends here; a recorder writes its end record now

  result.touches = hand.touchesMade();
  addScoring(scoring, result);
  if (recorder) {
    std::ofstream out(settings.replayPath, std::ios::binary | std::ios::trunc);
    out << replayText.str();
    out.close();
    // Closing flushes the stream, so this test also catches a write that fails late. A problem the
    // game itself had is kept.
    if (!out && result.problem.empty()) {
      result.problem = "cannot write the replay '" + settings.replayPath + "'";
    }
  }
  return result;
}

}  // namespace tools
