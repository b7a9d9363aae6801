/*
 * Gathers the state of a running game session into one JSON object and lays such an object out as
 * text for a dump. A capture reads the session's director, play or title layer, audio log and host
 * log, and adds the stored records, the pressable buttons and the scene's nodes. Two positions
 * kept between captures mark how much of the audio and host logs has been reported; they move only
 * when the caller starts a new window. One ordered list of field names drives both the text layout
 * and the set of valid names, so a new field must be added there as well as in the capture.
 */
#include "StateCapture.h"

#include "ColourAid.h"
#include "GameScene.h"
#include "GameSession.h"
#include "Piece.h"
#include "PieceNames.h"
#include "Pressable.h"
#include "SceneNodes.h"
#include "TopScene.h"
#include "engine/Storage.h"
#include "engine/Texture.h"

namespace tools {

namespace {
using nlohmann::json;

json labelText(const engine::CharMapLabel* label) {
  return label != nullptr ? json(label->getString()) : json(nullptr);
}

// The sprite itself must not be null; only a missing texture is allowed for, and gives a JSON
// null.
json textureName(const engine::Sprite* sprite) {
  const engine::Texture* texture = sprite->getTexture();
  return texture != nullptr ? json(texture->getName()) : json(nullptr);
}

// A cell and its piece have separate indices: if cell 5 has `piece_idx` 12, its `node` is
// "m_ary_pieces[12]" and its texture and motion flags come from that piece.
json cellsOf(const GameScene& scene) {
  json cells = json::array();
  for (int i = 0; i < 48; ++i) {
    const PIECE_INFO& info = scene.m_ary_piece_info[i];
    // `piece_idx` must point at a filled pool slot, because the piece is used below without a null
    // check.
    const Piece* piece = scene.m_ary_pieces[info.piece_idx];
    cells.push_back({
        {"cell", i},
        {"node", pieceNodeKey(info.piece_idx)},
        {"occupied", info.piece_state},
        {"color", colorName(info.color)},
        {"direction", directionName(info.direction)},
        {"texture", textureName(piece)},
        {"turning", piece->rotation_state},
        {"falling", piece->m_move_state},
        {"blinking", piece->m_action_state},
        {"vanishing", piece->m_score_animation_state},
    });
  }
  return cells;
}

json groupsOf(const GameScene& scene) {
  json groups = json::array();
  for (int slot = 0; slot < 50; ++slot) {
    // Slots not in use are skipped, so a group's place in the output is not its slot number;
    // `slot` carries that.
    if (scene.m_matched_cnt[slot] <= 0) {
      continue;
    }
    json cells = json::array();
    for (int i = 0; i < scene.m_matched_cnt[slot]; ++i) {
      cells.push_back(scene.m_matched_pieces[slot][i]);
    }
    groups.push_back({{"slot", slot}, {"cells", cells}, {"scoring", scene.m_group_state[slot]}});
  }
  return groups;
}

// The two records always (a record never written reads as 0), and every other key the store
// holds.
json recordsNow() {
  json records = json::object();
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  for (const auto& [key, value] : store.allIntegers()) {
    records[key] = value;
  }
  for (const char* key : kRecordKeys) {
    records[key] = store.getInteger(key);
  }
  return records;
}

// The skin number is the digits of the pause button's image, "skin/pause_07.png".
json skinOf(const GameScene& scene) {
  // Needs the pause button to exist already, as it is not checked for null.
  const std::string& image = scene.m_btn_pause->getNormalImage();
  const std::string prefix = "skin/pause_";
  if (image.rfind(prefix, 0) != 0) {
    return nullptr;
  }
  // The digits build the number from the left: "07" gives 0, then 7, and reading stops at the dot.
  int skin = 0;
  size_t i = prefix.size();
  for (; i < image.size() && image[i] >= '0' && image[i] <= '9'; ++i) {
    skin = skin * 10 + (image[i] - '0');
  }
  // Without a single digit after the prefix the answer is null, so it cannot be mistaken for skin
  // 0.
  return i > prefix.size() ? json(skin) : json(nullptr);
}

json colorsOf(const GameScene& scene) {
  json colors = json::array();
  for (const PIECE_COLOR color : scene.m_ary_colors) {
    colors.push_back(colorName(color));
  }
  return colors;
}

// Only the two score submissions show their argument, as in "submitBestScore(1200)"; other calls
// are reported by name alone.
std::string hostCallText(const host::RecordingHost::Call& call) {
  if (call.method == "submitBestScore" || call.method == "submitLastScore") {
    return call.method + "(" + std::to_string(call.argument) + ")";
  }
  return call.method;
}
}  // namespace

json StateCapture::capture(bool startNewWindow) {
  json state = json::object();
  const engine::Director& director = session_.director();
  const GameScene* game = session_.game();
  const TopScene* title = session_.title();
  // The play scene is tested first here, for the labels and in sceneNodes, so all three agree on
  // which scene is described.
  state["scene"] = game != nullptr ? "game" : title != nullptr ? "title" : "none";
  state["transition"] = director.isInTransition();
  state["frame"] = director.getFrameCount();
  state["time"] = director.getTotalTime();

  // Fields of the play scene are set to null rather than left out, so the state has the same
  // top-level keys in every scene.
  state["score"] = game != nullptr ? json(game->m_score) : json(nullptr);
  state["secondsLeft"] = game != nullptr ? json(game->m_rest_tm) : json(nullptr);
  state["paused"] = game != nullptr ? json(game->m_pause_state) : json(nullptr);
  state["timeUp"] = game != nullptr ? json(game->m_gameover_state) : json(nullptr);
  state["gameOver"] = game != nullptr ? json(game->m_gameover_animation) : json(nullptr);
  state["cells"] = game != nullptr ? cellsOf(*game) : json(nullptr);
  state["groups"] = game != nullptr ? groupsOf(*game) : json(nullptr);
  state["skin"] = game != nullptr ? skinOf(*game) : json(nullptr);
  state["colors"] = game != nullptr ? colorsOf(*game) : json(nullptr);
  state["records"] = recordsNow();
  state["colourAid"] = isColourAidEnable();
  state["animating"] = director.isAnimating();

  json sounds = json::array();
  const auto& requests = session_.audio().requests();
  // Starts at the first request not yet reported: with 3 seen and 5 logged, entries 3 and 4 are
  // read. This relies on the log only growing during the session. Requests other than effects are
  // passed over but still count towards the position.
  for (std::size_t i = audioSeen_; i < requests.size(); ++i) {
    if (requests[i].kind == engine::RecordingAudioDevice::Kind::Effect) {
      sounds.push_back(requests[i].file);
    }
  }
  state["sounds"] = sounds;
  const engine::RecordingAudioDevice& audio = session_.audio();
  state["music"] = audio.isMusicPlaying() ? json(audio.currentMusic()) : json(nullptr);
  json calls = json::array();
  const auto& made = session_.host().calls;
  for (std::size_t i = hostSeen_; i < made.size(); ++i) {
    calls.push_back(hostCallText(made[i]));
  }
  state["hostCalls"] = calls;
  // Moved only after both logs have been read. A capture without a new window leaves the positions
  // alone, so the same sounds and calls appear again in the next one.
  if (startNewWindow) {
    audioSeen_ = requests.size();
    hostSeen_ = made.size();
  }

  // Holds only the running scene's labels, and stays an empty object when there is neither a play
  // nor a title layer.
  json labels = json::object();
  if (game != nullptr) {
    labels["score"] = labelText(game->lbl_score);
    labels["time"] = labelText(game->lbl_tm);
    labels["countdown"] = labelText(game->lbl_rest_time);
    labels["connect"] = labelText(game->m_lbl_matched_cnt);
    labels["panelScore"] = labelText(game->m_lbl_cur_score_val);
    labels["panelBest"] = labelText(game->m_lbl_best_score_val);
  } else if (title != nullptr) {
    labels["lastScore"] = labelText(title->lbl_last_score);
    labels["bestScore"] = labelText(title->lbl_top_score);
  }
  state["labels"] = labels;
  state["pressable"] = pressableButtons(title, game);
  state["nodes"] = sceneNodes(title, game);
  return state;
}

namespace {
// A field that capture sets but this list lacks would be dropped from the text by format and be
// absent from fieldNames.
const std::vector<std::string>& fieldOrder() {
  static const std::vector<std::string> order = {
      "scene",       "transition", "animating", "frame",    "time",      "score",
      "secondsLeft", "paused",     "timeUp",    "gameOver", "skin",      "colors",
      "colourAid",   "records",    "sounds",    "music",    "hostCalls", "labels",
      "pressable",   "groups",     "cells",     "nodes"};
  return order;
}
}  // namespace

std::string StateCapture::format(const json& state) {
  std::string text = "{\n";
  bool first = true;
  for (const std::string& key : fieldOrder()) {
    // Lets a state with only some of the fields be written too.
    if (!state.contains(key)) {
      continue;
    }
    // The comma goes before each field except the first one written, so a skipped key cannot leave
    // a stray one behind.
    text += first ? "" : ",\n";
    first = false;
    text += "  " + json(key).dump() + ": ";
    const json& value = state[key];
    // Splits arrays of objects, such as `cells` and `groups`, over lines. Arrays of plain values,
    // such as `colors`, stay on one line, as do empty ones; emptiness is tested first because
    // front() needs an element.
    if (value.is_array() && !value.empty() && value.front().is_object()) {
      text += "[\n";
      for (size_t i = 0; i < value.size(); ++i) {
        text += "    " + value[i].dump() + (i + 1 < value.size() ? ",\n" : "\n");
      }
      text += "  ]";
    } else if (key == "nodes" && value.is_object() && !value.empty()) {
      text += "{\n";
      size_t i = 0;
      for (const auto& [name, node] : value.items()) {
        // `i` is raised while the line is built, so it equals the size at the last node, which
        // then gets no comma.
        text +=
            "    " + json(name).dump() + ": " + node.dump() + (++i < value.size() ? ",\n" : "\n");
      }
      text += "  }";
    } else {
      text += value.dump();
    }
  }
  return text + "\n}\n";
}

// Built once from fieldOrder, so the two cannot drift apart.
const std::set<std::string>& StateCapture::fieldNames() {
  static const std::set<std::string> names(fieldOrder().begin(), fieldOrder().end());
  return names;
}

// Kept by hand: it must match the keys cellsOf writes for each cell.
const std::set<std::string>& StateCapture::cellFieldNames() {
  static const std::set<std::string> names = {"cell",      "node",     "occupied", "color",
                                              "direction", "texture",  "turning",  "falling",
                                              "blinking",  "vanishing"};
  return names;
}

// Joins the labels of both scenes, though a single capture holds those of one scene at most.
const std::set<std::string>& StateCapture::labelNames() {
  static const std::set<std::string> names = {"score",      "time",      "countdown", "connect",
                                              "panelScore", "panelBest", "lastScore", "bestScore"};
  return names;
}

}  // namespace tools
