#pragma once

#include "GameTypes.h"
#include "PieceOwner.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

// The sprite that draws one board cell: its colour tint and direction, the flags the board
// reads (turning, falling, blinking, vanishing) and two overlay sprites for its animations.
// Every member is public: the board reads and writes several of them directly.
class Piece : public engine::Sprite {
 public:
  // Adds itself and its two overlays to `parent`, the play scene's layer, which owns all three.
  // It reports to `owner`, by default the parent itself when it is one (the play scene is);
  // without an owner, time is never up, no finger holds it and its reports go nowhere.
  explicit Piece(engine::Layer* parent, PieceOwner* owner = nullptr);
  ~Piece() override;
  void update(float dt) override;

  void initPiece();
  void setPieceColor(PIECE_COLOR color);
  void setPieceDirection(PIECE_DIRECTION direction);
  void setPieceRotation();
  void setMatchIdx(int idx);
  int getMatchIdx();
  void setSoundEnable(bool state);
  // The board swaps the image (long, bomb, normal); the colour aid's outline follows it.
  void setTexture(std::string_view imageFile) override;

  // Turning.
  void clickPiece(int idx);
  void addRotationCount();
  void readyRotate();
  void startClickAction();
  void endClickAction();
  void completeRotate();

  // The blink chain of a group made by a turn, and the match animation.
  void blinkAnimation();
  void scoreAnimation();
  void finishScoreAnimation();
  void blinkBig();
  void blinkSamll();
  void stopBlinkAction();
  void matchAnimation(bool state);
  void startMatchAnimation();
  void hidePiece();
  void procAfterHide();

  engine::Layer* m_parent = nullptr;
  engine::Sprite* m_spr_blink = nullptr;
  engine::Sprite* m_spr_animate = nullptr;
  PIECE_COLOR m_color = PIECE_COLOR_Black;
  PIECE_DIRECTION m_direction = PIECE_DIRECTION_UP;
  bool m_action_state = false;
  bool rotation_state = false;
  int32_t m_animation_idx = 0;
  int32_t m_blink_cnt = 0;
  bool m_hide_state = false;
  int32_t m_match_idx = 0;
  bool m_blink_enable = false;
  bool m_sound_enable = false;
  int32_t m_rotation_cnt = 0;
  int32_t m_idx = 0;
  bool m_move_state = false;
  bool m_score_animation_state = false;
  PieceOwner* m_owner = nullptr;
  // The colour aid (ColourAid.h), made only when the setting is on: children of the piece, so
  // they turn, swell, fade and hide with it, drawn over it and never tinted by its colour.
  engine::Sprite* m_spr_aid_outline = nullptr;
  engine::Sprite* m_spr_aid_glyph = nullptr;

 private:
  void initColourAid();
  void placeColourAid();
};

// The tint of each colour, multiplied into the piece images.
engine::Color3B pieceTint(PIECE_COLOR color);
