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

// Every button of the running scene that looks like the named one, whatever its state, in
// scene-graph order.
std::vector<engine::Button*> buttonsNamed(std::string_view name);

// Whether a tap at the button's centre, where a press taps, would reach it now through the touch
// routing: input is taken, the button and its ancestors are shown and not shrunk to nothing, it
// has an area, and no other button lies in front of it there. Whether its handler then acts is
// the game's affair (see Pressable.h).
bool tapWouldReach(const engine::Button& button);

// Taps the button where it is drawn, through the real touch routing, with the given finger.
void tapButton(const engine::Button& button, int finger);

}  // namespace tools
