/*
 * Plays one game with the chaos bot and reports how it went. Each turn of the loop lets the bot
 * apply its touches, steps the director by the frame's dt, then shows the result to the scoring
 * observer and the session checker. The loop ends when the checker counts a game as finished or
 * left early, when it reports something broken, or at the frame limit. The replay text gathers in
 * memory, and whether there was a violation decides if and where it is written.
 */
#include "ChaosGame.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "ChaosBot.h"
#include "GameScene.h"
#include "GameSession.h"
#include "Invariants.h"
#include "Outcome.h"
#include "ReplayRecorder.h"
#include "ScoringObserver.h"

namespace tools {

namespace {
// A game the bot does not end within this many frames is a problem of its own.
constexpr std::uint64_t kMaxFrames = 2'000'000;
}  // namespace

GameResult playChaosGame(const SimGameSettings& settings) {
  GameResult result;
  result.index = settings.index;
  result.startSecond = settings.startSecond;
  // Declared outside the block because both are needed after the session, the recorder and the
  // checker have been destroyed.
  std::ostringstream replayText;
  std::string violation;
  {
    SessionSettings sessionSettings;
    sessionSettings.startSecond = settings.startSecond;
    GameSession session(sessionSettings);
    if (!session.launched()) {
      result.problem = "the game did not launch";
      return result;
    }
    engine::Director& director = session.director();
    ReplayRecorder recorder(replayText, settings.startSecond, currentRecords(), false);
    director.setInputObserver(&recorder);
    SessionChecker checker([&session] { return session.host().count("submitLastScore"); });
    ChaosBot bot(settings.botSeed);
    ScoringObserver scoring;
    std::vector<Input> inputs;
    std::uint64_t frames = 0;
    while (checker.finishedGames() + checker.gamesLeftEarly() == 0) {
      if (frames >= kMaxFrames) {
        violation = "the game did not end within " + std::to_string(kMaxFrames) + " frames";
        break;
      }
      inputs.clear();
      bot.nextFrame(inputs);  // touches go in as the bot makes them; the frame is last
      // The checkers get the time the director's own clock advanced, not the dt the bot asked for.
      const double before = director.getTotalTime();
      director.stepFrame(inputs.back().dt);
      ++frames;
      if (GameScene* scene = session.game()) {
        // Copied every frame because the scene is no longer there to ask once the game has been
        // left.
        result.score = scene->m_score;
        scoring.afterFrame(*scene, director.getTotalTime() - before, director.getTotalTime());
      }
      const std::string broken = checker.afterFrame(director.getTotalTime() - before);
      if (!broken.empty()) {
        violation = "frame " + std::to_string(frames) + ": " + broken;
        break;
      }
    }
    result.seconds = director.getTotalTime();
    result.frames = director.getFrameCount();
    director.setInputObserver(nullptr);
    recorder.runEnding();
    addScoring(scoring, result);
  }

  // A clean game leaves a replay only if a path was set; a violation always tries to write one, so
  // game 7 without a path goes to chaos-7.replay.
  if (violation.empty()) {
    result.finished = true;
    if (!settings.replayPath.empty()) {
      std::ofstream(settings.replayPath, std::ios::binary | std::ios::trunc) << replayText.str();
    }
    return result;
  }
  const std::string path = settings.replayPath.empty()
                               ? "chaos-" + std::to_string(settings.index) + ".replay"
                               : settings.replayPath;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << replayText.str();
  result.problem = violation + (out ? "; replay: " + path : "; the replay could not be written");
  return result;
}

}  // namespace tools
