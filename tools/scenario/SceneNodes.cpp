/*
 * Turns the running scene's node tree into one flat JSON object and tells, with no scene at hand,
 * whether a key could belong to it. A dump first maps node addresses to names taken from the play
 * or title layer, then walks the tree depth first, describing each node that has a name or draws
 * something. The key check works from constant tables instead, so a name added to the maps must
 * also enter the tables, or scripts could not use it. Both sides share one form of index, and the
 * numbering for repeated keys is written by the walk and undone by the check.
 */
#include "SceneNodes.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace tools {

namespace {
using nlohmann::json;
using Names = std::map<const engine::Node*, std::string>;

// Nodes the play scene makes without keeping a member, known by their image's prefix.
struct ImageNamed {
  // Compared with the start of the image name only, so "skin/back_" does not catch
  // "skin/top_back_" and the order of the table does not matter.
  std::string_view prefix;
  std::string_view key;
};
constexpr std::array<ImageNamed, 3> kImageNamed = {{
    {"skin/back_", "spr_back"},
    {"skin/top_back_", "spr_top"},
    {"getready-hd.png", "spr_ready"},
}};

// The images of the nodes that have no name at all; their image is their key.
constexpr std::array<std::string_view, 10> kUnnamedImages = {
    "menu_back-hd.png",  "startgame-hd.png",   "rules-hd.png",  "menu_site-hd.png",
    "rules_back-hd.png", "btn_playnow_up.png", "btn_ok_up.png", "btn_close_up.png",
    "score_line-hd.png", "timeup-hd.png"};

// Must repeat, letter for letter, the plain names that gameNames and titleNames hand out; the
// compiler does not check that they agree.
constexpr std::array<std::string_view, 22> kMemberNames = {"lbl_score",
                                                           "lbl_tm",
                                                           "lbl_rest_time",
                                                           "m_spr_matched_cnt",
                                                           "m_lbl_matched_cnt",
                                                           "m_lbl_cur_score",
                                                           "m_lbl_cur_score_val",
                                                           "m_lbl_best_score",
                                                           "m_lbl_best_score_val",
                                                           "spr_clock",
                                                           "m_btn_pause",
                                                           "m_btn_ok",
                                                           "m_btn_fb",
                                                           "m_btn_tw",
                                                           "m_pause_menu",
                                                           "m_btn_home",
                                                           "m_btn_resume",
                                                           "btn_sound",
                                                           "btn_music",
                                                           "btn_sound_off",
                                                           "lbl_last_score",
                                                           "lbl_top_score"};
constexpr std::array<std::string_view, 3> kTitlePanels = {"m_help_layer", "m_app_layer",
                                                          "spr_app_back"};
// Arrays whose elements are keys only in the bare form "m_spr_scores[3]", with nothing allowed
// after the bracket.
constexpr std::array<std::string_view, 4> kPools = {"m_spr_scores", "m_lbl_scores",
                                                    "m_spr_plustime", "m_lbl_plustime"};
constexpr std::string_view kPieces = "m_ary_pieces";
// The leading dot belongs to each entry because isNodeKey compares it with everything that follows
// "]" in the key.
constexpr std::array<std::string_view, 4> kPieceOverlays = {
    ".m_spr_blink", ".m_spr_animate", ".m_spr_aid_outline", ".m_spr_aid_glyph"};

std::string indexed(std::string_view array, int index) {
  return std::string(array) + "[" + std::to_string(index) + "]";
}

// Null members are skipped, so a layer that has not made some of its nodes can still be named. A
// node given twice keeps the later key.
void name(Names& names, const engine::Node* node, std::string key) {
  if (node != nullptr) {
    names[node] = std::move(key);
  }
}

// The map holds bare addresses, so it is good only while the layer's nodes live; sceneNodes builds
// a new one for each call. Naming a node does not put it in the dump: collect must also reach it
// from the running scene.
Names gameNames(const GameScene& g) {
  Names names;
  name(names, g.lbl_score, "lbl_score");
  name(names, g.lbl_tm, "lbl_tm");
  name(names, g.lbl_rest_time, "lbl_rest_time");
  name(names, g.m_spr_matched_cnt, "m_spr_matched_cnt");
  name(names, g.m_lbl_matched_cnt, "m_lbl_matched_cnt");
  name(names, g.m_lbl_cur_score, "m_lbl_cur_score");
  name(names, g.m_lbl_cur_score_val, "m_lbl_cur_score_val");
  name(names, g.m_lbl_best_score, "m_lbl_best_score");
  name(names, g.m_lbl_best_score_val, "m_lbl_best_score_val");
  name(names, g.spr_clock, "spr_clock");
  name(names, g.m_btn_pause, "m_btn_pause");
  name(names, g.m_btn_ok, "m_btn_ok");
  name(names, g.m_btn_fb, "m_btn_fb");
  name(names, g.m_btn_tw, "m_btn_tw");
  name(names, g.m_pause_menu, "m_pause_menu");
  name(names, g.m_btn_home, "m_btn_home");
  name(names, g.m_btn_resume, "m_btn_resume");
  for (int i = 0; i < 48; ++i) {
    name(names, g.m_spr_scores[i], indexed("m_spr_scores", i));
    name(names, g.m_lbl_scores[i], indexed("m_lbl_scores", i));
    name(names, g.m_spr_plustime[i], indexed("m_spr_plustime", i));
    name(names, g.m_lbl_plustime[i], indexed("m_lbl_plustime", i));
    // The overlays are read through the piece, so an empty pool slot has to be passed over before
    // they are touched.
    if (const Piece* piece = g.m_ary_pieces[i]) {
      const std::string key = pieceNodeKey(i);
      name(names, piece, key);
      name(names, piece->m_spr_blink, key + ".m_spr_blink");
      name(names, piece->m_spr_animate, key + ".m_spr_animate");
      name(names, piece->m_spr_aid_outline, key + ".m_spr_aid_outline");
      name(names, piece->m_spr_aid_glyph, key + ".m_spr_aid_glyph");
    }
  }
  return names;
}

Names titleNames(const TopScene& t) {
  Names names;
  name(names, t.btn_sound, "btn_sound");
  name(names, t.btn_music, "btn_music");
  name(names, t.btn_sound_off, "btn_sound_off");
  name(names, t.lbl_last_score, "lbl_last_score");
  name(names, t.lbl_top_score, "lbl_top_score");
  name(names, t.m_help_layer, "m_help_layer");
  name(names, t.m_app_layer, "m_app_layer");
  name(names, t.spr_app_back, "spr_app_back");
  return names;
}

// Empty for a label, a plain container or a sprite without a texture; callers turn that into a
// missing key, "unnamed" or a JSON null.
std::string imageOf(const engine::Node& node) {
  if (const auto* button = dynamic_cast<const engine::Button*>(&node)) {
    return button->getNormalImage();
  }
  if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
    const engine::Texture* texture = sprite->getTexture();
    return texture != nullptr ? texture->getName() : std::string();
  }
  return {};
}

bool draws(const engine::Node& node) {
  return dynamic_cast<const engine::Sprite*>(&node) != nullptr ||
         dynamic_cast<const engine::Button*>(&node) != nullptr ||
         dynamic_cast<const engine::CharMapLabel*>(&node) != nullptr;
}

// An unnamed node's key: its image, or for one the play scene keeps no member of, that name.
std::string keyOfUnnamed(const engine::Node& node) {
  // The empty key tells collect to leave this node out, though its children are still visited.
  if (!draws(node)) {
    return {};
  }
  const std::string image = imageOf(node);
  for (const ImageNamed& known : kImageNamed) {
    if (image.rfind(known.prefix, 0) == 0) {
      return std::string(known.key);
    }
  }
  // Reached with no image by an unnamed label or a sprite without a texture.
  return image.empty() ? "unnamed" : image;
}

// Rounded so that float noise never shows in a dump or defeats an expectation.
double rounded(double value, double perUnit) {
  // `perUnit` is the number of steps in one unit: with 100, 12.3456 becomes 1234.56, rounds to
  // 1235 and comes back as 12.35.
  const double r = std::round(value * perUnit) / perUnit;
  // For example -0.004 at 100 steps rounds to negative zero, which equals 0 and so is replaced by
  // the plain one.
  return r == 0 ? 0.0 : r;  // no "-0"
}

std::string hexColour(engine::Color3B c) {
  // Seven characters and the closing null.
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
  return text;
}

// The keys written here must stay the same as those in nodeFieldNames.
json describe(const engine::Node& node) {
  // The box is turned from origin and size into edges: origin (10, 20) with size 30 by 40 gives
  // [10, 20, 40, 60]. Each sum is rounded after the addition, so rounding errors do not add up.
  const engine::Rect box = node.getWorldBoundingBox();
  const double unit = 100;  // hundredths of a pixel
  json out = {
      {"visible", node.isVisibleInTree()},
      {"box",
       {rounded(box.origin.x, unit), rounded(box.origin.y, unit),
        rounded(box.origin.x + box.size.width, unit),
        rounded(box.origin.y + box.size.height, unit)}},
      {"rotation", rounded(node.getRotation(), 1e6)},
      {"opacity", node.getDisplayedOpacity()},
      {"tint", hexColour(node.getColor())},
      {"z", node.getLocalZOrder()},
  };
  // Rounded before they are compared, so that noise between the axes does not turn a single number
  // into a pair.
  const double sx = rounded(node.getScaleX(), 1e6);
  const double sy = rounded(node.getScaleY(), 1e6);
  out["scale"] = sx == sy ? json(sx) : json::array({sx, sy});
  // Labels have to be tested first: draws() is true for them too, and they would otherwise get an
  // `image` instead of their `text`.
  if (const auto* label = dynamic_cast<const engine::CharMapLabel*>(&node)) {
    out["text"] = label->getString();
  } else if (draws(node)) {
    const std::string image = imageOf(node);
    out["image"] = image.empty() ? json(nullptr) : json(image);
  }
  return out;
}

// A parent is written before its children, and children in the order getChildren gives them. That
// order decides which of several nodes with the same key gets the bare one, so reordering the walk
// would renumber the others.
void collect(const engine::Node& node, const Names& names, json& out) {
  const auto named = names.find(&node);
  std::string key = named != names.end() ? named->second : keyOfUnnamed(node);
  if (!key.empty()) {
    if (out.contains(key)) {
      // The first node keeps the bare key, the second gets "#2"; a third finds "#2" taken and
      // becomes "#3".
      int n = 2;
      while (out.contains(key + "#" + std::to_string(n))) {
        ++n;
      }
      key.append("#").append(std::to_string(n));
    }
    out[key] = describe(node);
  }
  // Done for nodes without a key and for hidden ones as well, since a container that is left out
  // may hold nodes that are not.
  for (const engine::Node* child : node.getChildren()) {
    collect(*child, names, out);
  }
}

// "name[i]" with i from 0 to 47; the rest of the key after "]" is returned in `rest`.
bool indexedKey(std::string_view key, std::string_view array, std::string_view& rest) {
  // The shortest match adds three characters, as in "[0]". The length is tested before the bracket
  // is read, which keeps that read inside the key.
  if (key.substr(0, array.size()) != array || key.size() < array.size() + 3 ||
      key[array.size()] != '[') {
    return false;
  }
  const std::string_view tail = key.substr(array.size() + 1);
  const size_t close = tail.find(']');
  // `close` is also the number of digits. Allowing one or two keeps the index below 100, so the
  // sum further down cannot overflow.
  if (close == std::string_view::npos || close == 0 || close > 2) {
    return false;
  }
  int index = 0;
  for (const char c : tail.substr(0, close)) {
    if (c < '0' || c > '9') {
      return false;
    }
    index = index * 10 + (c - '0');
  }
  // "[07]" is refused because indexed() never writes a leading zero, while "[0]" passes with its
  // single digit.
  if (index > 47 || (close == 2 && tail[0] == '0')) {
    return false;
  }
  // For "m_ary_pieces[12].m_spr_blink" this leaves ".m_spr_blink", and for "m_ary_pieces[12]"
  // nothing. `rest` is set only on success.
  rest = tail.substr(close + 1);
  return true;
}

template <size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view key) {
  for (std::string_view name : names) {
    if (name == key) {
      return true;
    }
  }
  return false;
}
}  // namespace

// StateCapture writes the same key as a cell's `node`, which is how a reader gets from a cell to
// its entry among the nodes.
std::string pieceNodeKey(int pieceIndex) { return indexed(kPieces, pieceIndex); }

json sceneNodes(const TopScene* title, const GameScene* game) {
  json nodes = json::object();
  const engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  // With no running scene the result is an empty object, not null.
  if (scene == nullptr) {
    return nodes;
  }
  // The play scene wins when both layers are given. With neither, every node goes by its image.
  const Names names = game != nullptr    ? gameNames(*game)
                      : title != nullptr ? titleNames(*title)
                                         : Names();
  collect(*scene, names, nodes);
  return nodes;
}

bool isNodeKey(std::string_view key) {
  // A second node of the same image is keyed "image#2", and so on.
  const size_t hash = key.find('#');
  // The suffix is checked and cut off, then the rest is judged like any other key. "#", "#0",
  // "#02" and "#1" are refused, since collect numbers from 2 without leading zeros.
  if (hash != std::string_view::npos) {
    const std::string_view number = key.substr(hash + 1);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string_view::npos ||
        number[0] == '0' || number == "1") {
      return false;
    }
    key = key.substr(0, hash);
  }
  if (among(kMemberNames, key) || among(kTitlePanels, key) || among(kUnnamedImages, key)) {
    return true;
  }
  for (const ImageNamed& known : kImageNamed) {
    if (known.key == key) {
      return true;
    }
  }
  std::string_view rest;
  for (std::string_view pool : kPools) {
    if (indexedKey(key, pool, rest)) {
      // No other table entry can match once the pool's name and index have, so the answer is final
      // here.
      return rest.empty();
    }
  }
  if (indexedKey(key, kPieces, rest)) {
    // Either the piece itself or one of its four overlays.
    return rest.empty() || among(kPieceOverlays, rest);
  }
  return false;
}

// Has to list every key describe can write, including `text` and `image`, which no single node has
// together.
const std::set<std::string>& nodeFieldNames() {
  static const std::set<std::string> names = {"visible", "box", "scale", "rotation", "opacity",
                                              "tint",    "z",   "text",  "image"};
  return names;
}

}  // namespace tools
