#pragma once

#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

// The title scene: background, start button, the row of small buttons (sound, leaderboard,
// promotion, rules), the last and best score labels, the rules panel and the promotion panel.
// Its set-up is the one place that measures the screen for the scale functions.
class TopScene : public engine::Layer {
 public:
  static engine::Scene* createScene();
  static TopScene* create();

  ~TopScene() override;
  bool init() override;

  // Menu.
  void btnClickedStart();
  void btnClickedSound();
  void btnClickedSoundOff();
  void btnClickedMusic();
  void btnClickedMusicOff();

  // Score display and leaderboard answers.
  void initLabels();
  void getBestScore();
  void getLastScore();
  void setBestScore(int score);
  void setLastScore(int score);

  // Rules panel and promotion panel.
  void initHelpLayer();
  void btnClickedRules();
  void clickedHelpPanel();
  void initAppLayer();
  void btnClickedZelbo();
  void showAppLayer();
  void hideAppLayer();
  void btnClickedPlayNow();
  void btnClickedOK();
  void btnClickedClose();

  engine::Button* btn_sound = nullptr;
  engine::Button* btn_music = nullptr;
  engine::Button* btn_sound_off = nullptr;
  engine::CharMapLabel* lbl_last_score = nullptr;
  engine::CharMapLabel* lbl_top_score = nullptr;
  engine::Layer* m_help_layer = nullptr;
  engine::Layer* m_app_layer = nullptr;
  engine::Sprite* spr_app_back = nullptr;
  bool m_app_state = false;

 protected:
  TopScene() = default;
};

// The live title scene is commonValues().g_topscene (common.h); leaderboard answers go to it.

// What the host calls with the leaderboard's answers; dropped while no title scene is live.
void setBestScoreFromLeaderboard(int score);
void setLastScoreFromLeaderboard(int score);
