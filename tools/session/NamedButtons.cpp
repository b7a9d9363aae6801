/*
 * Finds buttons in the running scene by the image they show and taps them through the engine's
 * touch routing. A fixed table pairs each name with a test on the normal image, and lookups walk
 * the scene graph afresh, so no button pointer is kept between calls. findButton picks one button
 * or words a reason for the report, while buttonsNamed returns the matches whatever their state.
 * tapWouldReach asks the dispatcher about the same centre point that tapButton touches.
 */
#include "NamedButtons.h"

#include <algorithm>
#include <functional>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Scene.h"

namespace tools {

namespace {
struct NamedLook {
  std::string name;
  std::function<bool(const std::string& image)> matches;
};

// The list is moved into the closure, so the returned test owns its strings and outlives the call
// that built it.
std::function<bool(const std::string&)> oneOf(std::vector<std::string> images) {
  return [images = std::move(images)](const std::string& image) {
    return std::find(images.begin(), images.end(), image) != images.end();
  };
}

// Built once on the first call and never changed, so iterators taken from separate looks() calls
// belong to the same vector and may be compared.
const std::vector<NamedLook>& looks() {
  static const std::vector<NamedLook> table = {
      {"start", oneOf({"startgame-hd.png"})},
      {"rules", oneOf({"rules-hd.png"})},
      {"rules panel", oneOf({"rules_back-hd.png"})},
      {"promotion", oneOf({"menu_site-hd.png"})},
      {"sound", oneOf({"sound_on-hd.png", "sound_off-hd.png"})},
      {"leaderboard", oneOf({"bgm_on-hd.png"})},
      // Every skin has its own pause image: skin/pause_00.png to skin/pause_09.png.
      {"pause",
       [](const std::string& image) {
         // rfind from position 0 can match only at the start, which makes it a prefix test.
         // "skin/pause_03.png" passes; "skin/pause_sel.png" has the prefix but fails the second
         // test.
         return image.rfind("skin/pause_", 0) == 0 && image.find("pause_sel") == std::string::npos;
       }},
      {"resume", oneOf({"button_resume.png"})},
      {"home", oneOf({"button_home.png"})},
      // The score panel's OK in play, the promotion panel's OK on the title.
      {"ok", oneOf({"ok-hd.png", "btn_ok_up.png"})},
      {"facebook", oneOf({"btn_fb_up.png"})},
      {"twitter", oneOf({"btn_tw_up.png"})},
      {"play now", oneOf({"btn_playnow_up.png"})},
      {"close", oneOf({"btn_close_up.png"})},
  };
  return table;
}

// Lists a node before its children, and looks inside buttons too. The node must not be null.
void collectButtons(engine::Node* node, std::vector<engine::Button*>& out) {
  if (auto* button = dynamic_cast<engine::Button*>(node)) {
    out.push_back(button);
  }
  for (engine::Node* child : node->getChildren()) {
    collectButtons(child, out);
  }
}

// The middle is taken in the button's own space, then converted through its ancestors: a 100 by 40
// button gives local (50, 20).
engine::Vec2 centreOf(const engine::Button& button) {
  const engine::Size size = button.getContentSize();
  return button.convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
}
}  // namespace

const std::vector<std::string>& buttonNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const NamedLook& look : looks()) {
      all.push_back(look.name);
    }
    return all;
  }();
  return names;
}

bool isButtonName(std::string_view name) {
  const auto& names = buttonNames();
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<engine::Button*> buttonsNamed(std::string_view name) {
  std::vector<engine::Button*> named;
  const auto look = std::find_if(looks().begin(), looks().end(),
                                 [&](const NamedLook& l) { return l.name == name; });
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  // An unknown name and a missing scene both give an empty list; findButton tells the two apart.
  if (look == looks().end() || scene == nullptr) {
    return named;
  }
  std::vector<engine::Button*> buttons;
  collectButtons(scene, buttons);
  for (engine::Button* button : buttons) {
    if (look->matches(button->getNormalImage())) {
      named.push_back(button);
    }
  }
  return named;
}

bool tapWouldReach(const engine::Button& button) {
  engine::TouchDispatcher& touches = engine::Director::getInstance()->getTouchDispatcher();
  const engine::Size size = button.getContentSize();
  if (!touches.isEnabled() || !button.canTakeTaps() || size.width <= 0 || size.height <= 0) {
    return false;
  }
  // The address comparison fails both when another button is picked at that point and when none
  // is.
  return touches.buttonAt(centreOf(button)) == &button;
}

// Takes the first match in scene order that can take taps and has an area. Unlike tapWouldReach,
// it does not ask whether another button covers the centre.
FoundButton findButton(std::string_view name) {
  FoundButton found;
  const auto look = std::find_if(looks().begin(), looks().end(),
                                 [&](const NamedLook& l) { return l.name == name; });
  if (look == looks().end()) {
    found.problem = "there is no button called '" + std::string(name) + "'";
    return found;
  }
  engine::Director* director = engine::Director::getInstance();
  engine::Scene* scene = director->getRunningScene();
  if (scene == nullptr) {
    found.problem = "no scene is running";
    return found;
  }
  std::vector<engine::Button*> buttons;
  collectButtons(scene, buttons);
  int seen = 0;
  for (engine::Button* button : buttons) {
    if (!look->matches(button->getNormalImage())) {
      continue;
    }
    ++seen;
    if (!button->canTakeTaps()) {
      continue;
    }
    if (button->getContentSize().width <= 0 || button->getContentSize().height <= 0) {
      // Kept while the search goes on: a later usable match clears it, otherwise it takes
      // precedence over the two general reasons below.
      found.problem =
          "its image '" + button->getNormalImage() + "' did not load, so it has no size";
      continue;
    }
    found.button = button;
    found.problem.clear();
    break;
  }
  if (found.button == nullptr && found.problem.empty()) {
    found.problem =
        seen == 0 ? "the running scene has none"
                  : "it is hidden or shrunk to nothing (" + std::to_string(seen) + " in the scene)";
  }
  // Checked last, so a missing or hidden button keeps its own reason and the transition is blamed
  // only for one that was otherwise usable.
  if (found.button != nullptr && !director->getTouchDispatcher().isEnabled()) {
    found.button = nullptr;
    found.problem = "input is refused during the scene transition";
  }
  return found;
}

void tapButton(const engine::Button& button, int finger) {
  // Computed once, so both events carry the same point even if the press moves the button, which
  // is not read again after the touch begins.
  const engine::Vec2 at = centreOf(button);
  engine::TouchDispatcher& touches = engine::Director::getInstance()->getTouchDispatcher();
  touches.touchBegan(finger, at.x, at.y);
  touches.touchEnded(finger, at.x, at.y);
}

}  // namespace tools
