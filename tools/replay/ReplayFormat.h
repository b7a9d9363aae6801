#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Outcome.h"

namespace tools {

// The replay file: JSON Lines, a header, the input stream in order (touches and frames) and an
// end record with the outcome. docs/replay.md describes it.
inline constexpr int kReplayVersion = 1;
inline constexpr const char* kReplayTag = "quarterturn-replay";

struct ReplayHeader {
  int width = 640;
  int height = 1136;
  std::time_t startSecond = 0;
  std::map<std::string, int> records;
};

struct ReplayEvent {
  enum class Kind { Frame, Began, Moved, Ended, Cancelled, CancelledAll };
  Kind kind = Kind::Frame;
  double dt = 0;             // Frame
  std::uint32_t repeat = 1;  // Frame: this many frames of the same dt
  int id = 0;                // touches
  float x = 0;
  float y = 0;
};

struct Replay {
  ReplayHeader header;
  std::vector<ReplayEvent> events;
  std::optional<RunOutcome> end;  // missing only in a truncated file read as partial
  std::uint64_t frameCount() const;
};

// A file that cannot be read as a replay: the message names the file, and the line and column
// when there is one.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads a whole replay from its text. A file that stops before its end record is an error
// unless `allowTruncated`, which keeps every complete record before the break. A replay larger,
// deeper or longer than the limits (InputLimits.h) is refused. Throws nothing but ReplayError.
Replay parseReplay(std::string_view text, const std::string& fileName, bool allowTruncated);
Replay readReplay(std::istream& in, const std::string& fileName, bool allowTruncated);
// The same from a file, which must be a regular file within the size limit.
Replay readReplayFile(const std::string& path, bool allowTruncated);

// Writes a replay as it happens. Runs of frames of one dt without touches between them become
// one record.
class ReplayWriter {
 public:
  explicit ReplayWriter(std::ostream& out) : out_(out) {}
  void header(const ReplayHeader& header);
  void frame(double dt);
  void touch(ReplayEvent::Kind kind, int id, float x, float y);
  void end(const RunOutcome& outcome);
  // Writes the pending run of frames and flushes the stream.
  void flush();
  // A write has failed (the stream took no more).
  bool failed() const { return out_.fail(); }

 private:
  void writePendingFrames();
  std::ostream& out_;
  double runDt_ = 0;
  std::uint32_t runLength_ = 0;
};

}  // namespace tools
