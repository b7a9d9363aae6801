/*
 * Turns outside JSON text into a document or into one JsonInputError that says where and why. The
 * library's parser drives BoundedBuilder event by event; the builder places each value, tracks the
 * open containers and stops the parse when one would nest too deep. parseJsonInput then turns the
 * builder's failure state into a line, a column and a path. The remaining functions help callers
 * word messages about parsed values and write JSON out again.
 */
#include "JsonInput.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace tools {

namespace {
using nlohmann::json;

// The parser's message without its "[json.exception...] parse error at ..." prefix, and with
// what it quotes from a binary file made printable.
std::string reasonOf(const json::exception& error) {
  std::string text = error.what();
  const size_t tag = text.find("] ");
  if (tag != std::string::npos) {
    text = text.substr(tag + 2);
  }
  if (text.rfind("parse error", 0) == 0) {
    const size_t colon = text.find(": ");
    if (colon != std::string::npos) {
      text = text.substr(colon + 2);
    }
  }
  // Works on bytes, so a two-byte UTF-8 character turns into two question marks.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) {
      c = '?';
    }
  }
  return text;
}

// Where the nesting first goes deeper than `depth`, by the same rules for strings and
// comments as the parser's; npos when it never does.
size_t offsetDeeperThan(std::string_view text, size_t depth, bool comments) {
  size_t level = 0;
  bool inString = false;
  bool escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // The byte after a backslash is skipped whatever it is; otherwise an escaped quote would
      // seem to end the string, and brackets later in it would be counted.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (comments && c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      const bool block = text[i + 1] == '*';
      const size_t end = text.find(block ? "*/" : "\n", i + 2);
      if (end == std::string_view::npos) {
        return std::string_view::npos;
      }
      // Leaves i on the comment's last character, the closing slash or the newline, and the loop's
      // ++i steps past it.
      i = block ? end + 1 : end;
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // With a depth of 2, "[[[" reaches level 3 at offset 2, and that offset is returned.
      if (++level > depth) {
        return i;
      }
    } else if ((c == ']' || c == '}') && level > 0) {
      --level;
    }
  }
  return std::string_view::npos;
}

// Builds the document as the library's own parser does, one container at a time, refusing a
// container deeper than the limit before it exists; keeps the path of the value being read for
// messages.
class BoundedBuilder final : public json::json_sax_t {
 public:
  BoundedBuilder(json& root, size_t maxDepth) : root_(root), maxDepth_(maxDepth) {}

  // Returning false from a handler stops the parser. put() gives back the address of the placed
  // value, so plain values let the parse go on; only open() and parse_error() return false.
  bool null() override { return put(nullptr) != nullptr; }
  bool boolean(bool value) override { return put(value) != nullptr; }
  bool number_integer(number_integer_t value) override { return put(value) != nullptr; }
  bool number_unsigned(number_unsigned_t value) override { return put(value) != nullptr; }
  bool number_float(number_float_t value, const string_t&) override {
    return put(value) != nullptr;
  }
  bool string(string_t& value) override { return put(std::move(value)) != nullptr; }
  bool binary(binary_t& value) override { return put(json::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& name) override {
    open_.back().key = name;
    open_.back().keyed = true;
    // Creates the member at once, as null, and remembers its place for the value that follows. A
    // repeated key yields the same place, so the last value wins.
    slot_ = &(*open_.back().value)[name];
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const json::exception& error) override {
    failedAt_ = position;
    reason_ = reasonOf(error);
    // A syntax error lies between values; a number too large for a double is a value, and the
    // path names it.
    if (error.id >= 400) {
      path_ = path();
    }
    return false;
  }

  bool tooDeep() const { return tooDeep_; }
  size_t failedAt() const { return failedAt_; }
  const std::string& reason() const { return reason_; }
  const std::string& failedPath() const { return path_; }

 private:
  struct Open {
    // Points into the document. It stays valid because a list receives its next element only after
    // the container inside it has closed, so a reallocation never moves an open one.
    json* value;
    std::string key;     // in an object: the last key read
    bool keyed = false;  // one has been read
    size_t count = 0;    // in a list: the elements begun
  };

  // Three destinations: the root when nothing is open, the end of the innermost list, or the
  // member that key() just prepared.
  json* put(json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Open& top = open_.back();
    if (top.value->is_array()) {
      ++top.count;
      top.value->push_back(std::move(value));
      return &top.value->back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool open(json&& container) {
    // The size is the number of containers already open, so with a limit of 2 the third is refused
    // before it is placed. Failing here leaves the list's count untouched, which path() relies on
    // for the index.
    if (open_.size() >= maxDepth_) {
      tooDeep_ = true;
      path_ = path();
      return false;
    }
    json* placed = put(std::move(container));
    open_.push_back({placed, {}, false, 0});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  // Joins the open containers from the outside in. For a number too large in the third step of a
  // script, the list "steps" has begun 3 elements and is not innermost, so it gives [2]; the
  // object inside adds its key, making "steps[2].advance". An innermost list with 3 elements gives
  // [3], the one that could not be added.
  std::string path() const {
    std::string out;
    for (const Open& level : open_) {
      if (level.value->is_array()) {
        // An open list holds the element being read; the innermost is about to take its next.
        const bool innermost = &level == &open_.back();
        if (innermost || level.count > 0) {
          out.append("[")
              .append(std::to_string(innermost ? level.count : level.count - 1))
              .append("]");
        }
      } else if (level.keyed) {
        out += (out.empty() ? "" : ".") + level.key;
      }
    }
    return out;
  }

  json& root_;
  size_t maxDepth_;
  std::vector<Open> open_;
  json* slot_ = nullptr;
  bool tooDeep_ = false;
  size_t failedAt_ = 0;
  std::string reason_;
  std::string path_;
};
}  // namespace

JsonInputError::JsonInputError(std::size_t line_, std::size_t column_, const std::string& reason_,
                               const std::string& path_)
    : std::runtime_error(reason_ + (path_.empty() ? "" : " at " + path_)),
      line(line_),
      column(column_),
      reason(reason_),
      path(path_) {}

std::pair<std::size_t, std::size_t> lineAndColumn(std::string_view text, std::size_t offset) {
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

json parseJsonInput(std::string_view text, std::size_t maxDepth, bool allowComments) {
  json root;
  BoundedBuilder builder(root, maxDepth);
  const bool parsed =
      json::sax_parse(text.begin(), text.end(), &builder, json::input_format_t::json,
                      /*strict=*/true, allowComments);
  if (parsed) {
    return root;
  }
  // Asked first, because a refused container stops the parse without a parse_error call, leaving
  // reason and offset unset.
  if (builder.tooDeep()) {
    // The builder is not told where a container starts, so the text is scanned again to find the
    // offset.
    const size_t at = offsetDeeperThan(text, maxDepth, allowComments);
    const auto [line, column] =
        at == std::string_view::npos ? std::pair<size_t, size_t>{0, 0} : lineAndColumn(text, at);
    throw JsonInputError(
        line, column,
        "lists and objects nested deeper than " + std::to_string(maxDepth) + " levels",
        builder.failedPath());
  }
  // The parser counts the byte it stopped at from 1.
  const size_t at = builder.failedAt() == 0 ? 0 : builder.failedAt() - 1;
  const auto [line, column] = lineAndColumn(text, at);
  throw JsonInputError(line, column, builder.reason(), builder.failedPath());
}

std::string describeJson(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return value.get<bool>() ? "true" : "false";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      return value.dump();
    case json::value_t::string: {
      constexpr size_t kShown = 40;
      std::string text = value.get<std::string>();
      if (text.size() > kShown) {
        size_t cut = kShown;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character fills
        // bytes 39 and 40, the cut moves from 40 back to 39 and the whole character is left out.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
          --cut;  // not inside a character
        }
        // dumpJson adds the quotes and escapes, so the dots stand outside the closing quote and
        // cannot be taken for part of the string.
        return dumpJson(text.substr(0, cut)) + "...";
      }
      return dumpJson(text);
    }
    case json::value_t::array:
      return value.empty() ? "an empty list" : "a list of " + std::to_string(value.size());
    case json::value_t::object:
      return value.empty() ? "an empty object" : "an object";
    case json::value_t::binary:
      return "binary data";
    case json::value_t::discarded:
      break;
  }
  return "nothing";
}

std::optional<long long> wholeNumber(const json& value) {
  // Tested first because is_number_integer is also true for unsigned values, and
  // 9223372036854775808 would not fit a long long. A number written as 5.0 is a float and gives no
  // value, though it is whole.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(LLONG_MAX)) {
      return std::nullopt;
    }
    return static_cast<long long>(number);
  }
  if (value.is_number_integer()) {
    return value.get<long long>();
  }
  return std::nullopt;
}

std::string dumpJson(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace tools
