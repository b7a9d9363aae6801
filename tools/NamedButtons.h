#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Button;
}

namespace tools {

// The buttons scripts and bots press by name ("start", "ok", "play now"), found in the running
// scene by their look (the normal image), as a player finds them.
const std::vector<std::string>& buttonNames();
bool isButtonName(std::string_view name);

struct FoundButton {
  engine::Button* button = nullptr;  // null when none can be pressed now
  std::string problem;               // why not, for the report
};
FoundButton findButton(std::string_view name);

// Taps the button where it is drawn, through the real touch routing, with the given finger.
void tapButton(const engine::Button& button, int finger);

}  // namespace tools
