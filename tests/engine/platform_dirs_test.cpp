/*
 * Checks which folder the engine chooses for user data, and whether it agrees to write in a folder
 * it is given. Each test works in a fresh temporary folder and collects the engine's log lines, so
 * it can check both the path and how much was said about it. The choice is steered through
 * environment variables: one pointing at a plain file makes that step fail, which moves the search
 * from the data home to the home folder, then to a per-user temporary folder, then to no folder at
 * all. Two tables of prepared folders drive the refusal tests, and the cases that must change
 * ownership are skipped unless run as root.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Storage.h"

namespace {

namespace fs = std::filesystem;

// Restores an environment variable when it goes out of scope. The optional keeps unset apart from
// empty: a variable that did not exist is removed again, not left as an empty string.
class Variable {
 public:
  explicit Variable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) {
      // Copied at once, because a later setenv may invalidate the pointer getenv returned.
      saved_ = value;
    }
  }
  ~Variable() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  void set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class PlatformUserDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qt-dirs-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and the pattern holds the
    // real path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    // No folder can be made under a regular file, even by root, so this path blocks a step whoever
    // runs the tests.
    std::ofstream(dir_ / "a-file") << "not a folder";
    engine::setLogSink([this](engine::LogLevel, const std::string&, const std::string& line) {
      lines_.push_back(line);
    });
  }
  void TearDown() override {
    // The sink captured this fixture, so it must go before the fixture is destroyed.
    engine::setLogSink({});
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::vector<std::string> lines_;
  // Must match the name the engine builds from the effective user id, such as quarterturn-1000 for
  // uid 1000. It lies in the test's folder only once TMPDIR points there.
  fs::path fallback_() const { return dir_ / ("quarterturn-" + std::to_string(geteuid())); }

  Variable dataHome_{"XDG_DATA_HOME"};
  Variable home_{"HOME"};
  Variable temporary_{"TMPDIR"};
};

TEST_F(PlatformUserDataDir, IsTheUsersDataFolderForTheGame) {
  dataHome_.set(dir_.string());
  const std::string folder = engine::files::platformUserDataDir();
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(folder.rfind(dir_.string(), 0), 0u) << folder;
  EXPECT_NE(folder.find("quarterturn"), std::string::npos) << folder;
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PlatformUserDataDir, FallsBackToHomeThenToAPrivateTemporaryFolderWithALine) {
  dataHome_.set((dir_ / "a-file").string());  // SDL cannot make its folder under a file
  home_.set(dir_.string());
  EXPECT_EQ(engine::files::platformUserDataDir(), (dir_ / ".local/share/quarterturn/").string());
  EXPECT_TRUE(fs::is_directory(dir_ / ".local/share/quarterturn"));
  EXPECT_EQ(lines_.size(), 1u);

  home_.set((dir_ / "a-file").string());
  temporary_.set(dir_.string());
  const fs::path fallback = fallback_();
  EXPECT_EQ(engine::files::platformUserDataDir(), fallback.string() + "/");
  EXPECT_EQ(fs::status(fallback).permissions(), fs::perms::owner_all) << "private to the user";
  // The list still holds the line from the first call, so the second call added just one although
  // two steps failed. The assertion stops the test before lines_[1] is read out of range.
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_NE(lines_[1].find(fallback.string()), std::string::npos) << lines_[1];

  // Found again in the next session.
  std::ofstream(fallback / "kept") << "records";
  // A folder left by an earlier call must be accepted again with its contents intact.
  EXPECT_EQ(engine::files::platformUserDataDir(), fallback.string() + "/");
  EXPECT_TRUE(fs::exists(fallback / "kept"));
}

// Any user may create names in the shared temporary folder, so the fallback name may already be
// taken by someone else's folder, or by a link to a folder of the player's.
struct TakenFallback {
  const char* name;
  // Puts something at the fallback path before the engine looks; scratch is where a case can keep
  // anything else it needs, such as a link's target.
  void (*take)(const fs::path& fallback, const fs::path& scratch);
  const char* reason;
  bool needsRoot;
};

void PrintTo(const TakenFallback& taken, std::ostream* out) { *out << taken.name; }

const TakenFallback kTakenFallbacks[] = {
    {"OpenToOthers",
     [](const fs::path& fallback, const fs::path&) {
       fs::create_directory(fallback);
       // Set separately because the umask trims the mode of a new folder: with 022, 0777 would
       // become 0755 and the expected reason would not match.
       fs::permissions(fallback, fs::perms::all);
     },
     "other users can enter it (mode 0777)", false},
    {"ReadableByOthers",
     [](const fs::path& fallback, const fs::path&) {
       fs::create_directory(fallback);
       // 0700 + 0050 + 0005 = 0755: nobody else can write, yet being able to enter is enough for
       // refusal here.
       fs::permissions(fallback, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
     },
     "other users can enter it (mode 0755)", false},
    {"LinkToAFolderOfThePlayer",
     [](const fs::path& fallback, const fs::path& scratch) {
       fs::create_directory(scratch / "player-folder");
       // The target is private and the player's own, so the link itself is the only ground for
       // refusal.
       fs::permissions(scratch / "player-folder", fs::perms::owner_all);
       fs::create_directory_symlink(scratch / "player-folder", fallback);
     },
     "it is a symbolic link", false},
    {"AFile", [](const fs::path& fallback, const fs::path&) { std::ofstream(fallback) << "taken"; },
     "it is not a folder", false},
    {"AnotherUsersFolder",
     [](const fs::path& fallback, const fs::path&) {
       fs::create_directory(fallback);
       fs::permissions(fallback, fs::perms::owner_all);
       EXPECT_EQ(chown(fallback.c_str(), 65534, 65534), 0);
     },
     "it belongs to another user (uid 65534)", true},
};

class TakenFallbackTest : public PlatformUserDataDir,
                          public testing::WithParamInterface<TakenFallback> {};

TEST_P(TakenFallbackTest, IsNotUsedAndSaysWhyOnce) {
  const TakenFallback& taken = GetParam();
  if (taken.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "SKIPPED, not passed: giving a folder to another user needs root";
  }
  dataHome_.set((dir_ / "a-file").string());
  home_.set((dir_ / "a-file").string());
  temporary_.set(dir_.string());
  taken.take(fallback_(), dir_);

  EXPECT_EQ(engine::files::platformUserDataDir(), "");
  ASSERT_EQ(lines_.size(), 1u);
  EXPECT_NE(lines_[0].find("'" + fallback_().string() + "/'"), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find(taken.reason), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find("memory only"), std::string::npos) << lines_[0];
  // is_symlink does not follow the link, so this holds only for the link case, where nothing may
  // have been written through it.
  if (fs::is_symlink(fallback_())) {
    EXPECT_TRUE(fs::is_empty(dir_ / "player-folder"));
  }
}

INSTANTIATE_TEST_SUITE_P(Ways, TakenFallbackTest, testing::ValuesIn(kTakenFallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

// The writable directory in use, whoever chose it, is checked before the game writes there.
struct DataFolder {
  const char* name;
  void (*prepare)(const fs::path& folder);
  const char* refusal;  // null: the folder is safe
  bool needsRoot;
};

void PrintTo(const DataFolder& folder, std::ostream* out) { *out << folder.name; }

const DataFolder kDataFolders[] = {
    {"PrivateFolder", [](const fs::path& folder) { fs::create_directory(folder); }, nullptr, false},
    {"FolderOfItsOwnGroup",
     [](const fs::path& folder) {
       fs::create_directory(folder);
       fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
       // The group is set explicitly because a new folder can inherit its parent's group. Mode
       // 0770 is accepted only while that group is the process's own.
       EXPECT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
     },
     nullptr, false},
    {"WritableByEveryone",
     [](const fs::path& folder) {
       fs::create_directory(folder);
       fs::permissions(folder, fs::perms::all);
     },
     "other users can write in it (mode 0777)", false},
    {"WritableByAnotherGroup",
     [](const fs::path& folder) {
       fs::create_directory(folder);
       // The same 0770 as the accepted case above; only the group differs.
       fs::permissions(folder, fs::perms::owner_all | fs::perms::group_all);
       EXPECT_EQ(chown(folder.c_str(), geteuid(), 65534), 0);
     },
     "other users can write in it (mode 0770)", true},
    {"AnotherUsersFolder",
     [](const fs::path& folder) {
       fs::create_directory(folder);
       EXPECT_EQ(chown(folder.c_str(), 65534, 65534), 0);
     },
     "it belongs to another user (uid 65534)", true},
};

class DataFolderTest : public PlatformUserDataDir, public testing::WithParamInterface<DataFolder> {
 protected:
  void TearDown() override {
    // The store is shared by the whole process, so it is closed before its folder is reset and
    // deleted, even when a test ended early.
    engine::KeyValueStore::closeShared();
    engine::files::setWritableDir({});
    PlatformUserDataDir::TearDown();
  }
};

TEST_P(DataFolderTest, IsUsedOnlyWhenNoOtherUserCanWriteInIt) {
  const DataFolder& given = GetParam();
  if (given.needsRoot && geteuid() != 0) {
    GTEST_SKIP() << "SKIPPED, not passed: giving a folder to another user or group needs root";
  }
  const fs::path folder = dir_ / "data";
  given.prepare(folder);
  // Set before the shared store is first asked for, so that the store opens on this folder.
  engine::files::setWritableDir(folder.string());

  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  store.setInteger("BEST_SCORE", 5000);
  store.flush();
  // Holds for refused folders too: the store still works from memory.
  EXPECT_EQ(store.getInteger("BEST_SCORE"), 5000);
  EXPECT_EQ(engine::files::writableDirIsSafe(), given.refusal == nullptr);
  EXPECT_EQ(store.isPersistent(), given.refusal == nullptr);
  engine::KeyValueStore::closeShared();
  if (given.refusal == nullptr) {
    EXPECT_TRUE(fs::exists(folder / engine::KeyValueStore::kFileName));
    EXPECT_TRUE(lines_.empty());
    return;
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "nothing is created there";
  // The store and the direct safety query both depend on the folder check, yet the refusal is
  // logged once.
  ASSERT_EQ(lines_.size(), 1u) << "one line says it all";
  EXPECT_NE(lines_[0].find("'" + folder.string() + "/'"), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find(given.refusal), std::string::npos) << lines_[0];
  EXPECT_NE(lines_[0].find("memory only"), std::string::npos) << lines_[0];
}

INSTANTIATE_TEST_SUITE_P(Folders, DataFolderTest, testing::ValuesIn(kDataFolders),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
