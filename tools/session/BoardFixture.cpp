/*
 * Overwrites one cell of a running board so that the cell's record and the sprite it refers to
 * agree, whatever that sprite was doing before. The sprite is placed with the same cell-to-point
 * conversion that is offered to callers.
 */
#include "BoardFixture.h"

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"

namespace tools {

CellPoint cellPoint(const GameScene* scene, int idx) {
  const engine::Vec2 at =
      cellCentre(cellColumn(idx), cellRow(idx), scene != nullptr ? scene->m_pos_y : 0);
  return {at.x, at.y};
}

void setBoardCell(GameScene& scene, int idx, PIECE_COLOR color, PIECE_DIRECTION direction,
                  bool occupied) {
  PIECE_INFO& cell = scene.m_ary_piece_info[idx];
  cell.color = color;
  cell.direction = direction;
  cell.piece_state = occupied;
  // The sprite is found through the cell's own piece_idx, which is left as it was, so the cell
  // keeps the piece it already had.
  Piece* piece = scene.m_ary_pieces[cell.piece_idx];
  // Whatever the piece was doing ends: its turn, its frames, its overlays' animations.
  piece->stopAllActions();
  piece->unscheduleAllCallbacks();
  piece->m_spr_blink->stopAllActions();
  piece->m_spr_blink->setVisible(false);
  piece->m_spr_animate->stopAllActions();
  piece->m_spr_animate->setVisible(false);
  piece->setTexture("piece_normal.png");
  piece->setPieceColor(color);
  piece->setPieceDirection(direction);
  piece->setPieceRotation();
  piece->setVisible(occupied);
  piece->setOpacity(255);
  piece->setScale(getScaleValX());
  const CellPoint at = cellPoint(&scene, idx);
  piece->setPosition(at.x, at.y);
  // Stopping the actions is not relied on to reset these flags; they are cleared by hand.
  piece->rotation_state = false;
  piece->m_move_state = false;
  piece->m_action_state = false;
  piece->m_score_animation_state = false;
}

}  // namespace tools
