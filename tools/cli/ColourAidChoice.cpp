#include "ColourAidChoice.h"

#include <cstring>

namespace tools {

ColourAidChoice chooseColourAid(std::optional<bool> commandLine, const char* environment) {
  ColourAidChoice out;
  if (commandLine) {
    out.choice = commandLine;
    return out;
  }
  if (environment == nullptr || *environment == '\0') {
    return out;
  }
  if (std::strcmp(environment, "1") == 0 || std::strcmp(environment, "0") == 0) {
    out.choice = environment[0] == '1';
    return out;
  }
  // The value is not echoed: it may be long or hold control characters.
  out.problem = "QUARTERTURN_COLOUR_AID must be 1 (on) or 0 (off), not a value of " +
                std::to_string(std::strlen(environment)) + " characters";
  return out;
}

}  // namespace tools
