// Any bytes as a replay file, read as a whole recording and as one cut off by a crash. The
// reader returns a replay or throws a ReplayError whose message names the file; any other way
// out (another exception, a crash, a sanitizer's report, a hang) is a fault.
//
// A replay that reads is written out again by the recorder's writer and must read back the same:
// what `play --record` writes, `replay` reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ReplayFormat.h"

namespace {

constexpr std::string_view kFileName = "fuzzed.replay";
// The writer is called once per frame; longer replays are only read.
constexpr std::uint64_t kMaxFramesWritten = 100000;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

std::optional<tools::Replay> read(const std::string& text, bool allowTruncated) {
  std::istringstream in(text);
  try {
    return tools::readReplay(in, std::string(kFileName), allowTruncated);
  } catch (const tools::ReplayError& error) {
    if (!std::string_view(error.what()).starts_with(kFileName)) {
      fault(std::string("the message does not name the file: ") + error.what());
    }
    return std::nullopt;
  }
}

// A value that is not a finite number is written as null and read back as not-a-number.
bool sameValue(double a, double b) {
  if (!std::isfinite(a) || !std::isfinite(b)) {
    return !std::isfinite(a) && !std::isfinite(b);
  }
  return std::memcmp(&a, &b, sizeof a) == 0;  // bit for bit: -0 is not 0
}

// Frames of one dt in a row are one run however many records hold them.
struct Run {
  tools::ReplayEvent event;
  std::uint64_t frames = 0;
};

std::vector<Run> runsOf(const tools::Replay& replay) {
  std::vector<Run> runs;
  for (const tools::ReplayEvent& event : replay.events) {
    const bool frame = event.kind == tools::ReplayEvent::Kind::Frame;
    if (frame && !runs.empty() && runs.back().frames > 0 &&
        sameValue(runs.back().event.dt, event.dt)) {
      runs.back().frames += event.repeat;
      continue;
    }
    runs.push_back({event, frame ? event.repeat : 0});
  }
  return runs;
}

bool sameRuns(const std::vector<Run>& a, const std::vector<Run>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const tools::ReplayEvent& x = a[i].event;
    const tools::ReplayEvent& y = b[i].event;
    if (x.kind != y.kind || a[i].frames != b[i].frames || !sameValue(x.dt, y.dt) || x.id != y.id ||
        !sameValue(x.x, y.x) || !sameValue(x.y, y.y)) {
      return false;
    }
  }
  return true;
}

std::string write(const tools::Replay& replay) {
  std::ostringstream out;
  tools::ReplayWriter writer(out);
  writer.header(replay.header);
  for (const tools::ReplayEvent& event : replay.events) {
    if (event.kind == tools::ReplayEvent::Kind::Frame) {
      for (std::uint32_t i = 0; i < event.repeat; ++i) {
        writer.frame(event.dt);
      }
    } else {
      writer.touch(event.kind, event.id, event.x, event.y);
    }
  }
  if (replay.end) {
    writer.end(*replay.end);
  } else {
    writer.flush();
  }
  return out.str();
}

bool sameEnd(const std::optional<tools::RunOutcome>& a, const std::optional<tools::RunOutcome>& b) {
  if (!a || !b) {
    return !a && !b;
  }
  return a->frames == b->frames && a->scene == b->scene && a->games == b->games &&
         a->records == b->records;
}

void checkWrittenAgain(const tools::Replay& replay, bool allowTruncated) {
  if (replay.frameCount() > kMaxFramesWritten) {
    return;
  }
  const std::string written = write(replay);
  const std::optional<tools::Replay> again = read(written, allowTruncated);
  if (!again) {
    fault("the writer's copy of the replay does not read:\n" + written);
  }
  const tools::ReplayHeader& h = replay.header;
  const tools::ReplayHeader& g = again->header;
  if (h.width != g.width || h.height != g.height || h.startSecond != g.startSecond ||
      h.records != g.records) {
    fault("the writer's copy has another header:\n" + written);
  }
  if (!sameRuns(runsOf(replay), runsOf(*again))) {
    fault("the writer's copy has other input:\n" + written);
  }
  if (!sameEnd(replay.end, again->end)) {
    fault("the writer's copy has another end record:\n" + written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool allowTruncated : {false, true}) {
    if (const std::optional<tools::Replay> replay = read(text, allowTruncated)) {
      checkWrittenAgain(*replay, allowTruncated);
    }
  }
  return 0;
}
