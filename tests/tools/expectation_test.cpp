/*
 * Holds small pieces of expected JSON against one fixed state and compares the path, the wanted
 * value and the actual value that findMismatch reports for the first field that fails.
 */
#include "Expectation.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;
using tools::findMismatch;

namespace {

const json kState = json::parse(R"({
  "scene": "game", "score": 300, "time": 1.5, "music": null,
  "sounds": ["a.wav", "b.wav"],
  "labels": {"score": "000000300"},
  "cells": [{"cell": 0, "color": "red"}, {"cell": 1, "color": "blue", "blinking": false}]
})");

struct Case {
  const char* expected;
  const char* path;  // "" when it holds
  const char* want;
  const char* got;
};

TEST(Expectation, NamesTheFirstFieldThatDoesNotHoldWithBothValues) {
  // An expected object need only name the fields it cares about; against a list its keys are
  // indexes, so "1" picks cells[1]. An expected list must have the same length, and null in it
  // skips an element: [null, "c.wav"] fails at sounds[1]. Numbers may differ slightly, as
  // 1.5000001 passes for 1.5.
  const Case cases[] = {
      {R"({"scene": "game", "score": 300})", "", "", ""},
      {R"({"score": 301})", "score", "301", "300"},
      {R"({"time": 1.5000001})", "", "", ""},
      {R"({"time": 1.6})", "time", "1.6", "1.5"},
      {R"({"music": null})", "", "", ""},
      {R"({"music": "x.wav"})", "music", "\"x.wav\"", "null"},
      {R"({"labels": {"score": "000000300"}})", "", "", ""},
      {R"({"labels": {"time": "60"}})", "labels.time", "\"60\"", "absent"},
      {R"({"sounds": ["a.wav", "b.wav"]})", "", "", ""},
      {R"({"sounds": ["a.wav"]})", "sounds", "[\"a.wav\"]", "[\"a.wav\",\"b.wav\"]"},
      {R"({"sounds": [null, "c.wav"]})", "sounds[1]", "\"c.wav\"", "\"b.wav\""},
      {R"({"cells": {"1": {"color": "blue"}}})", "", "", ""},
      {R"({"cells": {"1": {"blinking": true}}})", "cells[1].blinking", "true", "false"},
      {R"({"cells": {"7": {"color": "red"}}})", "cells[7]", "{\"color\":\"red\"}", "absent"},
      {R"({"score": "300"})", "score", "\"300\"", "300"},
      {R"({"labels": "x"})", "labels", "\"x\"", "{\"score\":\"000000300\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    const auto mismatch = findMismatch(json::parse(c.expected), kState);
    // An empty path marks a row that must hold; the continue keeps the checks below from reading
    // an empty result.
    if (std::string(c.path).empty()) {
      EXPECT_FALSE(mismatch) << mismatch->path;
      continue;
    }
    ASSERT_TRUE(mismatch);
    EXPECT_EQ(mismatch->path, c.path);
    EXPECT_EQ(mismatch->expected, c.want);
    EXPECT_EQ(mismatch->actual, c.got);
  }
}

}  // namespace
