#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tools {

// Where an expected state and the actual one first part: the field's path ("cells[12].color"),
// and both values as JSON text ("absent" when the state lacks the field).
struct Mismatch {
  std::string path;
  std::string expected;
  std::string actual;
};

// Every field the expectation names must hold in `actual`: objects are matched key by key (a
// "cells" object by cell index), lists element by element and with the same length (a null
// element matches anything), numbers within a millionth, other values exactly.
std::optional<Mismatch> findMismatch(const nlohmann::json& expected, const nlohmann::json& actual,
                                     const std::string& path = "");

}  // namespace tools
