// The real quarterturn program, run as a child, when its surroundings are missing: the assets
// folder, the display, the audio device. Each gets one clear line, and the right exit status.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "faults/support/Child.h"
#include "support/TemporaryDir.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The environment every run starts from: no display, no audio and no data folder of the
// machine running the tests leak in.
faults::ChildOptions programRun(const std::string& dataDir) {
  faults::ChildOptions options;
  options.args = {QT_QUARTERTURN};
  options.setEnv = {"QUARTERTURN_DATA_DIR=" + dataDir, "SDL_AUDIODRIVER=dummy",
                    "LSAN_OPTIONS=print_suppressions=0:suppressions=" QT_LSAN_SUPPRESSIONS};
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QUARTERTURN_ASSETS",
                      "XDG_RUNTIME_DIR"};
  return options;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += "  " + line + "\n";
  }
  return text;
}

// --- the assets folder ----------------------------------------------------------------------

struct AssetsCase {
  const char* name;
  // Prepares the folder under `scratch` (world-readable) and returns the folder the program is
  // told to use, and how: by option, by environment or not at all (beside the program).
  std::string (*prepare)(const std::string& scratch);
  enum class Given { Option, Environment, BesideTheProgram } given;
  bool asNobody;  // root reads everything; an unreadable folder needs an ordinary user
};

void PrintTo(const AssetsCase& c, std::ostream* out) { *out << c.name; }

std::string withReadableFont(const std::string& scratch) {
  fs::create_directory(scratch + "assets");
  std::ofstream(scratch + "assets/font-hd.png") << "a font";
  return scratch + "assets";
}

const AssetsCase kAssetsCases[] = {
    {"Missing", [](const std::string& s) { return s + "no-such-folder"; },
     AssetsCase::Given::Option, false},
    {"MissingFromTheEnvironment", [](const std::string& s) { return s + "no-such-folder"; },
     AssetsCase::Given::Environment, false},
    {"MissingBesideTheProgram",
     [](const std::string& s) {
       fs::copy_file(QT_QUARTERTURN, s + "quarterturn");
       return s + "assets";
     },
     AssetsCase::Given::BesideTheProgram, false},
    {"ARegularFile",
     [](const std::string& s) {
       std::ofstream(s + "assets") << "not a folder";
       return s + "assets";
     },
     AssetsCase::Given::Option, false},
    {"Empty",
     [](const std::string& s) {
       fs::create_directory(s + "assets");
       return s + "assets";
     },
     AssetsCase::Given::Option, false},
    {"FolderUnreadable",
     [](const std::string& s) {
       const std::string folder = withReadableFont(s);
       chmod(folder.c_str(), 0);
       return folder;
     },
     AssetsCase::Given::Option, true},
    {"FontUnreadable",
     [](const std::string& s) {
       const std::string folder = withReadableFont(s);
       chmod((folder + "/font-hd.png").c_str(), 0);
       return folder;
     },
     AssetsCase::Given::Option, true},
};

class AssetsFolder : public testing::TestWithParam<AssetsCase> {};

TEST_P(AssetsFolder, OneLineNamesTheFolderAndTheProgramExitsWith2) {
  const AssetsCase& c = GetParam();
  testsupport::TemporaryDir scratch;
  chmod(scratch.path().c_str(), 0755);
  const std::string folder = c.prepare(scratch.path());

  faults::ChildOptions options = programRun(scratch.path() + "data");
  switch (c.given) {
    case AssetsCase::Given::Option:
      options.args.push_back("--assets");
      options.args.push_back(folder);
      break;
    case AssetsCase::Given::Environment:
      options.setEnv.push_back("QUARTERTURN_ASSETS=" + folder);
      break;
    case AssetsCase::Given::BesideTheProgram:
      options.args[0] = scratch.path() + "quarterturn";
      break;
  }
  if (c.asNobody) {
    options.runAs = kNobody;
  }
  const faults::ChildResult run = faults::runChild(options);

  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2)
      << faults::describeStatus(run.status) << "\n"
      << run.err;
  const auto lines = faults::linesOf(run.err);
  ASSERT_EQ(lines.size(), 1u) << joined(lines);
  EXPECT_THAT(lines[0], HasSubstr("'" + folder + "'"));
  EXPECT_THAT(lines[0], HasSubstr("assets"));
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists(scratch.path() + "data/quarterturn.sqlite3"))
      << "nothing is written before the game can run";
}

INSTANTIATE_TEST_SUITE_P(Cases, AssetsFolder, testing::ValuesIn(kAssetsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the display ----------------------------------------------------------------------------

// An X display number that no server on this machine listens on, not even in the abstract
// socket namespace.
std::string deadDisplay() {
  std::ifstream sockets("/proc/net/unix");
  const std::string all{std::istreambuf_iterator<char>(sockets), std::istreambuf_iterator<char>()};
  for (int n = 59999;; --n) {
    const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
    if (all.find(name + "\n") == std::string::npos && !fs::exists(name)) {
      return std::string(":").append(std::to_string(n));
    }
  }
}

struct DisplayCase {
  const char* name;
  std::vector<std::string> (*env)();
  std::string (*named)();  // what the line must name, beyond "no display"
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.name; }

const DisplayCase kDisplayCases[] = {
    {"NoneSet", [] { return std::vector<std::string>{}; }, [] { return std::string("DISPLAY"); }},
    {"XServerNotRunning", [] { return std::vector<std::string>{"DISPLAY=" + deadDisplay()}; },
     deadDisplay},
    {"WaylandNotRunning",
     [] { return std::vector<std::string>{"WAYLAND_DISPLAY=quarterturn-no-such-wayland"}; },
     [] { return std::string("quarterturn-no-such-wayland"); }},
    {"UnknownVideoDriver",
     [] { return std::vector<std::string>{"SDL_VIDEODRIVER=quarterturn-no-such-driver"}; },
     [] { return std::string("quarterturn-no-such-driver"); }},
};

class NoDisplay : public testing::TestWithParam<DisplayCase> {
 protected:
  // Runs the program without a display; it must exit with `code` after one line naming the cause.
  void runForOneLine(faults::ChildOptions options, int code, std::string& line) {
    for (const std::string& entry : GetParam().env()) {
      options.setEnv.push_back(entry);
    }
    const faults::ChildResult run = faults::runChild(options);

    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == code)
        << faults::describeStatus(run.status) << "\n"
        << run.err;
    const auto lines = faults::linesOf(run.err);
    ASSERT_EQ(lines.size(), 1u) << joined(lines);
    EXPECT_THAT(lines[0], HasSubstr(GetParam().named()));
    line = lines[0];
  }
};

TEST_P(NoDisplay, OneLineSaysSoAndTheProgramExitsWith1) {
  testsupport::TemporaryDir scratch;
  faults::ChildOptions options = programRun(scratch.path());
  options.args.push_back("--assets");
  options.args.push_back(QT_ASSET_DIR);
  std::string line;
  ASSERT_NO_FATAL_FAILURE(runForOneLine(options, 1, line));
  EXPECT_THAT(line, HasSubstr("no display"));
}

// Ten frames on the title.
const char* kTitleReplay =
    R"({"quarterturn-replay":1,"screen":[640,1136],"startSecond":1700000000,"records":{}})"
    "\n[\"f\",0.016666666666666666,10]\n"
    R"({"end":{"frames":10,"scene":"title","games":[],"records":{"BEST_SCORE":0,"LAST_SCORE":0}}})"
    "\n";

TEST_P(NoDisplay, AReplayInAWindowSaysSoAndTheProgramExitsWith2) {
  testsupport::TemporaryDir scratch;
  const std::string replay = scratch.path() + "title.qtreplay";
  std::ofstream(replay) << kTitleReplay;
  faults::ChildOptions options = programRun(scratch.path() + "data");
  options.args.insert(options.args.end(), {"replay", replay, "--window", "--assets", QT_ASSET_DIR});
  std::string line;
  ASSERT_NO_FATAL_FAILURE(runForOneLine(options, 2, line));
  EXPECT_THAT(line, HasSubstr(replay + ": cannot play it in a window: no display"));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoDisplay, testing::ValuesIn(kDisplayCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the audio device -----------------------------------------------------------------------

// The program runs in SDL's invisible video driver, asked for by name, with an audio driver
// that does not exist; it is ended as a desktop ends it, with SIGTERM.
TEST(NoAudioDevice, TheProgramSaysSoOnceRunsOnAndEndsCleanly) {
  testsupport::TemporaryDir scratch;
  faults::ChildOptions options = programRun(scratch.path());
  options.args.push_back("--assets");
  options.args.push_back(QT_ASSET_DIR);
  // The invisible video driver brings in the system's GL libraries, whose own allocations are
  // left for the process's end; in a sanitizer build they would set the exit status.
  options.setEnv = {"QUARTERTURN_DATA_DIR=" + scratch.path(), "SDL_VIDEODRIVER=offscreen",
                    "SDL_AUDIODRIVER=quarterturn-no-such-audio", "ASAN_OPTIONS=detect_leaks=0"};
  faults::Child child(options);
  ASSERT_TRUE(child.started()) << child.startError();

  // Until the title scene has been built (it opens the store), however slow the machine.
  const std::string store = scratch.path() + "quarterturn.sqlite3";
  for (int i = 0; i < 6000 && !fs::exists(store); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(store)) << "the title scene never came up:\n" << child.stderrText();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // frames go on
  child.signal(SIGTERM);
  const int status = child.wait();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << faults::describeStatus(status) << "\n"
      << child.stderrText();
  int audioLines = 0;
  for (const std::string& line : faults::linesOf(child.stderrText())) {
    if (line.find("audio") != std::string::npos) {
      ++audioLines;
      EXPECT_THAT(line, HasSubstr("plays silently"));
    } else {
      EXPECT_THAT(line, testing::Not(HasSubstr("error"))) << "only the audio line is an error";
    }
  }
  EXPECT_EQ(audioLines, 1) << child.stderrText();
}

// --- the recording ---------------------------------------------------------------------------

// A recording onto a full disk: said while the game runs on, at the first write that fails, not
// only when the player quits.
TEST(RecordingOntoAFullDisk, TheProgramSaysSoAtTheFirstFailedWriteAndPlaysOn) {
  testsupport::TemporaryDir scratch;
  faults::ChildOptions options = programRun(scratch.path());
  options.args.insert(options.args.end(),
                      {"play", "--record", "/dev/full", "--assets", QT_ASSET_DIR});
  // As for the missing audio device: SDL's invisible video driver, asked for by name.
  options.setEnv = {"QUARTERTURN_DATA_DIR=" + scratch.path(), "SDL_VIDEODRIVER=offscreen",
                    "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
  faults::Child child(options);
  ASSERT_TRUE(child.started()) << child.startError();

  const std::string said = "quarterturn: cannot write the recording '/dev/full'";
  bool seen = false;
  for (int i = 0; i < 6000 && !seen; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    seen = child.stderrText().find(said) != std::string::npos;
  }
  EXPECT_TRUE(seen) << "nothing said while the game ran:\n" << child.stderrText();
  child.signal(SIGTERM);
  const int status = child.wait();

  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1)
      << faults::describeStatus(status) << "\n"
      << child.stderrText();
  int failures = 0;
  for (const std::string& line : faults::linesOf(child.stderrText())) {
    if (line.find(said) != std::string::npos) {
      ++failures;
      EXPECT_THAT(line, HasSubstr("No space left on device; the game goes on, unrecorded"));
    }
  }
  EXPECT_EQ(failures, 1) << "said once\n" << child.stderrText();
  EXPECT_THAT(child.stderrText(), HasSubstr("the recording '/dev/full' was not completed"));
}

}  // namespace
