/*
 * Checks the replay text format in both directions, and the comparison of outcomes that rests on
 * it. One test writes a replay and reads it back; the others feed hand-made text to the reader and
 * compare its messages. Most of that text grows from a shared header line, to which records and an
 * end line are added, so the line numbers and frame counts in the expected messages follow from
 * how many lines come before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "ReplayFormat.h"

using namespace tools;

namespace {

// Has no line break of its own; whoever uses it must add one before the first record.
const char* kHeader =
    R"({"quarterturn-replay":1,"screen":[640,1136],"startSecond":1700000000,"records":{}})";

// The number must equal the frames the records add up to, or the reader refuses the file for the
// count instead of for the fault under test. No line break is added.
std::string endLine(int frames) {
  return R"({"end":{"frames":)" + std::to_string(frames) +
         R"(,"scene":"title","games":[],"records":{}}})";
}

Replay read(const std::string& text, bool allowTruncated = false) {
  std::istringstream in(text);
  return readReplay(in, "test.qtreplay", allowTruncated);
}

std::string readError(const std::string& text, bool allowTruncated = false) {
  try {
    read(text, allowTruncated);
  } catch (const ReplayError& error) {
    return error.what();
  }
  return "(read without error)";
}

TEST(ReplayFormat, WhatIsWrittenReadsBackExactlyAndEqualFramesShareARecord) {
  std::ostringstream out;
  ReplayWriter writer(out);
  ReplayHeader header;
  header.width = 320;
  header.height = 480;
  header.startSecond = 1234567890;
  header.records = {{"BEST_SCORE", 4200}, {"LAST_SCORE", -5}};
  writer.header(header);
  const double third = 1.0 / 3.0;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  writer.frame(1.0 / 60.0);
  writer.frame(1.0 / 60.0);
  writer.frame(1.0 / 60.0);
  writer.touch(ReplayEvent::Kind::Began, 7, 0.1f, 1135.9f);
  writer.frame(third);
  // Equal means equal to the last bit: a step this small must start a new record, or the replay
  // would run with a slightly different time.
  writer.frame(std::nextafter(third, 1.0));  // one bit apart: a frame of its own
  writer.touch(ReplayEvent::Kind::Moved, 7, -3.25f, std::numeric_limits<float>::quiet_NaN());
  writer.touch(ReplayEvent::Kind::Ended, 7, 2, 3);
  writer.touch(ReplayEvent::Kind::Cancelled, -2, 0, 0);
  writer.touch(ReplayEvent::Kind::CancelledAll, 0, 0, 0);
  writer.frame(nan);
  RunOutcome outcome;
  // The frames above come to 3 + 1 + 1 + 1 = 6, and the reader checks this number against the
  // file.
  outcome.frames = 6;
  outcome.scene = "game";
  GameOutcome game;
  game.score = 900;
  // Cells 0 and 47 are the first and last of the 48, so a board shifted or cut short by one would
  // show.
  game.board[0] = {true, 6, 1};
  game.board[47] = {true, 11, 3};
  outcome.games = {game};
  outcome.records = {{"BEST_SCORE", 4200}, {"LAST_SCORE", 900}};
  writer.end(outcome);

  // Three frames of one dt make one record; every other event is a line of its own.
  const std::string text = out.str();
  // One header, nine events and one end record: the three equal frames share a line, and the other
  // eight calls take one each.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 11);

  const Replay replay = read(text);
  EXPECT_EQ(replay.header.width, 320);
  EXPECT_EQ(replay.header.height, 480);
  EXPECT_EQ(replay.header.startSecond, 1234567890);
  EXPECT_EQ(replay.header.records, header.records);
  ASSERT_EQ(replay.events.size(), 9u);
  using K = ReplayEvent::Kind;
  EXPECT_EQ(replay.events[0].kind, K::Frame);
  // Compared exactly and not within a tolerance, because a replay is exact only if its times
  // survive as text without rounding.
  EXPECT_EQ(replay.events[0].dt, 1.0 / 60.0);
  EXPECT_EQ(replay.events[0].repeat, 3u);
  EXPECT_EQ(replay.events[1].kind, K::Began);
  EXPECT_EQ(replay.events[1].id, 7);
  EXPECT_EQ(replay.events[1].x, 0.1f);
  EXPECT_EQ(replay.events[1].y, 1135.9f);
  EXPECT_EQ(replay.events[2].dt, third);
  EXPECT_EQ(replay.events[3].dt, std::nextafter(third, 1.0));
  EXPECT_EQ(replay.events[4].kind, K::Moved);
  EXPECT_EQ(replay.events[4].x, -3.25f);
  // NaN is not equal even to itself, so isnan is the only way to check that it came through.
  EXPECT_TRUE(std::isnan(replay.events[4].y));
  EXPECT_EQ(replay.events[5].kind, K::Ended);
  EXPECT_EQ(replay.events[6].kind, K::Cancelled);
  EXPECT_EQ(replay.events[6].id, -2);
  EXPECT_EQ(replay.events[7].kind, K::CancelledAll);
  EXPECT_TRUE(std::isnan(replay.events[8].dt));
  // Counts frames and not records: the first record stands for three, the other three for one
  // each.
  EXPECT_EQ(replay.frameCount(), 6u);
  ASSERT_TRUE(replay.end);
  EXPECT_EQ(replay.end->scene, "game");
  ASSERT_EQ(replay.end->games.size(), 1u);
  EXPECT_EQ(replay.end->games[0], game);
  EXPECT_EQ(replay.end->records, outcome.records);
  EXPECT_EQ(firstDifference(outcome, *replay.end), "");
}

// The text is a std::string because a case may hold zero bytes, which would end a plain C string
// early.
struct BadFile {
  const char* name;
  std::string text;
  const char* message;  // a part of the error
};

class ReplayFormatRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReplayFormatRefuses, WithAClearMessageNamingTheFileAndLine) {
  const std::string message = readError(GetParam().text);
  EXPECT_NE(message.find("test.qtreplay"), std::string::npos) << message;
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

const std::string kGood = std::string(kHeader) + "\n[\"f\",0.5,2]\n";

// The columns can be counted by hand: in ["f",1e309] the number ends at column 10, where the
// overflow is noticed. Eight levels of nesting are allowed, so the ninth bracket is refused at
// column 9. The binary case gives its length of 16 because the text would otherwise stop at the
// first zero byte, after 8. The large touch id and record value are valid JSON, so it is the
// reader's own range check that must catch them.
INSTANTIATE_TEST_SUITE_P(
    BadFiles, ReplayFormatRefuses,
    ::testing::Values(
        BadFile{"Empty", "", "is empty: not a quarterturn replay"},
        BadFile{"Binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
                "test.qtreplay:1:1: not a replay record"},
        BadFile{"OtherJson", "{\"steps\": []}\n", "not a quarterturn replay"},
        BadFile{"NewerVersion",
                R"({"quarterturn-replay":2,"screen":[640,1136],"startSecond":1})"
                "\n",
                "replay format version 2; this quarterturn reads version 1"},
        BadFile{"BadScreen",
                R"({"quarterturn-replay":1,"screen":[0,1136],"startSecond":1})"
                "\n",
                ":1: the screen width must be a whole number from 1 to 8192"},
        BadFile{"CutMidLine", kGood + "[\"b\",1,32", "its last line 3 breaks off"},
        BadFile{"NoEndRecord", kGood, "truncated after line 2 (2 frames): it has no end record"},
        BadFile{"UnknownRecord", kGood + "[\"x\",1]\n" + endLine(2) + "\n",
                ":3: unknown record \"x\""},
        BadFile{"TouchWithoutPlace", kGood + "[\"b\",1]\n" + endLine(2) + "\n",
                ":3: a touch record is [\"b\", id, x, y]"},
        BadFile{"CountOutOfRange", std::string(kHeader) + "\n[\"f\",0.5,0]\n" + endLine(0) + "\n",
                ":2: a frame record's count must be a whole number from 1 to 1000000"},
        BadFile{"TextForTime", kGood + "[\"f\",\"soon\"]\n" + endLine(3) + "\n",
                ":3: a frame's dt must be a number"},
        BadFile{"FramesMiscounted", kGood + endLine(5) + "\n",
                "the end record counts 5 frames but the file holds 2"},
        BadFile{"AfterTheEnd", kGood + endLine(2) + "\n[\"f\",0.5]\n",
                ":4: a record after the end record"},
        BadFile{
            "BadBoardCell",
            kGood +
                R"({"end":{"frames":2,"scene":"game","games":[{"score":1,"board":["purple up"]}]}})" +
                "\n",
            "a \"board\" of 48 cells"},
        // What the JSON library itself refuses, and values it would take but wrap.
        BadFile{"HeaderNumberOverflow", "{\"quarterturn-replay\":1e999}\n",
                "test.qtreplay:1:27: not a replay record (number overflow parsing '1e999' at "
                "quarterturn-replay); not a quarterturn replay"},
        BadFile{"FrameNumberOverflow", kGood + "[\"f\",1e309]\n" + endLine(3) + "\n",
                "test.qtreplay:3:10: not a replay record (number overflow parsing '1e309' at [1])"},
        BadFile{"TouchIdBeyondLongLong",
                kGood + "[\"b\",18446744073709551615,1,2]\n" + endLine(2) + "\n",
                ":3: a touch id must be a whole number from -2147483648 to 2147483647, not "
                "18446744073709551615"},
        BadFile{"RecordBeyondLongLong",
                R"({"quarterturn-replay":1,"screen":[640,1136],"startSecond":1,)"
                R"("records":{"BEST_SCORE":18446744073709551615}})"
                "\n",
                ":1: record BEST_SCORE must be a whole number"},
        // Nesting that would take the stack, a value that would fill a message.
        BadFile{
            "NestedFarTooDeep",
            kGood + std::string(100000, '[') + std::string(100000, ']') + "\n" + endLine(2) + "\n",
            "test.qtreplay:3:9: not a replay record (lists and objects nested deeper than 8 "
            "levels at [0][0][0][0][0][0][0][0])"},
        BadFile{"WideValueNamedByItsKind",
                [] {
                  // One element plus 5000 more make the 5001 of the message, which gives the
                  // length of the list and not its contents.
                  std::string list = "1";
                  for (int i = 0; i < 5000; ++i) {
                    list += ",1";
                  }
                  return kGood + "[\"f\",[" + list + "]]\n" + endLine(3) + "\n";
                }(),
                ":3: a frame's dt must be a number, not a list of 5001"}),
    [](const auto& info) { return std::string(info.param.name); });

// Built here rather than in the table above, whose values every test process makes.
TEST(ReplayFormat, RefusesAReplayBeyondTheLimitsBeforeAnythingIsPlayed) {
  EXPECT_EQ(readError(std::string(kHeader) + "\n[\"f\",0.016,1000000]\n[\"f\",0.016]\n" +
                      endLine(1000001) + "\n"),
            "test.qtreplay:3: the replay runs longer than the limit of 1000000 frames (4 h 37 min "
            "at 60 frames a second); it is not played");
  std::string records = std::string(kHeader) + "\n";
  for (int i = 0; i <= 2000000; ++i) {
    records += "[\"C\"]\n";
  }
  EXPECT_EQ(readError(records + endLine(0) + "\n"),
            "test.qtreplay:2000002: the replay holds more than the limit of 2000000 records of "
            "input; it is not played");
  // The spaces alone fill 64 MiB and the records around them push the file over. The message names
  // no line, since the size of the whole is at fault.
  EXPECT_EQ(readError(kGood + std::string(64 * 1024 * 1024, ' ') + endLine(2)),
            "test.qtreplay is larger than the limit of 64 MiB for a replay");
}

TEST(ReplayFormat, ACutFileReadAsPartialKeepsEveryCompleteRecord) {
  // The last line breaks off and is dropped, which leaves three events and 2 + 1 = 3 frames.
  // Without an end record there is no outcome to compare with, so end stays empty.
  const Replay replay = read(kGood + "[\"b\",1,3,4]\n[\"f\",0.25]\n[\"e\",1,3", true);
  EXPECT_FALSE(replay.end);
  ASSERT_EQ(replay.events.size(), 3u);
  EXPECT_EQ(replay.events[1].kind, ReplayEvent::Kind::Began);
  EXPECT_EQ(replay.frameCount(), 3u);
}

TEST(ReplayFormat, AMissingFileIsNamed) {
  try {
    readReplayFile("/no/such/folder/game.qtreplay", false);
    FAIL() << "read a missing file";
  } catch (const ReplayError& error) {
    EXPECT_NE(
        std::string(error.what()).find("cannot open the replay '/no/such/folder/game.qtreplay'"),
        std::string::npos)
        << error.what();
  }
}

// Each change below is made on top of the one before, which shows the order of the comparison: a
// differing score is named before a differing cell, and the frame count before both. Games are
// counted from 1 in the message and cells from 0, so games[1].board[17] is "game 2 cell 17".
TEST(Outcome, TheFirstDifferenceNamesTheGameAndTheCell) {
  RunOutcome recorded;
  recorded.frames = 10;
  recorded.scene = "game";
  recorded.games.resize(2);
  recorded.games[1].score = 300;
  recorded.games[1].board[17] = {true, 6, 2};
  RunOutcome replayed = recorded;
  EXPECT_EQ(firstDifference(recorded, replayed), "");
  replayed.games[1].board[17] = {true, 6, 3};
  EXPECT_EQ(firstDifference(recorded, replayed),
            "game 2 cell 17: recorded red down, replayed red left");
  replayed.games[1].score = 200;
  EXPECT_EQ(firstDifference(recorded, replayed), "game 2 score: recorded 300, replayed 200");
  replayed.frames = 9;
  EXPECT_EQ(firstDifference(recorded, replayed), "frames: recorded 10, replayed 9");
  // Starts again from equal outcomes, so that the records are the only thing that differs.
  replayed = recorded;
  replayed.records["BEST_SCORE"] = 5;
  recorded.records["BEST_SCORE"] = 6;
  // Differing records do not count as a difference here; whoever needs them equal must call
  // recordsDifference as well.
  EXPECT_EQ(firstDifference(recorded, replayed), "");
  EXPECT_EQ(recordsDifference(recorded, replayed), "record BEST_SCORE: recorded 6, replayed 5");
}

}  // namespace
