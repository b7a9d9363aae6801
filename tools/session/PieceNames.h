#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "GameTypes.h"

namespace tools {

// The names scripts, dumps and replays use for piece colours ("red", "lightblue") and
// directions ("up", "right", "down", "left").
std::string colorName(PIECE_COLOR color);
std::optional<PIECE_COLOR> colorFromName(std::string_view name);
std::string directionName(PIECE_DIRECTION direction);
std::optional<PIECE_DIRECTION> directionFromName(std::string_view name);
// Every colour name a cell can hold, comma separated, for error messages.
std::string colorNameList();

}  // namespace tools
