/*
 * Tells whether a press by name would have an effect by joining two tests: the state read from the
 * scene layers, and the touch routing asked through NamedButtons. The state test comes first, so
 * the scene graph is walked only for names that pass it.
 */
#include "Pressable.h"

#include <algorithm>
#include <array>

#include "GameScene.h"
#include "NamedButtons.h"
#include "TopScene.h"

namespace tools {

namespace {
// The title's buttons whose handlers return at once while the promotion panel is open.
constexpr std::array<std::string_view, 6> kTitleGuarded = {"start",     "rules", "rules panel",
                                                           "promotion", "sound", "leaderboard"};

bool handlerWouldAct(std::string_view name, const TopScene* title, const GameScene* game) {
  if (std::find(kTitleGuarded.begin(), kTitleGuarded.end(), name) != kTitleGuarded.end()) {
    return title != nullptr && !title->m_app_state;
  }
  if (name == "pause") {
    return game != nullptr && !game->m_pause_state;
  }
  if (name == "resume" || name == "home") {
    return game != nullptr && game->m_pause_state;
  }
  // Names without a rule above, such as "ok" or "close", depend on the touch routing alone.
  return true;
}
}  // namespace

bool isPressable(std::string_view name, const TopScene* title, const GameScene* game) {
  if (!handlerWouldAct(name, title, game)) {
    return false;
  }
  const std::vector<engine::Button*> buttons = buttonsNamed(name);
  // One reachable match is enough; no match at all gives false.
  return std::any_of(buttons.begin(), buttons.end(),
                     [](const engine::Button* button) { return tapWouldReach(*button); });
}

nlohmann::json pressableButtons(const TopScene* title, const GameScene* game) {
  nlohmann::json pressable = nlohmann::json::object();
  for (const std::string& name : buttonNames()) {
    pressable[name] = isPressable(name, title, game);
  }
  return pressable;
}

}  // namespace tools
