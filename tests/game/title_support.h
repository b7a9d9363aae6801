#pragma once

#include "TopScene.h"
#include "engine/Button.h"

namespace titletest {

// The title's menu group: start, rules, promotion, sound-on, sound-off, leaderboard.
inline engine::ButtonGroup* menuGroup(const TopScene* title) {
  for (engine::Node* child : title->getChildren()) {
    if (auto* group = dynamic_cast<engine::ButtonGroup*>(child)) {
      return group;
    }
  }
  return nullptr;
}

enum MenuButton { kStart, kRules, kPromotion, kSoundOn, kSoundOff, kLeaderboard };

inline engine::Button* menuButton(const TopScene* title, MenuButton which) {
  return dynamic_cast<engine::Button*>(menuGroup(title)->getChildren().at(which));
}

// The promotion panel's buttons: play now, OK, close.
enum PanelButton { kPlayNow, kOk, kClose };

inline engine::Button* panelButton(const TopScene* title, PanelButton which) {
  engine::Node* group = title->spr_app_back->getChildren().front();
  return dynamic_cast<engine::Button*>(group->getChildren().at(which));
}

// The rules panel's one full-screen button.
inline engine::Button* rulesPanelButton(const TopScene* title) {
  engine::Node* group = title->m_help_layer->getChildren().front();
  return dynamic_cast<engine::Button*>(group->getChildren().front());
}

}  // namespace titletest
