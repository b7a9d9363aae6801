/*
 * Compares an expected JSON value with an actual one and returns the first place where they
 * differ, or nothing. It walks the expected side, so that side decides what is checked: object
 * keys it does not mention are ignored. The path grows with each level, as in "games[0].score",
 * and ends up in the Mismatch with both values as short text.
 */
#include "Expectation.h"

#include <cmath>
#include <cstdlib>

namespace tools {

namespace {
using nlohmann::json;

// Long values are cut to 197 bytes plus "...", which makes 200.
std::string shown(const json& value) {
  std::string text = value.dump();
  return text.size() > 200 ? text.substr(0, 197) + "..." : text;
}

std::string member(const std::string& path, const std::string& key) {
  return path.empty() ? key : path + "." + key;
}

// The tolerance is 1e-6 for expected values up to 1 in size and grows with them beyond that: for
// 1000 it is 0.001.
bool sameNumber(const json& a, const json& b) {
  const double x = a.get<double>();
  const double y = b.get<double>();
  return std::fabs(x - y) <= 1e-6 * std::fmax(1.0, std::fabs(x));
}
}  // namespace

std::optional<Mismatch> findMismatch(const json& expected, const json& actual,
                                     const std::string& path) {
  // This case comes before the general object case, which would refuse an array.
  if (expected.is_object() && actual.is_array()) {
    // A list addressed by index: {"12": {...}} for the cells.
    for (const auto& [key, value] : expected.items()) {
      const size_t index = std::strtoul(key.c_str(), nullptr, 10);
      const std::string where = path + "[" + key + "]";
      if (index >= actual.size()) {
        return Mismatch{where, shown(value), "absent"};
      }
      if (auto mismatch = findMismatch(value, actual[index], where)) {
        return mismatch;
      }
    }
    return std::nullopt;
  }
  if (expected.is_object()) {
    if (!actual.is_object()) {
      return Mismatch{path, shown(expected), shown(actual)};
    }
    for (const auto& [key, value] : expected.items()) {
      if (!actual.contains(key)) {
        return Mismatch{member(path, key), shown(value), "absent"};
      }
      if (auto mismatch = findMismatch(value, actual[key], member(path, key))) {
        return mismatch;
      }
    }
    return std::nullopt;
  }
  if (expected.is_array()) {
    if (!actual.is_array() || actual.size() != expected.size()) {
      return Mismatch{path, shown(expected), shown(actual)};
    }
    for (size_t i = 0; i < expected.size(); ++i) {
      // A null element accepts anything in its place, though the lists must still have the same
      // length.
      if (expected[i].is_null()) {
        continue;
      }
      const std::string where = path + "[" + std::to_string(i) + "]";
      if (auto mismatch = findMismatch(expected[i], actual[i], where)) {
        return mismatch;
      }
    }
    return std::nullopt;
  }
  if (expected.is_number() && actual.is_number()) {
    if (sameNumber(expected, actual)) {
      return std::nullopt;
    }
    return Mismatch{path, shown(expected), shown(actual)};
  }
  if (expected != actual) {
    return Mismatch{path, shown(expected), shown(actual)};
  }
  return std::nullopt;
}

}  // namespace tools
