// Writes the fuzz targets' seed corpora from the documentation's examples and the test fixtures:
//   make_seeds DOCS_DIR FIXTURES_DIR OUT_DIR
// OUT_DIR/scenario: every JSON block of scenario.md, and every inline object of it as a step and
//   as an expectation;
// OUT_DIR/replay: replay.md's header, alone and with its end record, and each kept chaos replay
//   of the fixtures as a replay file (its first inputs, with an end record);
// OUT_DIR/store: store files as the program writes them, in both journal modes, and with what a
//   hostile or damaged store may carry (triggers, views, other tables, values of other types).
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ChaosBot.h"
#include "ReplayFormat.h"
#include "engine/Storage.h"

namespace fs = std::filesystem;

namespace {

// The first inputs of a fixture are enough to reach every kind of record.
constexpr std::size_t kMaxInputs = 400;

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read '" + path.string() + "'");
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) {
    throw std::runtime_error("cannot write '" + path.string() + "'");
  }
}

// The bodies of the fenced blocks opened by "```json".
std::vector<std::string> jsonBlocks(const std::string& markdown) {
  std::vector<std::string> blocks;
  std::istringstream in(markdown);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("```json", 0) != 0) {
      continue;
    }
    std::string body;
    while (std::getline(in, line) && line != "```") {
      body += line + "\n";
    }
    blocks.push_back(body);
  }
  return blocks;
}

// Inline code that is a JSON object, like `{"tap": 12}`.
std::vector<std::string> inlineObjects(const std::string& markdown) {
  static const std::regex object("`(\\{[^`\\n]*\\})`");
  std::vector<std::string> found;
  for (auto it = std::sregex_iterator(markdown.begin(), markdown.end(), object);
       it != std::sregex_iterator(); ++it) {
    found.push_back((*it)[1].str());
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

void scenarioSeeds(const fs::path& docs, const fs::path& out) {
  const std::string page = readText(docs / "scenario.md");
  int n = 0;
  for (const std::string& block : jsonBlocks(page)) {
    writeText(out / ("doc-block-" + std::to_string(++n) + ".json"), block);
  }
  n = 0;
  for (const std::string& object : inlineObjects(page)) {
    ++n;
    writeText(out / ("doc-step-" + std::to_string(n) + ".json"), "{\"steps\": [" + object + "]}\n");
    writeText(out / ("doc-expect-" + std::to_string(n) + ".json"),
              "{\"steps\": [{\"expect\": " + object + "}]}\n");
  }
}

// A chaos replay of the fixtures: "seed N", "screen W H", then one input a line.
tools::Replay replayOfFixture(const fs::path& path, const tools::ReplayHeader& docHeader) {
  tools::Replay replay;
  replay.header = docHeader;
  std::istringstream in(readText(path));
  std::string line;
  while (std::getline(in, line) && replay.events.size() < kMaxInputs) {
    if (line.empty() || line[0] == '#' || line.rfind("seed ", 0) == 0) {
      continue;
    }
    if (line.rfind("screen ", 0) == 0) {
      std::istringstream(line.substr(7)) >> replay.header.width >> replay.header.height;
      continue;
    }
    tools::Input input;
    if (!tools::parseInput(line, input)) {
      throw std::runtime_error(path.string() + ": not an input: '" + line + "'");
    }
    tools::ReplayEvent event;
    using K = tools::Input::Kind;
    using E = tools::ReplayEvent::Kind;
    switch (input.kind) {
      case K::Frame:
        event.kind = E::Frame;
        event.dt = input.dt;
        break;
      case K::Began:
      case K::Moved:
      case K::Ended:
        event.kind = input.kind == K::Began   ? E::Began
                     : input.kind == K::Moved ? E::Moved
                                              : E::Ended;
        event.id = input.finger;
        event.x = input.x;
        event.y = input.y;
        break;
      case K::Cancelled:
        event.kind = E::Cancelled;
        event.id = input.finger;
        break;
      case K::Background:
        event.kind = E::CancelledAll;
        break;
      case K::Foreground:
        continue;
    }
    replay.events.push_back(event);
  }
  tools::RunOutcome end;
  end.frames = replay.frameCount();
  end.scene = "game";
  tools::GameOutcome game;
  game.score = 34500;
  for (int i = 0; i < 48; ++i) {
    game.board[i] = {i % 7 != 3, i % 12, i % 4};
  }
  end.games.push_back(game);
  end.records = replay.header.records;
  replay.end = end;
  return replay;
}

std::string written(const tools::Replay& replay) {
  std::ostringstream out;
  tools::ReplayWriter writer(out);
  writer.header(replay.header);
  for (const tools::ReplayEvent& event : replay.events) {
    if (event.kind == tools::ReplayEvent::Kind::Frame) {
      writer.frame(event.dt);
    } else {
      writer.touch(event.kind, event.id, event.x, event.y);
    }
  }
  writer.end(*replay.end);
  return out.str();
}

void replaySeeds(const fs::path& docs, const fs::path& fixtures, const fs::path& out) {
  const std::vector<std::string> blocks = jsonBlocks(readText(docs / "replay.md"));
  if (blocks.size() < 2) {
    throw std::runtime_error("replay.md: expected its header and end record examples");
  }
  const std::string& header = blocks[0];
  writeText(out / "doc-header.replay", header);
  writeText(out / "doc-header-and-end.replay", header + blocks[1]);
  std::istringstream headerLine(header);
  const tools::ReplayHeader docHeader = tools::readReplay(headerLine, "replay.md", true).header;

  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(fixtures / "replays")) {
    if (entry.path().extension() == ".replay") {
      kept.push_back(entry.path());
    }
  }
  std::sort(kept.begin(), kept.end());
  for (const fs::path& path : kept) {
    writeText(out / path.filename(), written(replayOfFixture(path, docHeader)));
  }
}

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("seed store: " + sql + ": " + text);
  }
}

// A copy of the program's own store file, changed by `sql`.
void storeVariant(const fs::path& base, const fs::path& out, const std::string& name,
                  const std::string& sql) {
  const fs::path path = out / name;
  fs::copy_file(base, path, fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    sqlite3_close(db);
    throw std::runtime_error("cannot open the seed store '" + path.string() + "'");
  }
  exec(db, sql);
  // Folds the log back into the file, and leaves it in rollback mode, so one file holds it all.
  exec(db, "PRAGMA journal_mode=DELETE");
  sqlite3_close(db);
}

void storeSeeds(const fs::path& out) {
  std::string scratch = (fs::temp_directory_path() / "quarterturn-seeds-XXXXXX").string();
  if (mkdtemp(scratch.data()) == nullptr) {
    throw std::runtime_error("cannot make a folder like '" + scratch + "'");
  }
  const fs::path base = fs::path(scratch) / engine::KeyValueStore::kFileName;
  {
    engine::KeyValueStore store(base.string());
    store.setInteger("BEST_SCORE", 34500);
    store.setInteger("LAST_SCORE", 1200);
    store.flush();
    if (!store.isPersistent() || store.failedWrites() != 0) {
      throw std::runtime_error("cannot write the seed store '" + base.string() + "'");
    }
  }
  writeText(out / "empty", "");
  writeText(out / "not-a-database", "quarterturn\n");
  fs::copy_file(base, out / "as-written", fs::copy_options::overwrite_existing);
  storeVariant(base, out, "rollback-journal", "SELECT 1");
  storeVariant(base, out, "trigger",
               "CREATE TRIGGER forget AFTER UPDATE ON integers BEGIN DELETE FROM integers; END");
  storeVariant(base, out, "view-and-table",
               "CREATE VIEW scores AS SELECT * FROM integers; CREATE TABLE other(a, b)");
  storeVariant(base, out, "index", "CREATE INDEX by_value ON integers(value)");
  storeVariant(base, out, "other-values",
               "INSERT INTO integers VALUES('TEXT', 'x'), ('REAL', 1.5), ('BIG', 9000000000)");
  storeVariant(base, out, "other-shape",
               "DROP TABLE integers; CREATE TABLE integers(key INTEGER, value BLOB, extra)");
  fs::remove_all(scratch);
}

void freshFolder(const fs::path& path) {
  fs::remove_all(path);
  fs::create_directories(path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: make_seeds DOCS_DIR FIXTURES_DIR OUT_DIR\n";
    return 2;
  }
  const fs::path docs = argv[1];
  const fs::path fixtures = argv[2];
  const fs::path out = argv[3];
  try {
    for (const char* corpus : {"scenario", "replay", "store"}) {
      freshFolder(out / corpus);
    }
    scenarioSeeds(docs, out / "scenario");
    replaySeeds(docs, fixtures, out / "replay");
    storeSeeds(out / "store");
  } catch (const std::exception& error) {
    std::cerr << "make_seeds: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
