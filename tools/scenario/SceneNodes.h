#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>

class GameScene;
class TopScene;

namespace tools {

// What the player sees of the running scene, node by node, as JSON keyed by the node's member
// name ("lbl_score", "m_spr_scores[3]", "m_ary_pieces[12].m_spr_blink"); a node without one is
// keyed by its image file ("startgame-hd.png"). Containers that draw nothing appear only when
// they have a name (the pause menu, the title's panels). Each node gives `visible` (itself and
// every ancestor), `box` [left, bottom, right, top] on the screen in pixels, its own `scale`
// (a number, or [x, y] when the axes differ), `rotation`, `opacity`, `tint` "#rrggbb" and `z`,
// and `text` for a label or `image` for a sprite or button. The layers are those of the running
// scene, or null.
nlohmann::json sceneNodes(const TopScene* title, const GameScene* game);

// A key sceneNodes can give, in any scene: scripts are checked against it before they run.
bool isNodeKey(std::string_view key);
const std::set<std::string>& nodeFieldNames();

// The key of the piece sprite with this index in the board's pool.
std::string pieceNodeKey(int pieceIndex);

}  // namespace tools
