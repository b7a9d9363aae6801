/*
 * Runs the game in this process under a stream of inputs and checks it after each frame.
 * runChaosSession takes the inputs from a bot and replaySession from a list; both stop at the
 * first violation text that is not empty. A Session holds the engine set-up and the checker, which
 * learns of finished games from the host installed for that session. The engine context is current
 * on the thread that made the Session, so the inputs have to be applied there too.
 */
#include "soak/support/ChaosSession.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "GameApp.h"
#include "GameSession.h"
#include "Invariants.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Context.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Storage.h"
#include "engine/View.h"
#include "host/DesktopHost.h"

namespace soak {

namespace {

constexpr std::time_t kFirstSecond = 1700000000;

// Passes everything on to the desktop host and counts the reports of finished games.
class CountingHost final : public host::Host {
 public:
  explicit CountingHost(std::unique_ptr<host::Host> next) : next_(std::move(next)) {}
  void submitBestScore(int score) override { next_->submitBestScore(score); }
  void submitLastScore(int score) override {
    ++reports;
    next_->submitLastScore(score);
  }
  void shareToFacebook() override { next_->shareToFacebook(); }
  void shareToTwitter() override { next_->shareToTwitter(); }
  void getBestScoreFromLeaderboard() override { next_->getBestScoreFromLeaderboard(); }
  void getLastScoreFromLeaderboard() override { next_->getLastScoreFromLeaderboard(); }
  void showLeaderboard() override { next_->showLeaderboard(); }
  void onLinkApp() override { next_->onLinkApp(); }

  int reports = 0;

 private:
  std::unique_ptr<host::Host> next_;
};

// Everything a session uses, made fresh in an engine context of its own (current on this
// thread while the session lives), so that a session plays the same whether it is the first in
// its process or the thousandth.
class Environment {
 public:
  explicit Environment(const SessionSetup& setup)
      : context_(engine::Context::current(), engine::Context::Shares::Textures),
        current_(context_) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quarterturn-soak-XXXXXX").string();
    // mkdtemp writes the real name over the X's in place. The slash is added because file names
    // are later appended straight to dir_.
    if (mkdtemp(pattern.data()) != nullptr) {
      dir_ = pattern + "/";
    }
    engine::Director& director = *engine::Director::getInstance();
    engine::files::setWritableDir(dir_);
    engine::files::setAssetRoot(setup.assets);
    engine::setLogSink([](engine::LogLevel, const std::string&, const std::string&) {});
    director.setView(std::make_unique<engine::OffscreenView>(setup.width, setup.height, false));
    // The remainder keeps the offset below 1000003 seconds for however large a seed; seeds 1 and
    // 1000004 both start at second 1700000001.
    engine::pinWallClock(kFirstSecond + static_cast<std::time_t>(setup.seed % 1000003));
    engine::Audio::shared().setDevice(nullptr);

    host::DesktopHostOptions options;
    options.answerBest = setBestScoreFromLeaderboard;
    options.answerLast = setLastScoreFromLeaderboard;
    options.opener = {"true"};
    options.picturesFolder = dir_ + "pictures";
    auto counting =
        std::make_unique<CountingHost>(std::make_unique<host::DesktopHost>(std::move(options)));
    // Taken before the pointer is moved away, because reports() reads the count for as long as the
    // session lives.
    host_ = counting.get();
    host::install(std::move(counting));

    // Launching comes last, so that the game finds its folders, view, clock and host in place.
    app_ = std::make_unique<GameApp>();
    engine::launchApplication(*app_);
  }

  ~Environment() {
    // The director lets go of the scenes while the app and the host still exist, and the store is
    // closed before its folder is deleted.
    engine::Director::getInstance()->reset();
    engine::KeyValueStore::closeShared();
    host::install(nullptr);
    app_.reset();
    engine::Audio::shared().setDevice(nullptr);
    engine::unpinWallClock();
    engine::setLogSink({});
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  int reports() const { return host_->reports; }

 private:
  // Declared before the scope that makes it current, so it is built first and outlives that scope;
  // the other members are destroyed while it is still current.
  engine::Context context_;
  engine::Context::Scope current_;
  std::string dir_;
  std::unique_ptr<GameApp> app_;
  CountingHost* host_ = nullptr;
};

std::string atFrame(long frame, const std::string& what) {
  return "frame " + std::to_string(frame) + ": " + what;
}

}  // namespace

// The checker's callback captures this and reads the environment, so the environment is declared
// first and destroyed last. Parts stays at one address behind the Session's unique_ptr, which
// keeps the captured pointer valid.
struct Session::Parts {
  explicit Parts(const SessionSetup& setup)
      : environment(setup), checker([this] { return environment.reports(); }) {}
  Environment environment;
  tools::SessionChecker checker;
};

Session::Session(const SessionSetup& setup) : parts_(std::make_unique<Parts>(setup)) {}

// Defined here, where Parts is complete, as unique_ptr needs that to delete it.
Session::~Session() = default;

std::string Session::apply(const tools::Input& input) {
  engine::Director& director = *engine::Director::getInstance();
  // Read before the input is applied, since a frame moves this clock on; the checker gets the
  // difference. Other inputs return early, uncounted and unchecked, and the first frame is number
  // 1.
  const double before = director.getTotalTime();
  tools::applyInput(input);
  if (input.kind != tools::Input::Kind::Frame) {
    return {};
  }
  ++frames_;
  const std::string broken = parts_->checker.afterFrame(director.getTotalTime() - before);
  return broken.empty() ? broken : atFrame(frames_, broken);
}

int Session::finishedGames() const { return parts_->checker.finishedGames(); }

int Session::gamesLeftEarly() const { return parts_->checker.gamesLeftEarly(); }

namespace {
void takeCounts(const Session& session, SessionResult& result) {
  result.frames = session.frames();
  result.finishedGames = session.finishedGames();
  result.gamesLeftEarly = session.gamesLeftEarly();
}
}  // namespace

SessionResult runChaosSession(const SessionSetup& setup) {
  SessionResult result;
  Session session(setup);
  tools::ChaosBot bot(setup.seed);
  while (session.finishedGames() + session.gamesLeftEarly() < setup.games) {
    // Tested before the next input is made, so a session at the bound steps no further frame.
    if (session.frames() >= setup.maxFrames) {
      result.violation = atFrame(session.frames(), "no more games ended within the frame bound");
      break;
    }
    bot.nextFrame(result.inputs);  // touches are applied as the bot makes them
    result.violation = session.apply(result.inputs.back());
    if (!result.violation.empty()) {
      break;
    }
  }
  takeCounts(session, result);
  return result;
}

SessionResult replaySession(const SessionSetup& setup, const std::vector<tools::Input>& inputs) {
  SessionResult result;
  Session session(setup);
  for (const tools::Input& input : inputs) {
    // Recorded before it is applied, so the input that breaks a check is the last one in the
    // result.
    result.inputs.push_back(input);
    result.violation = session.apply(input);
    if (!result.violation.empty()) {
      break;
    }
  }
  takeCounts(session, result);
  return result;
}

// The violation goes behind a '#', which readReplay skips. The asset folder and the bounds on
// games and frames are not written, so whoever replays the file has to supply them.
bool writeReplay(const std::string& path, const SessionSetup& setup, const SessionResult& result) {
  std::ofstream out(path, std::ios::trunc);
  out << "# quarterturn chaos replay\n";
  if (!result.violation.empty()) {
    out << "# violation: " << result.violation << "\n";
  }
  out << "seed " << setup.seed << "\n"
      << "screen " << setup.width << " " << setup.height << "\n";
  for (const tools::Input& input : result.inputs) {
    out << tools::formatInput(input) << "\n";
  }
  return static_cast<bool>(out);
}

// Values are stored as the lines are read: inputs are appended to what the vector holds, a header
// that is absent leaves its field alone, and after an error the lines before the bad one have
// already taken effect.
bool readReplay(const std::string& path, SessionSetup& setup, std::vector<tools::Input>& inputs,
                std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read '" + path + "'";
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') {
      continue;
    }
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "seed") {
      words >> setup.seed;
    } else if (first == "screen") {
      words >> setup.width >> setup.height;
    } else {
      tools::Input input;
      if (!tools::parseInput(line, input)) {
        error = path + ":" + std::to_string(number) + ": not an input: '" + line + "'";
        return false;
      }
      inputs.push_back(input);
      continue;
    }
    // Reaching the end of the line is no failure, but a number that cannot be read is: "screen
    // 640" sets the width, finds no height and ends here.
    if (!words) {
      error = path + ":" + std::to_string(number) + ": bad header line '" + line + "'";
      return false;
    }
  }
  return true;
}

// Neighbouring seeds take turns through the four screens: seed 6 has remainder 2 and gets 1080 by
// 1920. The asset folder is left for the caller to fill in.
SessionSetup soakSetup(std::uint64_t seed) {
  // Phone shapes and a 4:3 tablet (the board shifted up). Not the screens of the bad-input
  // tests: on one 100 pixels wide, an open promotion panel has its buttons off the screen, so
  // the title cannot be left again.
  static const int kScreens[][2] = {{640, 1136}, {768, 1024}, {1080, 1920}, {720, 1152}};
  SessionSetup setup;
  setup.seed = seed;
  setup.width = kScreens[seed % 4][0];
  setup.height = kScreens[seed % 4][1];
  return setup;
}

}  // namespace soak
