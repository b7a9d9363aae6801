#pragma once

#include <optional>
#include <string>

namespace tools {

// The colour aid as the desktop is told it: the command line (`--colour-aid`,
// `--no-colour-aid`) first, else $QUARTERTURN_COLOUR_AID ("1" on, "0" off, unset or empty: no
// choice). Nothing chosen keeps what the store holds. A variable with any other value is a
// mistake the player must hear about: false, with `problem` saying what was wrong.
struct ColourAidChoice {
  std::optional<bool> choice;
  std::string problem;
};
ColourAidChoice chooseColourAid(std::optional<bool> commandLine, const char* environment);

}  // namespace tools
