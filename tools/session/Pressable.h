#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

class GameScene;
class TopScene;

namespace tools {

// Whether a tap on the named button would do something now: the touch routing would deliver it
// to one such button (tapWouldReach) and that button's handler would act rather than return at
// once (the title's buttons while the promotion panel is open, the pause button while paused,
// the pause menu while not paused). The scene layers are those of the running scene, or null.
bool isPressable(std::string_view name, const TopScene* title, const GameScene* game);

// Every button name with isPressable, as a JSON object.
nlohmann::json pressableButtons(const TopScene* title, const GameScene* game);

}  // namespace tools
