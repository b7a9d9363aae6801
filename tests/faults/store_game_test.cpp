// The store broken from outside while the real game runs: a file of garbage, a read-only
// directory, a full disk. Each says so in one line, the game plays on with the right panel and
// title, and no record already on disk is lost.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "engine/Files.h"
#include "engine/Storage.h"
#include "faults/support/FaultGame.h"
#include "faults/support/ScratchMount.h"

namespace {

using engine::KeyValueStore;
using testing::HasSubstr;
namespace fs = std::filesystem;

// Breaks the store's file or folder from outside, then checks what the player sees, what is logged
// and what is left on disk. A test prepares the folder, launches the game and plays through
// playAndCheck, which leaves the score in lastScore_ for later expectations. The log is then
// filtered by tag, and most tests also read the file back with readRecordsOnDisk. The order
// matters: the folder has to be ready before launch, and a score must be used before the next game
// overwrites it.
constexpr std::size_t kDiskBytes = 1 << 20;

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Stream buffer iterators copy each byte as it is, whitespace included; a file that cannot be
  // opened gives an empty string.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Records a previous session left in `folder`.
void storeRecords(const std::string& folder, int best, int last) {
  // A store of its own, not the shared one: it is destroyed when the helper returns, before the
  // game opens the same file.
  KeyValueStore store(folder + KeyValueStore::kFileName);
  ASSERT_TRUE(store.isPersistent());
  store.setInteger("BEST_SCORE", best);
  store.setInteger("LAST_SCORE", last);
}

class StoreFaultGame : public faults::FaultGameTest {
 protected:
  std::string storeFile(const std::string& folder) const {
    return folder + KeyValueStore::kFileName;
  }
  // Makes `folder` the game's writable directory (before launch: the store opens on first use).
  void useFolder(const std::string& folder) {
    // Without this, a shared store that is already open would stay with its earlier folder.
    KeyValueStore::closeShared();
    engine::files::setWritableDir(folder);
  }
  // Plays a game and checks that panel and title agree with `previousBest`.
  void playAndCheck(std::uint32_t seed, int previousBest) {
    playOneGame(seed);
    // A fatal assertion in a called helper ends only that helper, so the failure has to be looked
    // for here before the panel is read. Callers of playAndCheck do the same.
    ASSERT_FALSE(HasFatalFailure());
    const int score = panelScore();
    EXPECT_GE(score, 0);
    // With a previous best of 5000, a score of 300 must still show 5000, and a score of 6200 must
    // show 6200.
    EXPECT_EQ(panelBest(), std::max(previousBest, score));
    leavePanel();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(titleLast(), score);
    EXPECT_EQ(titleBest(), std::max(previousBest, score));
    lastScore_ = score;
  }
  // Score of the latest game that playAndCheck followed to its end; -1 until then, which no
  // checked score can be.
  int lastScore_ = -1;
};

TEST_F(StoreFaultGame, AStoreFileOfGarbageIsSetAsideOnceAndTheGameStoresAfresh) {
  const std::string folder = writableDir();
  std::string garbage;
  // The bytes run 7, 138, 13 and so on. As 131 is odd, any 256 in a row hold every byte value
  // once, and the start cannot pass for SQLite's header text.
  for (int i = 0; i < 5000; ++i) {
    garbage += static_cast<char>((i * 131 + 7) % 256);
  }
  std::ofstream(storeFile(folder), std::ios::binary) << garbage;

  launch();
  EXPECT_EQ(titleBest(), 0);
  EXPECT_EQ(titleLast(), 0);
  playAndCheck(11, 0);
  ASSERT_FALSE(HasFatalFailure());

  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr("damaged"));
  EXPECT_THAT(lines[0], HasSubstr(storeFile(folder)));

  // Closed first, so that the file is read back without the game's own connection on it.
  KeyValueStore::closeShared();
  const faults::DiskRecords disk = faults::readRecordsOnDisk(storeFile(folder));
  ASSERT_TRUE(disk.readable) << disk.error;
  EXPECT_EQ(disk.last, lastScore_);
  // The game began with no best, so its only score is both records.
  EXPECT_EQ(disk.best, lastScore_);
  bool keptAside = false;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().string();
    // Files with -wal or -shm in their names are passed over, since only the damaged main file can
    // equal the garbage.
    if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos) {
      EXPECT_EQ(readFile(name), garbage) << "the damaged file is kept as it was";
      keptAside = true;
    }
  }
  EXPECT_TRUE(keptAside);
}

// Garbage put over the file of a store that is open: in place, or by a new file renamed over it.
struct Overwrite {
  const char* name;
  // True truncates and rewrites the very file the store has open. False puts a new file under its
  // name, while the open connection keeps the old, now nameless one.
  bool inPlace;
};
void PrintTo(const Overwrite& overwrite, std::ostream* out) { *out << overwrite.name; }

// The fixture is already a gtest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second testing::Test base.
class GarbageDuringPlay : public StoreFaultGame, public testing::WithParamInterface<Overwrite> {};

// SQLite writes what it holds back over the garbage, or reads it through the write-ahead log,
// so the records of the session survive into the next one.
TEST_P(GarbageDuringPlay, TheGamePlaysOnAndTheNextSessionShowsItsRecords) {
  const std::string folder = writableDir();
  launch();
  const std::string garbage(20000, '\x5a');
  if (GetParam().inPlace) {
    std::ofstream(storeFile(folder), std::ios::binary | std::ios::trunc) << garbage;
  } else {
    std::ofstream(folder + "replacement", std::ios::binary) << garbage;
    fs::rename(folder + "replacement", storeFile(folder));
  }
  playAndCheck(21, 0);
  ASSERT_FALSE(HasFatalFailure());
  const int first = lastScore_;

  relaunch();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(titleLast(), first);
  EXPECT_EQ(titleBest(), first);
  playAndCheck(22, first);
  ASSERT_FALSE(HasFatalFailure());
  KeyValueStore::closeShared();
  // Both sessions must pass without a word about the store, unlike garbage that is found at
  // launch.
  EXPECT_THAT(linesTagged("store"), testing::IsEmpty());
  const faults::DiskRecords disk = faults::readRecordsOnDisk(storeFile(folder));
  ASSERT_TRUE(disk.readable) << disk.error;
  EXPECT_EQ(disk.last, lastScore_);
  EXPECT_EQ(disk.best, std::max(first, lastScore_));
}

INSTANTIATE_TEST_SUITE_P(Ways, GarbageDuringPlay,
                         testing::Values(Overwrite{"InPlace", true},
                                         Overwrite{"RenamedOver", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFaultGame, AReadOnlyDirectoryKeepsItsRecordsAndTheGameCarriesThemInMemory) {
  faults::ScratchMount disk(kDiskBytes);
  if (!disk.mounted()) {
    GTEST_SKIP() << "SKIPPED, not passed: " << disk.error();
  }
  // The records have to be written before the remount, after which nothing can be stored there.
  storeRecords(disk.path(), 5000, 1200);
  ASSERT_TRUE(disk.remountReadOnly()) << disk.error();
  useFolder(disk.path());

  launch();
  EXPECT_EQ(titleBest(), 5000) << "the records on a read-only disk are still shown";
  EXPECT_EQ(titleLast(), 1200);
  playAndCheck(12, 5000);
  // The argument is worked out before the call, so lastScore_ is still the first game's score:
  // after 6200 the expected best is 6200, though the disk keeps 5000.
  playAndCheck(13, std::max(5000, lastScore_));
  ASSERT_FALSE(HasFatalFailure());

  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(storeFile(disk.path())));
  EXPECT_THAT(lines[0], HasSubstr("memory only"));

  KeyValueStore::closeShared();
  const faults::DiskRecords onDisk = faults::readRecordsOnDisk(storeFile(disk.path()));
  ASSERT_TRUE(onDisk.readable) << onDisk.error;
  EXPECT_EQ(onDisk.best, 5000);
  EXPECT_EQ(onDisk.last, 1200);
}

TEST_F(StoreFaultGame, AFullDiskAtLaunchLeavesTheGameInMemoryAfterOneLine) {
  faults::ScratchMount disk(kDiskBytes);
  if (!disk.mounted()) {
    GTEST_SKIP() << "SKIPPED, not passed: " << disk.error();
  }
  // The mount holds 1 << 20 = 1,048,576 bytes. A fill that wrote nothing would leave the fault
  // unproven, so it stops the test.
  ASSERT_GT(disk.fill(), 0u);
  useFolder(disk.path());

  launch();
  playAndCheck(14, 0);
  const int first = lastScore_;
  playAndCheck(15, first);
  ASSERT_FALSE(HasFatalFailure());

  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(storeFile(disk.path())));
  EXPECT_THAT(lines[0], HasSubstr("memory only"));
}

TEST_F(StoreFaultGame, ADiskThatFillsDuringPlayLosesNoStoredRecord) {
  faults::ScratchMount disk(kDiskBytes);
  if (!disk.mounted()) {
    GTEST_SKIP() << "SKIPPED, not passed: " << disk.error();
  }
  storeRecords(disk.path(), 5000, 1200);
  useFolder(disk.path());

  launch();
  EXPECT_EQ(titleBest(), 5000);
  ASSERT_GT(disk.fill(), 0u);
  playAndCheck(16, 5000);
  ASSERT_FALSE(HasFatalFailure());
  // Flushed before the log is read, so that the failed write has been tried and its line is there
  // to count.
  KeyValueStore::shared().flush();
  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(storeFile(disk.path())));
  EXPECT_THAT(lines[0], HasSubstr("kept in memory only"));
  {
    // Read while the game's store is still open, because the same session has to go on and recover
    // below.
    const faults::DiskRecords onDisk = faults::readRecordsOnDisk(storeFile(disk.path()));
    ASSERT_TRUE(onDisk.readable) << onDisk.error;
    EXPECT_EQ(onDisk.best, 5000) << "the full disk still holds the old records";
    EXPECT_EQ(onDisk.last, 1200);
  }

  // Room again: the next game's records reach the disk, the best carried over from memory.
  disk.unfill();
  // Taken now because playAndCheck overwrites lastScore_. If the game on the full disk made 6200
  // and the next makes 300, the disk must end with best 6200 and last 300.
  const int bestSoFar = std::max(5000, lastScore_);
  playAndCheck(17, bestSoFar);
  ASSERT_FALSE(HasFatalFailure());
  // Still the one line from the failure: the recovery adds none.
  EXPECT_EQ(linesTagged("store").size(), 1u) << testing::PrintToString(logLines());
  KeyValueStore::closeShared();
  const faults::DiskRecords onDisk = faults::readRecordsOnDisk(storeFile(disk.path()));
  ASSERT_TRUE(onDisk.readable) << onDisk.error;
  EXPECT_EQ(onDisk.best, std::max(bestSoFar, lastScore_));
  EXPECT_EQ(onDisk.last, lastScore_);
}

TEST_F(StoreFaultGame, AFifoInPlaceOfTheStoreFileLeavesTheGameInMemoryAfterOneLine) {
  const std::string folder = writableDir();
  ASSERT_EQ(mkfifo(storeFile(folder).c_str(), 0600), 0);

  launch();
  playAndCheck(18, 0);
  playAndCheck(19, lastScore_);
  ASSERT_FALSE(HasFatalFailure());

  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(storeFile(folder)));
  EXPECT_THAT(lines[0], HasSubstr("a FIFO, not a regular file"));
  EXPECT_THAT(lines[0], HasSubstr("memory only"));
  // symlink_status looks at the entry itself without opening it; the FIFO must still be there,
  // neither removed nor replaced by a store file.
  EXPECT_EQ(fs::symlink_status(storeFile(folder)).type(), fs::file_type::fifo);
}

// A tool that keeps the file locked while the game starts: the game starts at once, and takes
// up the file (with its records) once the tool lets go.
TEST_F(StoreFaultGame, AStoreLockedAtLaunchIsTakenUpOnceFreeWithItsRecords) {
  const std::string folder = writableDir();
  storeRecords(folder, 5000, 1200);
  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open(storeFile(folder).c_str(), &tool), SQLITE_OK);
  // In exclusive locking mode a connection keeps its lock after COMMIT, so it is sqlite3_close
  // below that frees the file.
  ASSERT_EQ(sqlite3_exec(tool, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);

  launch();
  EXPECT_EQ(titleBest(), 0) << "nothing is known of the records yet";
  sqlite3_exec(tool, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(tool);
  // Polls for up to 3000 times 10 ms, about 30 seconds, and stops as soon as the store has taken
  // up the file.
  for (int i = 0; i < 3000 && !KeyValueStore::shared().isPersistent(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(KeyValueStore::shared().isPersistent()) << testing::PrintToString(logLines());

  // The title showed 0 at launch, so a best of 5000 can only come from the file taken up since.
  playAndCheck(20, 5000);
  ASSERT_FALSE(HasFatalFailure());
  const auto lines = linesTagged("store");
  ASSERT_EQ(lines.size(), 2u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(storeFile(folder)));
  EXPECT_THAT(lines[0], HasSubstr("locked by another program"));
  EXPECT_THAT(lines[1], HasSubstr("free again"));

  KeyValueStore::closeShared();
  const faults::DiskRecords disk = faults::readRecordsOnDisk(storeFile(folder));
  ASSERT_TRUE(disk.readable) << disk.error;
  EXPECT_EQ(disk.best, std::max(5000, lastScore_));
  EXPECT_EQ(disk.last, lastScore_);
}

// Another user could put links in a data directory they can write in, or swap the records.
TEST_F(StoreFaultGame, ADataDirectoryOthersCanWriteInIsLeftEmptyAndTheGamePlaysInMemory) {
  const std::string folder = writableDir();
  // Mode 0777, which lets group and others write. It is set before launch, when the store has not
  // been opened yet.
  fs::permissions(folder, fs::perms::all);

  launch();
  playAndCheck(23, 0);
  playAndCheck(24, lastScore_);
  ASSERT_FALSE(HasFatalFailure());

  // The refusal is logged under the files tag, so the store itself must stay silent.
  EXPECT_THAT(linesTagged("store"), testing::IsEmpty());
  const auto lines = linesTagged("files");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], HasSubstr(folder));
  EXPECT_THAT(lines[0], HasSubstr("other users can write in it"));
  EXPECT_THAT(lines[0], HasSubstr("memory only"));
  KeyValueStore::closeShared();
  // Not even an empty database or a side file may be left behind, and closing the store must not
  // create one.
  EXPECT_TRUE(fs::is_empty(folder));
}

}  // namespace
