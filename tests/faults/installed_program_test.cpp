// The quarterturn program as installed: bin/quarterturn with its assets in share/quarterturn of
// the same prefix, wherever that prefix is, and the version it says it is.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "faults/support/Child.h"
#include "support/TemporaryDir.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Lays out an installed copy of the program in a scratch prefix, runs it as a child process and
// judges it by exit status and output. The prefix tests make the layout with installInto first,
// while the version test runs the build's own binary. These options take the asset variable away,
// so the program has to find its folder by itself, and the display variables, so the desktop of
// the machine plays no part.
faults::ChildOptions installedRun(const std::string& program, const std::string& dataDir) {
  faults::ChildOptions options;
  options.args = {program};
  options.setEnv = {"QUARTERTURN_DATA_DIR=" + dataDir, "SDL_AUDIODRIVER=dummy",
                    "LSAN_OPTIONS=print_suppressions=0:suppressions=" QT_LSAN_SUPPRESSIONS};
  options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "QUARTERTURN_ASSETS"};
  return options;
}

// A prefix of its own: the program copied into bin/ (it finds itself through /proc/self/exe,
// which a link would hide) and the build's assets as share/quarterturn.
std::string installInto(const std::string& prefix, bool withAssets) {
  // Paths are joined by plain concatenation, so `prefix` must end in a slash. Missing parents such
  // as somewhere/else are created too.
  fs::create_directories(prefix + "bin");
  fs::copy_file(QT_QUARTERTURN, prefix + "bin/quarterturn");
  if (withAssets) {
    fs::create_directories(prefix + "share");
    fs::create_directory_symlink(QT_ASSET_DIR, prefix + "share/quarterturn");
  }
  return prefix + "bin/quarterturn";
}

TEST(InstalledProgram, FindsItsAssetsInTheShareFolderOfItsPrefix) {
  testsupport::TemporaryDir scratch;
  const std::string program = installInto(scratch.path() + "somewhere/else/", true);
  const std::string script = scratch.path() + "start.json";
  // The stream is a temporary: it closes at the end of this statement, so the script is complete
  // on disk before the child starts.
  std::ofstream(script) << R"({"steps": [{"advance": 0.5}, {"press": "start"}, {"advance": 0.5},
                              {"expect": {"scene": "game"}}]})";

  faults::ChildOptions options = installedRun(program, scratch.path() + "data");
  options.args.insert(options.args.end(), {"scenario", script, "--output-dir", scratch.path()});
  const faults::ChildResult run = faults::runChild(options);

  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is asked first; a run
  // killed by a signal fails here.
  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << faults::describeStatus(run.status) << "\n"
      << run.err;
  EXPECT_THAT(run.out, HasSubstr("passed"));
}

TEST(InstalledProgram, WithoutItsShareFolderNamesBothPlacesItLookedIn) {
  testsupport::TemporaryDir scratch;
  const std::string program = installInto(scratch.path() + "prefix/", false);

  const faults::ChildResult run = faults::runChild(installedRun(program, scratch.path() + "data"));

  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 2)
      << faults::describeStatus(run.status) << "\n"
      << run.err;
  // The folder beside the binary and the share folder of the prefix must both be named.
  EXPECT_THAT(run.err, HasSubstr(scratch.path() + "prefix/bin/assets/font-hd.png"));
  EXPECT_THAT(run.err, HasSubstr(scratch.path() + "prefix/share/quarterturn/font-hd.png"));
}

TEST(InstalledProgram, SaysItsVersion) {
  testsupport::TemporaryDir scratch;
  faults::ChildOptions options = installedRun(QT_QUARTERTURN, scratch.path() + "data");
  options.args.push_back("--version");
  const faults::ChildResult run = faults::runChild(options);

  ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
      << faults::describeStatus(run.status) << "\n"
      << run.err;
  // The whole output is compared, so any extra line on stdout fails the test.
  EXPECT_EQ(run.out, "quarterturn " QT_VERSION "\n");
}

}  // namespace
