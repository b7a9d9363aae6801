#pragma once

#include <string>
#include <vector>

namespace engine {
class Node;
}

namespace host::overlay {

// Draw order of what the desktop host puts over the running scene: in front of everything the
// game draws.
inline constexpr int kPanelZ = 10000;
inline constexpr int kNoticeZ = 10001;

// A panel of text lines in the game's look over a dimmed screen, added to the running scene;
// a tap anywhere closes it (and reaches nothing behind it). Null without a running scene.
engine::Node* showPanel(const std::vector<std::string>& lines);

// A few lines near the top of the screen that fade away after a few seconds and take no taps.
// Null without a running scene.
engine::Node* showNotice(const std::vector<std::string>& lines);

// How long a notice stays, fade included.
inline constexpr float kNoticeSeconds = 3.0f;

}  // namespace host::overlay
