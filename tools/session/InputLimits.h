#pragma once

#include <cstddef>
#include <cstdint>

namespace tools {

// How much of a file from outside the tools take before they refuse it. Each limit is well
// above what the format needs, and the documentation states it (docs/scenario.md,
// docs/replay.md).

// A scenario is written by hand: the longest example is under 2 KB.
inline constexpr std::size_t kScenarioMaxBytes = 1024 * 1024;
// The deepest a script needs: the script, "steps", a step, "expect", a list of the state such
// as "groups", one of its objects, and a list in that; three levels to spare.
inline constexpr std::size_t kScenarioMaxDepth = 10;

// A replay's frames. One game lasts 60 s of unpaused play plus its bonus seconds, and neither
// these nor pauses have a cap in the rules, so no game length bounds a replay exactly; this
// is ten times the longest game the greedy bot played in 20,000 (1,558 s, 93,456 frames):
// 4 h 37 min at 60 frames a second.
inline constexpr std::uint64_t kReplayMaxFrames = 1000000;
// Records (frames and touches): two a frame, a move and the frame it comes before, for every
// one of those frames.
inline constexpr std::size_t kReplayMaxRecords = 2000000;
// Two million records of about 30 bytes.
inline constexpr std::size_t kReplayMaxBytes = 64 * 1024 * 1024;
// The deepest record is the end record: it, "end", "games", a game, its "board".
inline constexpr std::size_t kReplayMaxDepth = 8;

// The default budget of virtual time of `quarterturn scenario` (--max-seconds).
inline constexpr double kScenarioDefaultMaxSeconds = 3600;

// A file name a script gives for a dump or a screenshot, in bytes: room for the temporary
// name it is written under.
inline constexpr std::size_t kOutputNameMaxBytes = 200;

}  // namespace tools
