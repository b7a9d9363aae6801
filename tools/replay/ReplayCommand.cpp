/*
 * Runs one replay from file to exit status. The file is read first, then the asset folder is set,
 * and only then is the input played, offscreen or in a window. Playing gives an outcome, which is
 * compared with the end record from the file when it has one. The result goes to stdout as JSON or
 * as text, while failures go to stderr. An outcome that is missing because the window closed early
 * counts as a failure, just as a divergence does.
 */
#include "ReplayCommand.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>

#include "Assets.h"
#include "JsonInput.h"
#include "OffscreenEnvironment.h"
#include "ReplayPlayback.h"
#include "engine/Desktop.h"
#include "engine/Log.h"

namespace tools {

namespace {
using nlohmann::json;

// Counts each record once per repeated frame: dt 0.5 with repeat 4 adds 2.0 seconds. The `dt > 0`
// test also drops a NaN dt, which would otherwise turn the whole sum into NaN.
double gameSeconds(const Replay& replay) {
  double seconds = 0;
  for (const ReplayEvent& event : replay.events) {
    if (event.kind == ReplayEvent::Kind::Frame && event.dt > 0) {
      seconds += event.dt * event.repeat;
    }
  }
  return seconds;
}

// The map keeps its keys sorted, so the same records give the same text: {"a": 1, "b": 2} becomes
// "a 1, b 2".
std::string recordsText(const std::map<std::string, int>& records) {
  std::string text;
  for (const auto& [key, value] : records) {
    text += (text.empty() ? "" : ", ") + key + " " + std::to_string(value);
  }
  return text.empty() ? "none" : text;
}

// Why no window can be opened, like "no display: DISPLAY is not set", or "" when one can. The
// desktop says why in its log, which is otherwise quiet unless verbose.
std::string displayProblem(const Replay& replay, bool verbose) {
  std::string problem;
  engine::setLogSink([&](engine::LogLevel level, const std::string& tag, const std::string& line) {
    if (verbose) {
      std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
    }
    // Only the first error is kept, and later ones do not overwrite it.
    if (level == engine::LogLevel::Error && problem.empty()) {
      problem = line;
    }
  });
  engine::DesktopOptions desktop;
  desktop.width = replay.header.width;
  desktop.height = replay.header.height;
  const bool shown = engine::installWindowViewFactory(desktop);
  // The sink above refers to `problem`, a local of this function. It has to be replaced before
  // returning, so this one copies `verbose` and refers to nothing local.
  engine::setLogSink([verbose](engine::LogLevel, const std::string& tag, const std::string& line) {
    if (verbose) {
      std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
    }
  });
  return shown ? "" : problem.empty() ? "no display" : problem;
}

}  // namespace

int runReplayCommand(const ReplayOptions& options) {
  Replay replay;
  try {
    replay = readReplayFile(options.file, options.partial);
  } catch (const ReplayError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  std::optional<RunOutcome> outcome;
  {
    // The environment lives only in this block. `outcome` is declared outside it because the
    // report is made after the environment is gone.
    OffscreenEnvironment environment(options.verbose);
    if (options.window) {
      if (const std::string problem = displayProblem(replay, options.verbose); !problem.empty()) {
        std::fprintf(stderr, "%s: cannot play it in a window: %s\n", options.file.c_str(),
                     problem.c_str());
        return 2;
      }
      outcome = playReplayInWindow(replay);
    } else {
      outcome = playReplayOffscreen(replay);
    }
  }
  if (!outcome) {
    std::fprintf(stderr, "%s: the window closed before the replay ended\n", options.file.c_str());
    return 1;
  }
  // An empty string stands both for "no difference" and for "nothing to compare with", so the code
  // below also asks `replay.end` before it claims a reproduction.
  const std::string difference = replay.end ? firstDifference(*replay.end, *outcome) : "";
  const std::string records = replay.end ? recordsDifference(*replay.end, *outcome) : "";

  if (options.json) {
    json report = outcomeJson(*outcome);
    report["file"] = options.file;
    report["seconds"] = gameSeconds(replay);
    report["compared"] = replay.end.has_value();
    report["reproduced"] = replay.end.has_value() && difference.empty();
    report["difference"] = difference.empty() ? json(nullptr) : json(difference);
    report["recordsDifference"] = records.empty() ? json(nullptr) : json(records);
    // The file's name is the user's bytes, not always UTF-8.
    std::printf("%s\n", dumpJson(report, 2).c_str());
  } else {
    std::printf("%s: %llu frames (%.1f s of game time), ended on the %s scene\n",
                options.file.c_str(), static_cast<unsigned long long>(outcome->frames),
                gameSeconds(replay), outcome->scene.c_str());
    for (size_t g = 0; g < outcome->games.size(); ++g) {
      std::printf("game %zu: score %d\n", g + 1, outcome->games[g].score);
    }
    std::printf("records: %s\n", recordsText(outcome->records).c_str());
    if (!replay.end) {
      std::printf("no end record to compare with: the file was played up to its break\n");
    } else if (difference.empty()) {
      std::printf("reproduced: the same frames, scores and boards as recorded\n");
    }
    // Differing records are only noted. They do not change the exit status, which depends on
    // `difference` alone.
    if (!records.empty() && difference.empty()) {
      std::printf(
          "note: the records differ from the recording (%s); a leaderboard host that "
          "answered during the recording changes them, and replays answer nothing\n",
          records.c_str());
    }
  }
  // Reported on stderr in both modes, so stdout holds nothing but the JSON document with `json`
  // set.
  if (!difference.empty()) {
    std::fprintf(stderr, "%s: diverged from the recording: %s\n", options.file.c_str(),
                 difference.c_str());
    return 1;
  }
  return 0;
}

}  // namespace tools
