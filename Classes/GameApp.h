#pragma once

#include "engine/Application.h"

// The game's application object: at launch it names the view, sets 60 frames per second,
// turns sound on and runs the title scene.
class GameApp : public engine::Application {
 public:
  GameApp() = default;
  ~GameApp() override;
  bool onLaunch() override;
  void onEnterBackground() override;
  void onEnterForeground() override;
  void initContextAttributes() override;
};
