#pragma once

#include <string>
#include <vector>

#include "BoardRules.h"
#include "GameTypes.h"
#include "PieceOwner.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Touch.h"

class Piece;

// The play scene: the board, the heads-up display, the pause menu, the pooled score badges,
// the game-over panel and sharing. Its implementation is split by concern across the
// GameScene*.cpp files. Every member is public so that tests and tools can set up a board
// cell by cell and read the group slots.
class GameScene : public engine::Layer {
 public:
  static engine::Scene* createScene();
  static GameScene* create();

  ~GameScene() override;
  void update(float dt) override;
  bool init() override;
  void onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* pEvent);
  void onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* pEvent);
  void onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* pEvent);

  // Set-up and HUD.
  void initLabels();
  void showGetReady();
  void startGame();

  // Board model.
  void initPieces();
  void initBuffer();
  void initRandomColor(int back_color);
  bool isInBuffer(int idx);
  int getPieceIdx(int idx);

  // Connection test and group search.
  bool isConnectPieces(int idx_1, int idx_2);
  void pushMatchedIdx(int idx);
  bool searchMatchedGroup(int idx);
  bool checkPiece(int idx);

  // Touch and turning.
  void readyRotation(int idx);
  void stopGroupAction(int idx);
  void procAfterRotation(int sel_idx);

  // Refill and falling.
  void createNewPieces(bool start_state);
  void MoveToPieces(int x, int y, int dist, bool start_state, bool last_state, bool rotate_state);
  void startDropPiece(engine::Node* pSender, int x, int y, int pos_cnt, bool last_state);
  void playDrop(engine::Node* pSender, int idx);
  void refreshPieces();
  // A refill whose check is already counted in m_group_cnt; held back by the pause, it stays
  // counted in m_held_refills until the resume.
  void refillCarryingCheck();

  // Connectors, bombs, pause colours and the end of every check.
  REFRESH_PIECE_INFO rereshLongPiece(int x, int y, bool state);
  void procAfterCheckMatchPiece(bool rotate_state, int buffer_idx);
  void rereshPiecesColor();

  // Clock, pause and leaving.
  bool isEnableDisplayTime(int tm);
  void clickedBtnPause();
  void clickedBtnResume();
  // The back key (Escape on the desktop) taps the pause button in play and resume on the pause
  // menu, where they are drawn, so that it does what a finger would and nothing more.
  bool onBackKey() override;
  void clickedBtnHome();
  void clickedBtnOK();

  // Scoring.
  void startScoreAnimation(int num, int idx);
  void showScoreAnimation(engine::Node* pSender, int num, int idx);
  void showScoreCount(int idx);
  void procFinishScoreAnimation(int idx);

  // Game over and records.
  void initGameOver();
  void startGameOverAnimation();
  void startGameOverZelboAnimation1();
  void startGameOverZelboAnimation2();
  void startGameOverScoreAnimation();
  void submitBestScore(int score);
  void submitLastScore(int score);

  // Sharing and the advertising hook.
  void shareToFaceBook();
  void shareToTwitter();
  void afterCapturedForFB(bool succeed, const std::string& outputFile);
  void afterCapturedForTW(bool succeed, const std::string& outputFile);
  void startShareFB();
  void startShareTW();
  void deleteScreenshot();
  void loadFullAds();

  int m_sel_idx = 0;
  int m_score_weight = 0;
  Piece* m_ary_pieces[kBoardCells] = {};
  PIECE_INFO m_ary_piece_info[kBoardCells] = {};
  bool m_matched_state[kBoardCells] = {};
  int m_matched_pieces[kGroupSlots][kBoardCells] = {};
  int m_matched_cnt[kGroupSlots] = {};
  int m_start_pieces[kGroupSlots][kBoardCells] = {};
  int m_score_val[kGroupSlots][kBoardCells] = {};
  engine::Vec2 m_score_pos[kGroupSlots][kBoardCells] = {};
  int m_start_cnt[kGroupSlots] = {};
  bool m_group_state[kGroupSlots] = {};
  // Checks in progress. A check is counted when it begins (a turn's end, the set-up for the
  // first fill, a refill that carries no check yet), stays counted through the groups it records
  // and the refills they ask for, and is uncounted when it records nothing or its group is
  // cancelled.
  int m_group_cnt = 0;
  // Counted refills asked for while paused: the resume's one refill ends in the check of each.
  int m_held_refills = 0;
  int m_in_idx = 0;
  int m_new_piece_buffer[kBoardCells] = {};
  int m_new_buffer_cnt = 0;
  int m_score = 0;
  bool m_pause_state = false;
  bool m_gameover_state = false;
  bool m_gameover_animation = false;
  int m_gameover_idx = 0;
  int m_pos_y = 0;
  engine::CharMapLabel* lbl_score = nullptr;
  engine::CharMapLabel* lbl_tm = nullptr;
  engine::CharMapLabel* lbl_rest_time = nullptr;
  engine::Sprite* m_spr_scores[kBoardCells] = {};
  engine::CharMapLabel* m_lbl_scores[kBoardCells] = {};
  engine::Sprite* m_spr_plustime[kBoardCells] = {};
  engine::CharMapLabel* m_lbl_plustime[kBoardCells] = {};
  PIECE_COLOR m_ary_colors[3] = {};
  engine::Sprite* m_spr_matched_cnt = nullptr;
  engine::CharMapLabel* m_lbl_matched_cnt = nullptr;
  int m_screen_num = 0;
  std::string m_file_name;
  std::string m_fb_file;
  std::string m_tw_file;
  float m_game_tm = 0;
  int m_rest_tm = 0;
  float m_end_tm = 0;
  float m_refresh_tm = 0;
  bool m_lasttime_state = false;
  engine::CharMapLabel* m_lbl_cur_score = nullptr;
  engine::CharMapLabel* m_lbl_cur_score_val = nullptr;
  engine::CharMapLabel* m_lbl_best_score = nullptr;
  engine::CharMapLabel* m_lbl_best_score_val = nullptr;
  engine::Sprite* spr_clock = nullptr;
  engine::Button* m_btn_pause = nullptr;
  engine::Button* m_btn_ok = nullptr;
  engine::Button* m_btn_fb = nullptr;
  engine::Button* m_btn_tw = nullptr;
  engine::ButtonGroup* m_pause_menu = nullptr;
  engine::Button* m_btn_home = nullptr;
  engine::Button* m_btn_resume = nullptr;

 protected:
  GameScene() = default;

 private:
  // What the pieces ask of the scene: time up (m_gameover_state), a finger down on the cell
  // (the finger state of common.h), and the scene's two methods they report to.
  class PieceHost final : public PieceOwner {
   public:
    explicit PieceHost(GameScene& scene) : scene_(scene) {}
    bool isTimeUp() const override;
    bool isFingerOn(int idx) const override;
    void procAfterRotation(int sel_idx) override { scene_.procAfterRotation(sel_idx); }
    void procFinishScoreAnimation(int idx) override { scene_.procFinishScoreAnimation(idx); }

   private:
    GameScene& scene_;
  };
  PieceHost m_piece_host{*this};
};
