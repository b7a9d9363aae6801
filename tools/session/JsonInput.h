#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tools {

// JSON text that came from outside: a file, a command line. Parsing it never throws anything
// but JsonInputError, never nests deeper than asked, and messages about its values name their
// kind rather than repeat them.

// Text that is not JSON the tools take: where (1-based line and column; 0 when unknown), why,
// and the path of the value being read, like `steps[2].advance` ("" at the top).
class JsonInputError : public std::runtime_error {
 public:
  JsonInputError(std::size_t line, std::size_t column, const std::string& reason,
                 const std::string& path);
  std::size_t line;
  std::size_t column;
  std::string reason;
  std::string path;
};

// Parses a whole JSON text. Lists and objects nested deeper than `maxDepth` are refused while
// parsing, before they are built; so are numbers too large for a double.
nlohmann::json parseJsonInput(std::string_view text, std::size_t maxDepth, bool allowComments);

// A value as a message shows it: a number or a string as written (a long string shortened), a
// list or an object by its kind, like "a list of 3".
std::string describeJson(const nlohmann::json& value);

// The value when it is a whole number that a long long holds.
std::optional<long long> wholeNumber(const nlohmann::json& value);

// JSON text of a value that may hold text from outside (a file name, a stored key): bytes that
// are not UTF-8 are written as U+FFFD instead of failing.
std::string dumpJson(const nlohmann::json& value, int indent = -1);

// 1-based line and column of a byte offset.
std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset);

}  // namespace tools
