/*
 * Converts between replay text and the Replay structure, in both directions. For reading, the text
 * is cut into lines, each line is parsed as JSON, and the first becomes the header while later
 * ones become events or the end record; a LineReader made for each line puts the file and line
 * into error messages. For writing, ReplayWriter holds back a run of equal frames and writes it as
 * one record once something else has to go out. The two sides must agree on tags, on null for
 * numbers that are not finite, and on the largest repeat count.
 */
#include "ReplayFormat.h"

#include <cmath>
#include <cstring>
#include <istream>
#include <limits>
#include <nlohmann/json.hpp>
#include <ostream>

#include "InputFiles.h"
#include "InputLimits.h"
#include "JsonInput.h"

namespace tools {

namespace {
using nlohmann::json;

// The longest run of frames one record may hold: over four hours at 60 frames per second.
constexpr std::uint32_t kMaxRepeat = 1000000;

// JSON has no NaN or infinity, so both are written as null. LineReader::number turns null into
// NaN, which means an infinity comes back as NaN.
json numberOrNull(double value) { return std::isfinite(value) ? json(value) : json(nullptr); }

// The tags must match those readEvent accepts. "c" cancels one touch and "C" cancels all, so case
// matters.
const char* touchTag(ReplayEvent::Kind kind) {
  switch (kind) {
    case ReplayEvent::Kind::Began:
      return "b";
    case ReplayEvent::Kind::Moved:
      return "m";
    case ReplayEvent::Kind::Ended:
      return "e";
    case ReplayEvent::Kind::Cancelled:
      return "c";
    case ReplayEvent::Kind::CancelledAll:
      return "C";
    case ReplayEvent::Kind::Frame:
      break;
  }
  return "f";
}

// Checks values from one line and names that line when it refuses them. It keeps a reference to
// the file name, so the string must outlive the reader.
class LineReader {
 public:
  LineReader(const std::string& fileName, int line) : fileName_(fileName), line_(line) {}

  [[noreturn]] void fail(const std::string& what, size_t column = 0) const {
    std::string where = fileName_ + ":" + std::to_string(line_);
    if (column > 0) {
      where += ":" + std::to_string(column);
    }
    throw ReplayError(where + ": " + what);
  }

  // Only the text of one line is passed in, so the parser's column already fits the file's line. A
  // column of 0 is reported as 1.
  json parse(std::string_view text) const {
    try {
      return parseJsonInput(text, kReplayMaxDepth, /*allowComments=*/false);
    } catch (const JsonInputError& error) {
      fail(std::string("not a replay record (") + error.what() + ")",
           error.column == 0 ? 1 : error.column);
    }
  }

  double number(const json& value, const char* what) const {
    if (value.is_null()) {
      return std::numeric_limits<double>::quiet_NaN();  // written for a time that was not a number
    }
    if (!value.is_number()) {
      fail(std::string(what) + " must be a number, not " + describeJson(value));
    }
    return value.get<double>();
  }

  // The range is checked on the long long before it is narrowed, so the cast keeps the value as
  // long as the caller's bounds fit an int.
  int integer(const json& value, const char* what, long long low, long long high) const {
    const std::optional<long long> number = wholeNumber(value);
    if (!number || *number < low || *number > high) {
      fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not " + describeJson(value));
    }
    return static_cast<int>(*number);
  }

 private:
  const std::string& fileName_;
  int line_;
};

std::map<std::string, int> readRecords(const json& value, const LineReader& reader) {
  std::map<std::string, int> records;
  if (!value.is_object()) {
    reader.fail("records must be an object of whole numbers");
  }
  for (const auto& [key, number] : value.items()) {
    records[key] = reader.integer(number, ("record " + key).c_str(),
                                  std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  }
  return records;
}

// The version is checked before the other fields, so a file in another format version is refused
// for its version and not for a field that has changed.
ReplayHeader readHeader(const json& line, const LineReader& reader) {
  if (!line.is_object() || !line.contains(kReplayTag)) {
    reader.fail(std::string("not a quarterturn replay (its first line has no \"") + kReplayTag +
                "\" version)");
  }
  const json& version = line[kReplayTag];
  if (!version.is_number_integer()) {
    reader.fail("the replay version must be a whole number, not " + describeJson(version));
  }
  if (wholeNumber(version) != kReplayVersion) {
    reader.fail("replay format version " + describeJson(version) +
                "; this quarterturn reads version " + std::to_string(kReplayVersion));
  }
  ReplayHeader header;
  // A missing key gives null, which fails the same check as a value of the wrong type. The
  // reference keeps the temporary alive until the function returns.
  const json& screen = line.value("screen", json());
  if (!screen.is_array() || screen.size() != 2) {
    reader.fail("the header's \"screen\" must be [width, height]");
  }
  header.width = reader.integer(screen[0], "the screen width", 1, 8192);
  header.height = reader.integer(screen[1], "the screen height", 1, 8192);
  const std::optional<long long> start = wholeNumber(line.value("startSecond", json()));
  if (!start || *start < 0) {
    reader.fail("the header's \"startSecond\" must be a whole number of seconds");
  }
  header.startSecond = static_cast<std::time_t>(*start);
  header.records = readRecords(line.value("records", json::object()), reader);
  return header;
}

// Each branch checks the record's size before it indexes, because reading past the end of a const
// JSON array is undefined. For example, ["f", 0.5, 3] becomes one event with dt 0.5 and repeat 3,
// and ["m", 1, 10, 20] moves touch 1 to (10, 20).
ReplayEvent readEvent(const json& line, const LineReader& reader) {
  if (!line.is_array() || line.empty() || !line[0].is_string()) {
    reader.fail("a record is [\"f\", dt] for a frame or [\"b\"|\"m\"|\"e\", id, x, y] for a touch");
  }
  const std::string tag = line[0].get<std::string>();
  ReplayEvent event;
  if (tag == "f") {
    if (line.size() != 2 && line.size() != 3) {
      reader.fail("a frame record is [\"f\", dt] or [\"f\", dt, count]");
    }
    event.dt = reader.number(line[1], "a frame's dt");
    // The count must be at least 1: ReplayFeeder subtracts one from it as an unsigned number, and
    // 0 would wrap to a huge run.
    event.repeat = line.size() == 3 ? static_cast<std::uint32_t>(reader.integer(
                                          line[2], "a frame record's count", 1, kMaxRepeat))
                                    : 1;
    return event;
  }
  if (tag == "C") {
    if (line.size() != 1) {
      reader.fail("a cancel-all record is [\"C\"]");
    }
    event.kind = ReplayEvent::Kind::CancelledAll;
    return event;
  }
  if (tag == "c") {
    if (line.size() != 2) {
      reader.fail("a cancel record is [\"c\", id]");
    }
    event.kind = ReplayEvent::Kind::Cancelled;
    event.id = reader.integer(line[1], "a touch id", std::numeric_limits<int>::min(),
                              std::numeric_limits<int>::max());
    return event;
  }
  if (tag != "b" && tag != "m" && tag != "e") {
    reader.fail("unknown record \"" + tag + "\"");
  }
  if (line.size() != 4) {
    reader.fail("a touch record is [\"" + tag + "\", id, x, y]");
  }
  event.kind = tag == "b"   ? ReplayEvent::Kind::Began
               : tag == "m" ? ReplayEvent::Kind::Moved
                            : ReplayEvent::Kind::Ended;
  event.id = reader.integer(line[1], "a touch id", std::numeric_limits<int>::min(),
                            std::numeric_limits<int>::max());
  event.x = static_cast<float>(reader.number(line[2], "a touch's x"));
  event.y = static_cast<float>(reader.number(line[3], "a touch's y"));
  return event;
}

// Rebuilds the outcome that ReplayWriter::end stored. The scores, boards and frame count read here
// are what a later run is compared with.
RunOutcome readEnd(const json& body, const LineReader& reader) {
  RunOutcome outcome;
  if (!body.is_object()) {
    reader.fail("the end record must be an object");
  }
  const json& frames = body.value("frames", json());
  // The JSON parser stores whole numbers from zero up as unsigned, so -1 and 1.5 are both refused
  // here.
  if (!frames.is_number_unsigned()) {
    reader.fail("the end record's \"frames\" must be a whole number");
  }
  outcome.frames = frames.get<std::uint64_t>();
  const json& scene = body.value("scene", json());
  if (!scene.is_string()) {
    reader.fail("the end record's \"scene\" must be a name");
  }
  outcome.scene = scene.get<std::string>();
  const json& games = body.value("games", json::array());
  if (!games.is_array()) {
    reader.fail("the end record's \"games\" must be a list");
  }
  for (const json& game : games) {
    GameOutcome g;
    // The keys are tested before they are used, since `[]` with a missing key is undefined on a
    // const object. The size test keeps the loop below inside the list.
    if (!game.is_object() || !game.contains("score") || !game.contains("board") ||
        !game["board"].is_array() || game["board"].size() != 48) {
      reader.fail("each game of the end record has a \"score\" and a \"board\" of 48 cells");
    }
    g.score = reader.integer(game["score"], "a game's score", std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max());
    for (int i = 0; i < 48; ++i) {
      const json& cell = game["board"][i];
      if (!cell.is_string() || !cellFromText(cell.get<std::string>(), g.board[i])) {
        reader.fail("cell " + std::to_string(i) + " of a game's board must be \"-\" or " +
                    "\"<colour> <direction>\", not " + describeJson(cell));
      }
    }
    outcome.games.push_back(g);
  }
  outcome.records = readRecords(body.value("records", json::object()), reader);
  return outcome;
}
}  // namespace

std::uint64_t Replay::frameCount() const {
  std::uint64_t frames = 0;
  for (const ReplayEvent& event : events) {
    frames += event.kind == ReplayEvent::Kind::Frame ? event.repeat : 0;
  }
  return frames;
}

namespace {
// A line after the header: the end record, or input counted against the limits before
// anything is played.
void readLine(Replay& replay, const json& line, const LineReader& reader, std::uint64_t& frames) {
  // An object with an "end" key is the end record. Anything else goes to readEvent, which refuses
  // whatever is not an array.
  if (line.is_object() && line.contains("end")) {
    replay.end = readEnd(line["end"], reader);
    return;
  }
  replay.events.push_back(readEvent(line, reader));
  const ReplayEvent& event = replay.events.back();
  frames += event.kind == ReplayEvent::Kind::Frame ? event.repeat : 0;
  // Tested after the record is stored, so a replay with exactly the limit passes and the next
  // record is refused.
  if (replay.events.size() > kReplayMaxRecords) {
    reader.fail("the replay holds more than the limit of " + std::to_string(kReplayMaxRecords) +
                " records of input; it is not played");
  }
  // Record counts alone do not bound the playing time, because one short line can stand for a
  // million frames. The running total is tested after each record.
  if (frames > kReplayMaxFrames) {
    reader.fail("the replay runs longer than the limit of " + std::to_string(kReplayMaxFrames) +
                " frames (4 h 37 min at 60 frames a second); it is not played");
  }
}
}  // namespace

// Goes through the text line by line, expecting a header, then events, then at most one end
// record. `fileName` is used only in messages. Whether the file is cut is decided twice: at a last
// line that does not parse, and after the loop when no end record was seen.
Replay parseReplay(std::string_view text, const std::string& fileName, bool allowTruncated) {
  if (text.size() > kReplayMaxBytes) {
    throw ReplayError(fileName + " is larger than the limit of " + sizeText(kReplayMaxBytes) +
                      " for a replay");
  }
  Replay replay;
  int lineNumber = 0;
  bool sawHeader = false;
  std::uint64_t frames = 0;
  size_t from = 0;
  while (from < text.size()) {
    ++lineNumber;
    const size_t newline = text.find('\n', from);
    const bool complete = newline != std::string_view::npos;  // the last line of a cut file
    std::string_view line = text.substr(from, complete ? newline - from : std::string_view::npos);
    // Moved on before the line is examined, so the `continue` below cannot loop on the same line.
    from = complete ? newline + 1 : text.size();
    // Accepts files with CRLF line ends.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    // Blank lines are skipped but have already been counted, so line numbers in messages match the
    // file.
    if (line.empty() && complete) {
      continue;
    }
    const LineReader reader(fileName, lineNumber);
    // Checked before parsing, so any text after the end record is refused, even if it is malformed
    // and even with `allowTruncated`.
    if (replay.end) {
      reader.fail("a record after the end record");
    }
    json value;
    try {
      value = reader.parse(line);
    } catch (const ReplayError& error) {
      if (!sawHeader) {
        throw ReplayError(std::string(error.what()) + "; not a quarterturn replay");
      }
      // Only a last line without a newline can pass as cut off. A malformed line that does end in
      // a newline is an error even with `allowTruncated`. A cut record cannot be taken for a whole
      // one, since its closing bracket is missing and it does not parse.
      if (!complete) {
        if (allowTruncated) {
          break;  // the record being written when the file was cut
        }
        throw ReplayError(fileName + " is truncated: its last line " + std::to_string(lineNumber) +
                          " breaks off; `quarterturn replay --partial` plays what comes before");
      }
      throw;
    }
    try {
      if (!sawHeader) {
        replay.header = readHeader(value, reader);
        sawHeader = true;
      } else {
        readLine(replay, value, reader, frames);
      }
    } catch (const json::exception& error) {
      // Every value is checked before it is read; one that was missed still makes a file that
      // cannot be read, not a crash.
      reader.fail(error.what());
    }
  }
  if (!sawHeader) {
    throw ReplayError(fileName + " is empty: not a quarterturn replay");
  }
  // Reached when the file stops cleanly between two records, where no line failed to parse.
  if (!replay.end && !allowTruncated) {
    throw ReplayError(fileName + " is truncated after line " + std::to_string(lineNumber) + " (" +
                      std::to_string(frames) +
                      " frames): it has no end record; `quarterturn replay --partial` plays what "
                      "is there");
  }
  // Catches lost or added frame records: an end record saying 120 frames is refused if the frame
  // records add up to 119. It applies with `allowTruncated` too.
  if (replay.end && replay.end->frames != frames) {
    throw ReplayError(fileName + ": the end record counts " + std::to_string(replay.end->frames) +
                      " frames but the file holds " + std::to_string(frames));
  }
  return replay;
}

Replay readReplay(std::istream& in, const std::string& fileName, bool allowTruncated) {
  std::string text;
  char buffer[65536];
  // The last read usually comes up short and fails, yet has delivered bytes, so gcount is asked as
  // well. With 70000 bytes the reads give 65536 and then 4464; a third gives 0 and ends the loop.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > kReplayMaxBytes) {
      break;  // refused as too large, without reading on
    }
  }
  if (in.bad()) {
    throw ReplayError(fileName + ": reading failed");
  }
  return parseReplay(text, fileName, allowTruncated);
}

// Errors from reading the file become ReplayError, so a caller has one type to catch.
Replay readReplayFile(const std::string& path, bool allowTruncated) {
  std::string text;
  try {
    text = readInputFile(path, "the replay", kReplayMaxBytes);
  } catch (const InputFileError& error) {
    throw ReplayError(error.what());
  }
  return parseReplay(text, path, allowTruncated);
}

void ReplayWriter::header(const ReplayHeader& header) {
  json line = {{kReplayTag, kReplayVersion},
               {"screen", {header.width, header.height}},
               {"startSecond", static_cast<long long>(header.startSecond)},
               {"records", header.records}};
  out_ << dumpJson(line) << '\n';
}

// Extends the pending run or starts a new one; nothing is written while the run grows. With dt
// 0.5, 0.5, 0.25, the third call writes ["f",0.5,2] and leaves 0.25 pending.
void ReplayWriter::frame(double dt) {
  // Bit-equal times only: a replay must step exactly the recorded frames.
  if (runLength_ > 0 && runLength_ < kMaxRepeat && std::memcmp(&runDt_, &dt, sizeof dt) == 0) {
    ++runLength_;
    return;
  }
  writePendingFrames();
  runDt_ = dt;
  runLength_ = 1;
}

void ReplayWriter::touch(ReplayEvent::Kind kind, int id, float x, float y) {
  // The pending frames came before this touch. Written later, they would be replayed after it.
  writePendingFrames();
  json line = json::array({touchTag(kind)});
  if (kind != ReplayEvent::Kind::CancelledAll) {
    line.push_back(id);
  }
  if (kind == ReplayEvent::Kind::Began || kind == ReplayEvent::Kind::Moved ||
      kind == ReplayEvent::Kind::Ended) {
    line.push_back(numberOrNull(x));
    line.push_back(numberOrNull(y));
  }
  out_ << dumpJson(line) << '\n';
}

// Must run before anything else is written, to keep the input in order. The count is left out for
// a single frame, and readEvent then takes it as 1.
void ReplayWriter::writePendingFrames() {
  if (runLength_ == 0) {
    return;
  }
  json line = json::array({"f", numberOrNull(runDt_)});
  if (runLength_ > 1) {
    line.push_back(runLength_);
  }
  out_ << dumpJson(line) << '\n';
  runLength_ = 0;
}

void ReplayWriter::end(const RunOutcome& outcome) {
  writePendingFrames();
  const json line = {{"end", outcomeJson(outcome)}};
  out_ << dumpJson(line) << '\n';
  out_.flush();
}

// This ends the current run, so flushing often splits long runs into several records. They replay
// as the same frames, since the reader adds the counts up.
void ReplayWriter::flush() {
  writePendingFrames();
  out_.flush();
}

}  // namespace tools
