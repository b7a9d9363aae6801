/*
 * Turns piece colours and directions into names and back through two tables indexed by enum value,
 * so the entries must stay in enum order. A value outside its table still gets a text, but the
 * reverse lookups answer nullopt for it.
 */
#include "PieceNames.h"

#include <array>

namespace tools {

namespace {
// In colour order; the pause grey is never stored in a cell.
constexpr std::array<std::string_view, 12> kColors = {
    "black", "blue",  "lightblue", "green",  "lightpink", "gray",
    "red",   "white", "yellow",    "orange", "pink",      "darkyellow"};
constexpr std::array<std::string_view, 4> kDirections = {"up", "right", "down", "left"};
}  // namespace

std::string colorName(PIECE_COLOR color) {
  // A negative value wraps to a huge index, so the one upper bound check covers it as well.
  const auto index = static_cast<size_t>(color);
  if (index < kColors.size()) {
    return std::string(kColors[index]);
  }
  return color == PIECE_COLOR_Shadow ? "shadow" : "colour " + std::to_string(index);
}

std::optional<PIECE_COLOR> colorFromName(std::string_view name) {
  for (size_t i = 0; i < kColors.size(); ++i) {
    if (kColors[i] == name) {
      return static_cast<PIECE_COLOR>(i);
    }
  }
  return std::nullopt;
}

std::string directionName(PIECE_DIRECTION direction) {
  const auto index = static_cast<size_t>(direction);
  return index < kDirections.size() ? std::string(kDirections[index])
                                    : "direction " + std::to_string(index);
}

std::optional<PIECE_DIRECTION> directionFromName(std::string_view name) {
  for (size_t i = 0; i < kDirections.size(); ++i) {
    if (kDirections[i] == name) {
      return static_cast<PIECE_DIRECTION>(i);
    }
  }
  return std::nullopt;
}

std::string colorNameList() {
  std::string list;
  for (std::string_view name : kColors) {
    // The list is empty only before the first name, which therefore gets no separator.
    list += list.empty() ? "" : ", ";
    list += name;
  }
  return list;
}

}  // namespace tools
