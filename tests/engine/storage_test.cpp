/*
 * Exercises KeyValueStore against real SQLite files in a temporary folder. Typically one store
 * writes inside an inner block, its destructor ends the block, and a second store on the same path
 * shows what reached the file. Other tests first put something awkward at the path, such as
 * damaged bytes, a changed schema, a FIFO, a link or a lock held by a second connection, and then
 * check the values, isPersistent(), failedWrites() and the captured log lines together. The
 * restart and kill tests run a helper program as a child process and open its file afterwards.
 */
#include "engine/Storage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "StoreFiles.h"
#include "engine/Files.h"
#include "support/LogCapture.h"
#include "support/TargetProgram.h"
#include "support/TemporaryDir.h"

// POSIX leaves the declaration of environ to the program. ChildProcess copies it so that the child
// keeps the parent's environment.
extern char** environ;

namespace {

using engine::KeyValueStore;
using testing::HasSubstr;
namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, not as an error, which is why
// DamagedStoreTest checks the size of its bytes before using them.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces earlier content. The stream closes on return, so the bytes have left its buffer before
// a store opens the path.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// How the store's log lines name a file or a key. Built from a reference: GCC 12 at -O3 sees a
// false overlap in "'" + <a temporary string>.
std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The files in `folder` whose names start with `prefix`.
std::vector<std::string> filesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // With a start position of 0, rfind can only match at the beginning of the name, so this is a
    // prefix test.
    if (name.rfind(prefix, 0) == 0) {
      found.push_back(entry.path().string());
    }
  }
  // directory_iterator promises no order. Sorted, a bare name comes before the same name with
  // "-shm" or "-wal", and DamagedStoreTest relies on that when it takes the first entry as the
  // database file.
  std::sort(found.begin(), found.end());
  return found;
}

// Owns one child and the read end of its output pipe. pid_ is positive only while there is a child
// left to reap; wait() sets it back to -1 so that the destructor does not signal a process number
// the system may have given away again.
class ChildProcess {
 public:
  // Runs the store helper with `args`, extra environment entries and its stdout on a pipe.
  ChildProcess(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv) {
    std::vector<std::string> argStrings{QT_STORE_WRITER};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    argStrings = testsupport::targetCommand(std::move(argStrings));
    std::vector<char*> argv;
    // argv points into argStrings, so the strings must not be changed or moved between this loop
    // and the spawn.
    for (std::string& arg : argStrings) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    // The extra entries go before the inherited ones, because a lookup that stops at the first
    // match, as getenv does in glibc, then finds the test's value even if the variable is already
    // set in the parent.
    std::vector<std::string> envStrings(extraEnv);
    for (char** entry = environ; *entry != nullptr; ++entry) {
      envStrings.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : envStrings) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    int fds[2];
    // On this early return pid_ and output_ are still -1, so the destructor has no child to kill.
    if (pipe(fds) != 0) {
      ADD_FAILURE() << "pipe failed";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child before the program starts: its stdout becomes the write end,
    // and it drops the read end that belongs to the parent.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const int failure = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to close its own write end. A pipe reports end of file only once no write end
    // is open, so readLine() would otherwise block after the child has gone.
    close(fds[1]);
    output_ = fds[0];
    if (failure != 0) {
      ADD_FAILURE() << "cannot start " << argv[0];
      // posix_spawn leaves the pid unspecified when it fails; -1 keeps the destructor from
      // signalling an unrelated process.
      pid_ = -1;
    }
  }

  ~ChildProcess() {
    if (pid_ > 0) {
      // Covers a test that returned early on a failed assertion: the child is killed, then reaped
      // so that it does not stay behind as a zombie.
      kill(pid_, SIGKILL);
      wait();
    }
    close(output_);
  }

  // The next line the child printed, or false at the end of its output.
  bool readLine(std::string& line) {
    line.clear();
    char c;
    // Reading one byte at a time means nothing beyond the newline is taken from the pipe, so no
    // buffer has to survive between calls. Output that ends without a newline returns false, and a
    // number cut off by a kill is not mistaken for a whole one.
    while (read(output_, &c, 1) == 1) {
      if (c == '\n') {
        return true;
      }
      line += c;
    }
    return false;
  }

  // Waits for the end and returns the raw wait status.
  int wait() {
    // If waitpid fails the status stays -1, which on Linux is neither a normal exit nor a death by
    // signal, so the callers' assertions on it fail.
    int status = -1;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

  // SIGKILL cannot be caught, so the child gets no chance to finish a commit or run destructors.
  // pid_ stays set, and wait() must still follow.
  void killHard() { kill(pid_, SIGKILL); }

 private:
  pid_t pid_ = -1;
  int output_ = -1;
};

// GoogleTest builds a new fixture object for each test, so the path and the captured lines start
// afresh.
class StoreTest : public testing::Test {
 protected:
  // Plain concatenation: dir_.path() has to end with a slash, and a folder passed as `name` needs
  // its own, as in path("scratch/").
  std::string path(const std::string& name = "store.sqlite3") const { return dir_.path() + name; }

  // Log lines that mention `text`.
  std::vector<std::string> linesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const auto& line : log_.lines()) {
      if (line.text.find(text) != std::string::npos) {
        found.push_back(line.text);
      }
    }
    return found;
  }

  testsupport::TemporaryDir dir_;
  testsupport::LogCapture log_;
};

TEST_F(StoreTest, NeverWrittenKeysReadZeroOrTheGivenDefault) {
  {
    KeyValueStore store(path());
    EXPECT_TRUE(store.isPersistent());
    EXPECT_EQ(store.getInteger("best"), 0);
    EXPECT_EQ(store.getInteger("best", 7), 7);
    EXPECT_EQ(store.getInteger("best", -3), -3);
    store.setInteger("zero", 0);
    store.setInteger("best", 12);
    EXPECT_EQ(store.getInteger("zero", 9), 0) << "a written 0 is a value, not a missing key";
    EXPECT_EQ(store.getInteger("best", 9), 12);
  }
  // Built after the block, so the first store's destructor has run and these values come from the
  // file.
  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.getInteger("zero", 9), 0);
  EXPECT_EQ(reopened.getInteger("best", 9), 12);
  EXPECT_EQ(reopened.getInteger("other", 5), 5);
  // Creating a new file and reopening it are both expected to log nothing.
  EXPECT_EQ(log_.dump(), "");
}

TEST_F(StoreTest, ListsEveryKeyItHoldsWithItsValue) {
  {
    KeyValueStore store(path());
    EXPECT_TRUE(store.allIntegers().empty());
    store.setInteger("b", 2);
    store.setInteger("a", -1);
    // The second write of "b" must replace the first, giving one entry with 3 and not 2.
    store.setInteger("b", 3);
    EXPECT_EQ(store.allIntegers(), (std::map<std::string, int>{{"a", -1}, {"b", 3}}))
        << "writes not yet committed are listed";
  }
  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.allIntegers(), (std::map<std::string, int>{{"a", -1}, {"b", 3}}));
}

TEST_F(StoreTest, KeepsExtremeValuesAndUnusualKeys) {
  // The last key is built with an explicit length of 3 + 1 + 6 = 10 characters; without it the
  // string would end at the NUL and the case would test plain "nul".
  const std::vector<std::pair<std::string, int>> cases = {{"min", INT_MIN},
                                                          {"max", INT_MAX},
                                                          {"", 4},
                                                          {"with space", -1},
                                                          {"quote'\"", 8},
                                                          {"ü", 9},
                                                          {std::string("nul\0inside", 10), 10}};
  {
    KeyValueStore store(path());
    for (const auto& [key, value] : cases) {
      store.setInteger(key, value);
    }
  }
  KeyValueStore reopened(path());
  for (const auto& [key, value] : cases) {
    EXPECT_EQ(reopened.getInteger(key), value) << "key '" << key << "'";
  }
}

TEST_F(StoreTest, ReadsBackAWriteBeforeItIsCommitted) {
  KeyValueStore store(path());
  store.setInteger("best", 1);
  // Puts 1 into the file, so that the second connection has a committed value to find below.
  store.flush();

  // Hold the file's write lock from a second connection, so the writer cannot commit.
  sqlite3* blocker = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &blocker), SQLITE_OK);
  // IMMEDIATE takes the write lock at once, whereas a plain BEGIN would take none until its first
  // write.
  ASSERT_EQ(sqlite3_exec(blocker, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  store.setInteger("best", 2);
  // The commit of 2 is held up by the lock, so this read has to be answered from memory.
  EXPECT_EQ(store.getInteger("best"), 2);
  sqlite3_stmt* select = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(blocker, "SELECT value FROM integers WHERE key = 'best'", -1,
                               &select, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(select), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(select, 0), 1) << "the file still holds the committed value";
  sqlite3_finalize(select);

  // The lock must go before the flush, which needs the pending commit to get through. The count of
  // 0 afterwards shows that a commit delayed by a lock is not a failed one.
  sqlite3_exec(blocker, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(blocker);
  store.flush();
  EXPECT_EQ(store.failedWrites(), 0) << log_.dump();
}

TEST_F(StoreTest, ManyWritesKeepTheirOrder) {
  constexpr int kWrites = 2000;
  {
    KeyValueStore store(path());
    for (int i = 1; i <= kWrites; ++i) {
      store.setInteger("score", i);
      store.setInteger("negated", -i);
      // Flushes after rounds 500, 1000, 1500 and 2000, so the order must hold across several
      // flushes as well as within the 1000 writes between two of them.
      if (i % 500 == 0) {
        store.flush();
      }
    }
    store.setInteger("score", 17);  // the last write wins even when smaller
    store.flush();
    EXPECT_EQ(store.failedWrites(), 0);
  }
  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.getInteger("score"), 17);
  EXPECT_EQ(reopened.getInteger("negated"), -kWrites);
}

TEST_F(StoreTest, DestructorWaitsForPendingWrites) {
  constexpr int kKeys = 300;
  {
    // There is no flush in this block, so whatever is still queued at its end is left for the
    // destructor to commit.
    KeyValueStore store(path());
    for (int i = 0; i < kKeys; ++i) {
      store.setInteger("key" + std::to_string(i), i * 3);
    }
  }
  KeyValueStore reopened(path());
  for (int i = 0; i < kKeys; ++i) {
    // The default of -1 tells a lost key from key0, whose stored value is 0. ASSERT stops at the
    // first loss instead of reporting up to 300.
    ASSERT_EQ(reopened.getInteger("key" + std::to_string(i), -1), i * 3) << "key" << i;
  }
}

// Covers a flush on a store without writes and one straight after another flush. An implementation
// that waited for a further commit would hang here.
TEST_F(StoreTest, FlushWithNothingPendingReturns) {
  KeyValueStore store(path());
  store.flush();
  store.setInteger("a", 1);
  store.flush();
  store.flush();
  EXPECT_EQ(store.getInteger("a"), 1);
  EXPECT_EQ(store.failedWrites(), 0);
}

TEST_F(StoreTest, ValuesSurviveARestartOfTheProgram) {
  // The child is told only the folder, through its environment, and this process then opens
  // kFileName inside it, so both sides must agree on the name.
  ChildProcess child({"set", "best", "1234", "low", "-5", "max", "2147483647"},
                     {"QUARTERTURN_DATA_DIR=" + dir_.path()});
  const int status = child.wait();
  // The exit code means something only after a normal exit, hence the order of the two checks.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;

  KeyValueStore store(path(KeyValueStore::kFileName));
  EXPECT_TRUE(store.isPersistent());
  EXPECT_EQ(store.getInteger("best"), 1234);
  EXPECT_EQ(store.getInteger("low"), -5);
  EXPECT_EQ(store.getInteger("max"), INT_MAX);
  EXPECT_EQ(log_.dump(), "");
}

// A process killed at an arbitrary point of its writes leaves a file that opens cleanly and holds
// every value it had committed.
TEST_F(StoreTest, CommittedValuesSurviveAKilledProcess) {
  // The rounds share one file, so from the second round on the child opens what a killed
  // predecessor left behind.
  int acknowledged = 0;
  for (int round = 0; round < 4; ++round) {
    ChildProcess child({"count", path(), "n"}, {});
    std::string line;
    // Waits for 25, 50, 75 and then 100 lines, so that the kills come at different stages of the
    // writing.
    for (int i = 0; i < 25 * (round + 1); ++i) {
      ASSERT_TRUE(child.readLine(line)) << "the writer stopped early";
      acknowledged = std::stoi(line);
    }
    child.killHard();
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;

    KeyValueStore store(path());
    ASSERT_TRUE(store.isPersistent());
    // At least, not equal: the child can commit further values between the last line read here and
    // the kill.
    EXPECT_GE(store.getInteger("n"), acknowledged);
    // Taking up the file of a killed process is expected to be silent, with no report of damage.
    ASSERT_EQ(log_.dump(), "") << "round " << round;
  }
}

// How a damaged file is made, from a scratch folder.
struct DamageCase {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to. The bytes are made when
  // the test runs, since they need that test's scratch folder.
  std::string (*bytes)(const std::string& scratch);
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name; without
// it a failure would show the struct's raw bytes.
void PrintTo(const DamageCase& damage, std::ostream* out) { *out << damage.name; }

// A real store file with enough keys to span several pages.
std::string validStoreBytes(const std::string& scratch) {
  const std::string file = scratch + "valid.sqlite3";
  {
    // The inner block closes the store before the file is read. SQLite moves the contents of a
    // write-ahead log into the main file when the last connection closes.
    KeyValueStore store(file);
    for (int i = 0; i < 400; ++i) {
      store.setInteger("a rather long key to fill pages " + std::to_string(i), i);
    }
  }
  return readFile(file);
}

std::string foreignDatabaseBytes(const std::string& scratch) {
  const std::string file = scratch + "foreign.sqlite3";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // The table has the store's table name but other columns, so a check of the name alone would
  // accept this file.
  sqlite3_exec(
      db, "CREATE TABLE integers(name TEXT, score REAL); INSERT INTO integers VALUES('x', 1.5)",
      nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return readFile(file);
}

// A sound store file with `extra` run on it afterwards.
std::string storeWith(const std::string& scratch, const char* extra) {
  const std::string file = scratch + "altered.sqlite3";
  {
    KeyValueStore store(file);
    store.setInteger("BEST_SCORE", 5000);
    store.setInteger("LAST_SCORE", 1200);
  }
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  char* failure = nullptr;
  // On failure SQLite allocates the message, and the caller has to release it with sqlite3_free.
  if (sqlite3_exec(db, extra, nullptr, nullptr, &failure) != SQLITE_OK) {
    ADD_FAILURE() << extra << ": " << failure;
    sqlite3_free(failure);
  }
  // Back to a single file, so that its bytes are the whole store.
  sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return readFile(file);
}

// A sound store file in which one byte of a key has changed in the records' table but not in the
// index on it, as a stray write leaves it: the file reads, but a write of that key lands in the
// changed row and is read back under the changed name.
std::string keyChangedInTheTableOnly(const std::string& scratch) {
  // "SELECT 1" changes nothing; storeWith() is used here for its sound two-key file, which stays
  // in the scratch folder for the query below.
  std::string bytes = storeWith(scratch, "SELECT 1");
  sqlite3* db = nullptr;
  sqlite3_open((scratch + "altered.sqlite3").c_str(), &db);
  sqlite3_stmt* query = nullptr;
  // The root page tells where the table lies in the file. The key's text is also in the index, so
  // a search of the whole file could hit the wrong copy.
  sqlite3_prepare_v2(db,
                     "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_schema "
                     "WHERE name = 'integers'",
                     -1, &query, nullptr);
  std::size_t root = 0;
  std::size_t pageSize = 0;
  if (sqlite3_step(query) == SQLITE_ROW) {
    root = static_cast<std::size_t>(sqlite3_column_int64(query, 0));
    pageSize = static_cast<std::size_t>(sqlite3_column_int64(query, 1));
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  // Two records fit in the table's root page.
  const std::size_t at = bytes.find("BEST_SCORE", (root - 1) * pageSize);
  // root is still 0 if the query gave no row. A match at or beyond root * pageSize lies in a later
  // page, not in the table's.
  if (root == 0 || at == std::string::npos || at >= root * pageSize) {
    ADD_FAILURE() << "the key is not in the table's page " << root;
    return bytes;
  }
  // Offset 9 is the last of the ten letters, so the key becomes "BEST_SCOR." with its length, and
  // therefore the record's layout, unchanged.
  bytes[at + 9] = '.';
  return bytes;
}

const DamageCase kDamageCases[] = {
    {"Garbage",
     [](const std::string&) {
       // The formula gives the same bytes on each run. They begin with 13 and 151, not with the
       // text that opens an SQLite file.
       std::string bytes;
       for (int i = 0; i < 3000; ++i) {
         bytes += static_cast<char>((i * 7919 + 13) % 251);
       }
       return bytes;
     }},
    {"TextFile", [](const std::string&) { return std::string("best=12\nlow=3\n"); }},
    {"TruncatedToHalf",
     [](const std::string& scratch) {
       // Half the file keeps the header and the first pages but loses later ones. The next case
       // cuts at 60 bytes, within SQLite's 100-byte header.
       const std::string bytes = validStoreBytes(scratch);
       return bytes.substr(0, bytes.size() / 2);
     }},
    {"TruncatedInsideTheHeader",
     [](const std::string& scratch) { return validStoreBytes(scratch).substr(0, 60); }},
    {"PageOverwritten",
     [](const std::string& scratch) {
       std::string bytes = validStoreBytes(scratch);
       // With SQLite's default page size the loop overwrites bytes 4096 to 8191, the second page.
       // The header and the schema's first page stay intact, so the file still looks like a
       // database at its start.
       const std::size_t pageSize = 4096;
       for (std::size_t i = pageSize; i < 2 * pageSize && i < bytes.size(); ++i) {
         bytes[i] = static_cast<char>(0xA5);
       }
       return bytes;
     }},
    {"ForeignDatabase", foreignDatabaseBytes},
    // Schemas that are not the store's, even though the records' table is intact.
    {"TriggerThatDeletesTheRecords",
     [](const std::string& scratch) {
       // The records are readable as they stand, but the first UPDATE by a store that accepted
       // this file would delete them.
       return storeWith(scratch,
                        "CREATE TRIGGER wipe AFTER UPDATE ON integers BEGIN DELETE FROM integers; "
                        "END");
     }},
    {"View",
     [](const std::string& scratch) {
       // This view, like the extra table and extra index below, alters no record, yet the file is
       // expected to be set aside just like one with broken pages.
       return storeWith(scratch, "CREATE VIEW best AS SELECT value FROM integers");
     }},
    {"ExtraTable",
     [](const std::string& scratch) {
       return storeWith(scratch, "CREATE TABLE notes(text TEXT)");
     }},
    {"ExtraIndex",
     [](const std::string& scratch) {
       return storeWith(scratch, "CREATE INDEX by_value ON integers(value)");
     }},
    {"TableWithoutItsKey",
     [](const std::string& scratch) {
       // The rebuilt table has the same columns but no unique key, so it would accept two rows for
       // one key.
       return storeWith(scratch,
                        "DROP TABLE integers; CREATE TABLE integers(key TEXT NOT NULL, value "
                        "INTEGER NOT NULL); INSERT INTO integers VALUES('BEST_SCORE', 5000)");
     }},
    {"KeyChangedInTheTableButNotInItsIndex", keyChangedInTheTableOnly},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in testing::Test a second
// time, next to the one from StoreTest.
class DamagedStoreTest : public StoreTest, public testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedStoreTest, IsMovedAsideAndTheStoreStartsEmpty) {
  // The helper files go into a subfolder, where the search for set-aside files, which does not
  // descend, cannot meet them.
  fs::create_directory(path("scratch"));
  const std::string damaged = GetParam().bytes(path("scratch/"));
  ASSERT_GT(damaged.size(), 0u);
  const std::string journal = "a write-ahead log that is not one";
  writeFile(path(), damaged);
  // The companion has to move with the file: left under its old name, it would lie where SQLite
  // looks for the fresh file's own log.
  writeFile(path() + "-wal", journal);
  // Building the damaged bytes also runs stores. They must have logged nothing, or the counts of
  // exactly one line below would be off.
  ASSERT_EQ(log_.dump(), "");

  {
    KeyValueStore store(path());
    EXPECT_TRUE(store.isPersistent()) << log_.dump();
    // Several of the damaged files were built with this key set to 3. Reading the default shows
    // that nothing is salvaged from them.
    EXPECT_EQ(store.getInteger("a rather long key to fill pages 3", -1), -1);
    store.setInteger("fresh", 5);
  }

  // The file and its log; SQLite may have added the log's index while looking.
  const auto aside = filesStartingWith(dir_.path(), "store.sqlite3.damaged-");
  ASSERT_FALSE(aside.empty());
  // The list is sorted, so its first entry is the database file and the others are the same name
  // with a suffix.
  const std::string moved = aside[0];
  EXPECT_THAT(aside, testing::AnyOf(testing::ElementsAre(moved, moved + "-shm", moved + "-wal"),
                                    testing::ElementsAre(moved, moved + "-wal")));
  EXPECT_EQ(readFile(moved), damaged) << "the damaged bytes are kept as they were";
  EXPECT_EQ(readFile(moved + "-wal"), journal);

  const auto lines = linesWith("damaged");
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_THAT(lines[0], HasSubstr(quoted(path())));
  EXPECT_THAT(lines[0], HasSubstr(quoted(moved)));
  // Together with the check above, this makes the damage report the only line logged: one message
  // naming both the old and the new path.
  EXPECT_EQ(log_.lines().size(), 1u) << log_.dump();

  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.getInteger("fresh"), 5);
  EXPECT_EQ(reopened.failedWrites(), 0);
  EXPECT_EQ(log_.lines().size(), 1u) << "the fresh file is sound: " << log_.dump();
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, DamagedStoreTest, testing::ValuesIn(kDamageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreTest, ASecondDamagedFileDoesNotReplaceTheFirstSetAside) {
  writeFile(path(), "first damage");
  { KeyValueStore store(path()); }
  // This usually happens within the same second as the first round, so a name made from the time
  // alone would clash with the file already set aside.
  writeFile(path(), "second damage");
  { KeyValueStore store(path()); }

  const auto aside = filesStartingWith(dir_.path(), "store.sqlite3.damaged-");
  ASSERT_EQ(aside.size(), 2u) << log_.dump();
  std::vector<std::string> contents{readFile(aside[0]), readFile(aside[1])};
  // Sorted by content, because the test does not care which of the two names holds which damage.
  std::sort(contents.begin(), contents.end());
  EXPECT_EQ(contents, (std::vector<std::string>{"first damage", "second damage"}));
}

TEST_F(StoreTest, SetAsideNamesCountUpPastTakenOnes) {
  const std::time_t when = 1700000000;
  // The fixed time makes repeated calls comparable. asideName() only proposes a name; the test
  // creates the files itself to make one taken.
  const std::string first = engine::store::asideName(path(), when);
  EXPECT_THAT(first, testing::MatchesRegex(".*/store\\.sqlite3\\.damaged-[0-9]{8}-[0-9]{6}"));

  writeFile(first, "");
  EXPECT_EQ(engine::store::asideName(path(), when), first + "-1");
  // Now "-1" exists only as a log. Handing it out would place a moved database beside a log that
  // is not its own, so the answer has to be "-2".
  writeFile(first + "-1-wal", "");  // a companion alone takes the name too
  EXPECT_EQ(engine::store::asideName(path(), when), first + "-2");
}

TEST_F(StoreTest, IgnoresAndReportsARowThatIsNotAnInteger) {
  {
    KeyValueStore store(path());
    store.setInteger("good", 3);
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
  // SQLite does not hold an ordinary table to its column types, so the insert succeeds.
  // 99999999999 is a valid SQLite integer but exceeds the int maximum of 2147483647.
  ASSERT_EQ(sqlite3_exec(db,
                         "INSERT INTO integers VALUES('text', 'abc'), ('huge', 99999999999), "
                         "('real', 2.5)",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);

  KeyValueStore store(path());
  EXPECT_TRUE(store.isPersistent());
  EXPECT_EQ(store.getInteger("good"), 3);
  for (const char* key : {"text", "huge", "real"}) {
    EXPECT_EQ(store.getInteger(key, -1), -1) << key;
    // One line for each bad row, naming the key and the file. Such rows do not condemn the file:
    // "good" is still read and nothing is set aside.
    const auto lines = linesWith(std::string("'") + key + "'");
    ASSERT_EQ(lines.size(), 1u) << log_.dump();
    EXPECT_THAT(lines[0], HasSubstr(path()));
  }
  EXPECT_TRUE(filesStartingWith(dir_.path(), "store.sqlite3.damaged-").empty());
}

struct UnusablePlace {
  const char* name;
  const char* file;      // relative to the test folder
  const char* prepared;  // a regular file or a folder created first
  bool preparedIsFolder;
};

void PrintTo(const UnusablePlace& place, std::ostream* out) { *out << place.name; }

// In the first case a regular file stands where a parent folder is needed; in the second the
// store's own path is a folder. Neither path can be opened as a database.
const UnusablePlace kUnusablePlaces[] = {
    {"UnderARegularFile", "afile/sub/store.sqlite3", "afile", false},
    {"IsAFolder", "folder", "folder", true},
};

class UnusablePlaceTest : public StoreTest, public testing::WithParamInterface<UnusablePlace> {};

TEST_P(UnusablePlaceTest, KeepsValuesInMemoryAndSaysSoOnce) {
  const UnusablePlace& place = GetParam();
  if (place.preparedIsFolder) {
    fs::create_directory(path(place.prepared));
  } else {
    writeFile(path(place.prepared), "a regular file");
  }
  KeyValueStore store(path(place.file));
  EXPECT_FALSE(store.isPersistent());
  EXPECT_EQ(store.getFilePath(), path(place.file));
  // With no file behind the store, a flush must still return, both before any write and after
  // some.
  store.flush();
  store.setInteger("best", 8);
  store.setInteger("best", 9);
  store.flush();
  EXPECT_EQ(store.getInteger("best"), 9);
  // Values kept only in memory do not count as failed writes.
  EXPECT_EQ(store.failedWrites(), 0);

  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  EXPECT_EQ(lines[0].tag, "store");
  EXPECT_THAT(lines[0].text, HasSubstr(quoted(path(place.file))));
  EXPECT_THAT(lines[0].text, HasSubstr("memory only"));
  EXPECT_TRUE(filesStartingWith(dir_.path(), place.prepared).size() == 1u) << "nothing is moved";
}

INSTANTIATE_TEST_SUITE_P(Places, UnusablePlaceTest, testing::ValuesIn(kUnusablePlaces),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes every write to a regular file by this process fail with EFBIG, as a full disk would
// fail it, until destroyed. The limit binds root as well, which file modes do not.
class FileSizeLimit {
 public:
  FileSizeLimit() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // Passing the limit raises SIGXFSZ, which ends the process by default. It has to be ignored
    // before the limit drops, so that the write returns EFBIG instead.
    previousHandler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit is lowered. The hard limit stays, so even an unprivileged process may
    // raise the soft one again in the destructor.
    limit.rlim_cur = 0;
    active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    // The reverse of the constructor's order: the limit is lifted before the signal gets its old
    // handler back.
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previousHandler_);
  }
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  sighandler_t previousHandler_ = SIG_DFL;
  bool active_ = false;
};

TEST_F(StoreTest, AFailedCommitIsLoggedOnceAndCountedAndPlayGoesOn) {
  KeyValueStore store(path());
  store.setInteger("kept", 1);
  store.flush();
  {
    // The limit holds for the whole process, so this block is kept to the writes that are meant to
    // fail. The flush inside it makes the writer try them before the limit is lifted.
    FileSizeLimit limit;
    ASSERT_TRUE(limit.active());
    store.setInteger("kept", 2);
    store.setInteger("lost", 3);
    store.setInteger("lost", 4);
    store.flush();
  }
  // Counted by setInteger() call and not by key: one for "kept" and two for "lost".
  EXPECT_EQ(store.failedWrites(), 3);
  EXPECT_EQ(store.getInteger("kept"), 2) << "memory keeps the value";
  EXPECT_EQ(store.getInteger("lost"), 4);
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << "one line for one kind of failure: " << log_.dump();
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  EXPECT_THAT(lines[0].text, HasSubstr(quoted(path())));

  store.setInteger("later", 5);  // the disk has room again
  store.flush();
  EXPECT_EQ(store.failedWrites(), 3) << log_.dump();

  KeyValueStore reopened(path());
  // The failed values are not written again by a later successful commit, so the file holds the 1
  // from before the limit, and "lost" reads as a key without a value.
  EXPECT_EQ(reopened.getInteger("kept"), 1);
  EXPECT_EQ(reopened.getInteger("lost"), 0);
  EXPECT_EQ(reopened.getInteger("later"), 5);
}

TEST_F(StoreTest, SharedStoreLivesInTheWritableDirectoryAndReopensAfterClose) {
  // Has to come before the first shared() call in this test, because the shared store takes its
  // path from this folder.
  engine::files::setWritableDir(dir_.path());
  KeyValueStore& store = KeyValueStore::shared();
  EXPECT_EQ(store.getFilePath(), dir_.path() + KeyValueStore::kFileName);
  EXPECT_EQ(&KeyValueStore::shared(), &store);
  store.setInteger("best", 77);
  // Closing commits the 77 and drops the instance, so the next shared() call builds a new store
  // that must read it from the file.
  KeyValueStore::closeShared();
  EXPECT_TRUE(fs::exists(dir_.path() + KeyValueStore::kFileName));

  EXPECT_EQ(KeyValueStore::shared().getInteger("best"), 77);
  // The shared store outlives a single test, so it is closed here and not left pointing into this
  // test's folder.
  KeyValueStore::closeShared();
  EXPECT_EQ(log_.dump(), "");
}

// What lies at the store's name or a companion's instead of a regular file.
struct WrongKind {
  const char* name;
  const char* suffix;  // "" for the store file itself
  enum { Fifo, LinkToAFile, Folder } kind;
};

void PrintTo(const WrongKind& wrong, std::ostream* out) { *out << wrong.name; }

// The suffixes are the ones SQLite appends to a database's name for its write-ahead log, rollback
// journal and shared-memory index.
const WrongKind kWrongKinds[] = {
    {"FifoAsTheFile", "", WrongKind::Fifo},
    {"FifoAsTheLog", "-wal", WrongKind::Fifo},
    {"FifoAsTheJournal", "-journal", WrongKind::Fifo},
    {"LinkAsTheFile", "", WrongKind::LinkToAFile},
    {"LinkAsTheLog", "-wal", WrongKind::LinkToAFile},
    {"LinkAsTheIndex", "-shm", WrongKind::LinkToAFile},
    {"FolderAsTheLog", "-wal", WrongKind::Folder},
};

class WrongKindTest : public StoreTest, public testing::WithParamInterface<WrongKind> {};

// A FIFO would block the open for ever, a link would carry SQLite's writes to another file.
TEST_P(WrongKindTest, IsLeftAloneAndTheStoreKeepsValuesInMemory) {
  const WrongKind& wrong = GetParam();
  {
    KeyValueStore store(path());
    store.setInteger("best", 5000);
  }
  // Taken after the store has closed, so these are the settled bytes to compare with at the end.
  const std::string before = readFile(path());
  const std::string victim = path("precious.txt");
  writeFile(victim, "the player's own file");
  const std::string target = path() + wrong.suffix;
  // With an empty suffix this deletes the store file itself; for a companion that does not exist,
  // fs::remove simply returns false. Either way the name is free for what the switch creates.
  fs::remove(target);
  switch (wrong.kind) {
    case WrongKind::Fifo:
      ASSERT_EQ(mkfifo(target.c_str(), 0600), 0);
      break;
    case WrongKind::LinkToAFile:
      fs::create_symlink(victim, target);
      break;
    case WrongKind::Folder:
      fs::create_directory(target);
      break;
  }

  {
    KeyValueStore store(path());
    EXPECT_FALSE(store.isPersistent());
    store.setInteger("best", 7);
    store.flush();
    EXPECT_EQ(store.getInteger("best"), 7);
  }
  const auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 1u) << log_.dump();
  EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
  EXPECT_THAT(lines[0].text, HasSubstr("'" + target + "'"));
  EXPECT_THAT(lines[0].text, HasSubstr("not a regular file"));
  EXPECT_THAT(lines[0].text, HasSubstr("memory only"));
  EXPECT_EQ(readFile(victim), "the player's own file");
  // symlink_status looks at the link itself; fs::status would follow it and report the regular
  // file behind it.
  EXPECT_EQ(fs::symlink_status(target).type(), wrong.kind == WrongKind::Fifo ? fs::file_type::fifo
                                               : wrong.kind == WrongKind::Folder
                                                   ? fs::file_type::directory
                                                   : fs::file_type::symlink);
  // With an empty suffix the path is now a FIFO, on which readFile() would block, or a link to the
  // other file, so there are no old bytes to compare.
  if (*wrong.suffix != '\0') {
    EXPECT_EQ(readFile(path()), before) << "the store file is not touched either";
  }
  EXPECT_TRUE(filesStartingWith(dir_.path(), "store.sqlite3.damaged-").empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, WrongKindTest, testing::ValuesIn(kWrongKinds),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program holding the store file locked, as a tool in exclusive locking mode does.
class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    // In write-ahead-log mode BEGIN EXCLUSIVE alone still lets others read; it is the exclusive
    // locking mode that shuts them out as well.
    EXPECT_EQ(sqlite3_exec(db_, "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
  }
  ~FileLock() { release(); }
  // Closing the connection is what frees the file, since exclusive locking mode keeps its locks
  // after COMMIT. Clearing db_ lets a test release early and the destructor call this again
  // without effect.
  void release() {
    if (db_ != nullptr) {
      sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

// Waits for the store to take up the file after the lock went; false if it never does.
bool becomesPersistent(const KeyValueStore& store) {
  // Polls up to 3000 times with 10 ms between, about 30 seconds, and stops as soon as the store
  // has the file. Nothing is called that would prompt the store, so it must notice the released
  // lock by itself.
  for (int i = 0; i < 3000 && !store.isPersistent(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return store.isPersistent();
}

TEST_F(StoreTest, ALockedFileIsNotWaitedForAndIsReadOnceItIsFree) {
  {
    KeyValueStore store(path());
    store.setInteger("best", 5000);
  }
  FileLock lock(path());
  KeyValueStore store(path());
  EXPECT_FALSE(store.isPersistent());
  // The file holds 5000, but the store could not read it, so the caller's default comes back.
  EXPECT_EQ(store.getInteger("best", -1), -1) << "nothing is known of the file yet";
  {
    const auto lines = log_.lines();
    ASSERT_EQ(lines.size(), 1u) << log_.dump();
    EXPECT_EQ(lines[0].level, engine::LogLevel::Error);
    EXPECT_THAT(lines[0].text, HasSubstr(quoted(path())));
    EXPECT_THAT(lines[0].text, HasSubstr("locked"));
  }

  lock.release();
  ASSERT_TRUE(becomesPersistent(store)) << log_.dump();
  EXPECT_EQ(store.getInteger("best"), 5000);
  store.setInteger("best", 6000);
  store.flush();
  EXPECT_EQ(store.failedWrites(), 0);
  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.getInteger("best"), 6000);
  const auto lines = log_.lines();
  for (std::size_t i = 1; i < lines.size(); ++i) {
    EXPECT_NE(lines[i].level, engine::LogLevel::Error) << lines[i].text;
  }
  EXPECT_TRUE(filesStartingWith(dir_.path(), "store.sqlite3.damaged-").empty());
}

// A value written while the file is unread may rest on values the file holds (a best score), so
// it never replaces them: the store stays in memory and the file as it was.
TEST_F(StoreTest, AWriteWhileTheFileIsLockedLeavesTheFileAsItWas) {
  {
    KeyValueStore store(path());
    store.setInteger("best", 5000);
  }
  FileLock lock(path());
  {
    KeyValueStore store(path());
    EXPECT_TRUE(store.isWaitingForFile());
    // This first write settles the matter: the store stops waiting at once, as the next check
    // shows, and remains in memory.
    store.setInteger("best", 300);
    EXPECT_FALSE(store.isWaitingForFile());
    // Released before the second write, to show that a file that has become free does not change
    // the decision.
    lock.release();
    store.setInteger("last", 300);
    store.flush();
    EXPECT_FALSE(store.isPersistent());
    EXPECT_EQ(store.getInteger("best"), 300);
    EXPECT_EQ(store.getInteger("last"), 300);
    const auto lines = linesWith(quoted(path()));
    // The first line reports the lock, the second that the store now stays in memory.
    ASSERT_EQ(lines.size(), 2u) << log_.dump();
    EXPECT_THAT(lines[1], HasSubstr("memory only"));
  }
  KeyValueStore reopened(path());
  // The 300 was lower than the stored 5000. Had the waiting write been committed after the
  // release, the better value would be gone.
  EXPECT_EQ(reopened.getInteger("best"), 5000);
  EXPECT_EQ(reopened.getInteger("last", -1), -1);
}

TEST_F(StoreTest, QuittingWhileTheFileIsLockedEndsAtOnce) {
  {
    KeyValueStore store(path());
    store.setInteger("best", 5000);
  }
  FileLock lock(path());
  // Each pass builds and destroys a store while the lock is held. The lock is released only after
  // the loop, so a destructor that waited for it would hang here.
  for (int i = 0; i < 3; ++i) {
    KeyValueStore store(path());
    EXPECT_TRUE(store.isWaitingForFile());
  }
  lock.release();
  KeyValueStore reopened(path());
  EXPECT_EQ(reopened.getInteger("best"), 5000);
}

}  // namespace
