/*
 * Starts the game: it makes sure a view exists, sets the frame rate and sound flags, then runs the
 * title scene. Going to the background stops the animation and returning starts it again.
 */
#include "GameApp.h"

#include "TopScene.h"
#include "common.h"
#include "engine/Director.h"
#include "engine/View.h"

GameApp::~GameApp() = default;

void GameApp::initContextAttributes() { engine::View::setContextAttributes({8, 8, 8, 8, 24, 8}); }

bool GameApp::onLaunch() {
  engine::Director* director = engine::Director::getInstance();
  // A view already set on the director is kept, so one is created just when none exists.
  if (director->getView() == nullptr) {
    std::unique_ptr<engine::View> view = engine::View::createWithName("My Game");
    if (view == nullptr) {
      return false;  // no display: the platform has already said why
    }
    director->setView(std::move(view));
  }
  director->setAnimationInterval(1.0 / 60);
  setSoundEnable(true);
  setMusicEnable(true);
  director->runWithScene(TopScene::createScene());
  return true;
}

void GameApp::onEnterBackground() { engine::Director::getInstance()->stopAnimation(); }

void GameApp::onEnterForeground() { engine::Director::getInstance()->startAnimation(); }
