// Connector and bomb textures, the pause colours, and the step that ends every check.
#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"

REFRESH_PIECE_INFO GameScene::rereshLongPiece(int x, int y, bool state) {
  REFRESH_PIECE_INFO result;
  const PIECE_INFO& cell = m_ary_piece_info[y * 6 + x];
  int tx = 0;
  int ty = 0;
  if (!pointedCell(x, y, cell.direction, tx, ty) || ty >= kPlayRows) {
    return result;
  }
  const PIECE_INFO& target = m_ary_piece_info[ty * 6 + tx];
  if (!cell.piece_state || !target.piece_state) {
    return result;
  }
  Piece* p = m_ary_pieces[cell.piece_idx];
  Piece* q = m_ary_pieces[target.piece_idx];
  if (p->m_move_state || q->m_move_state || p->rotation_state || q->rotation_state) {
    return result;
  }
  if (cell.color != target.color) {
    p->setTexture("piece_normal.png");
    return result;
  }
  p->setTexture("piece_long.png");
  if (state && q->m_action_state) {
    const int slot = q->getMatchIdx();
    const int start = m_start_pieces[slot][0];
    stopGroupAction(slot);
    result.start_idx = start;
    result.refresh_state = true;
  }
  return result;
}

void GameScene::procAfterCheckMatchPiece(bool rotate_state, int buffer_idx) {
  const int s = buffer_idx;
  ++m_score_weight;
  if (m_start_cnt[s] != 0) {
    for (int n = 0; n < m_start_cnt[s]; ++n) {
      m_ary_pieces[m_ary_piece_info[m_start_pieces[s][n]].piece_idx]->setTexture("piece_bomb.png");
      if (rotate_state) {
        // A group the player made blinks first, leaving time to turn more pieces into it.
        showScoreCount(s);
        runAction(engine::Sequence::create({
            engine::Wait::create(2.9f),
            engine::CallBack::createWithSender(
                [this, n, s](engine::Node* sender) { showScoreAnimation(sender, n, s); }),
        }));
        playSoundEffect("sound/se_connect.wav");
      } else {
        startScoreAnimation(n, s);
      }
    }
    m_start_cnt[s] = 0;
    for (int j = 0; j < m_matched_cnt[s]; ++j) {
      Piece* p = m_ary_pieces[m_ary_piece_info[m_matched_pieces[s][j]].piece_idx];
      p->setSoundEnable(j == 0);  // the first piece alone speaks for the group
      p->m_action_state = true;
      p->setMatchIdx(s);
      if (rotate_state) {
        p->blinkAnimation();
      } else {
        p->matchAnimation(false);
      }
    }
    return;
  }

  --m_group_cnt;
  if (m_group_cnt > 0) {
    return;
  }
  m_group_cnt = 0;
  if (m_gameover_state) {
    for (int row = 0; row <= 6; ++row) {
      for (int column = 0; column <= 5; ++column) {
        rereshLongPiece(column, row, false);
      }
    }
    createNewPieces(false);
    startGameOverAnimation();
  } else if (m_new_buffer_cnt >= 1) {
    for (Piece* p : m_ary_pieces) {
      p->m_action_state = false;
      p->rotation_state = false;
      p->stopAllActions();
      p->setScale(getScaleValX());
      p->setPieceRotation();
    }
    // This refill's check is counted like every other, so that a chain it starts holds up the
    // end of the game until it ends.
    m_group_cnt = 1;
    refillCarryingCheck();
  }
}

void GameScene::rereshPiecesColor() {
  const float W = static_cast<float>(getScreenWidth());
  m_pause_menu->stopAllActions();
  if (m_pause_state) {
    m_pause_menu->setPosition(-W, 0);
    m_pause_menu->setVisible(true);
    m_pause_menu->runAction(engine::Sequence::create({
        engine::MoveTo::create(0.5f, {getScaleRateX(80), 0}),
        engine::MoveTo::create(0.1f, {0, 0}),
    }));
    // Grey and faded: the board cannot be studied while the clock stands still.
    for (Piece* p : m_ary_pieces) {
      p->setPieceColor(PIECE_COLOR_Shadow);
      p->setOpacity(128);
    }
    return;
  }
  m_pause_menu->setPosition(0, 0);
  m_pause_menu->runAction(engine::Sequence::create({
      engine::MoveTo::create(0.1f, {-80, 0}),
      engine::MoveTo::create(0.5f, {W, 0}),
  }));
  for (const PIECE_INFO& cell : m_ary_piece_info) {
    m_ary_pieces[cell.piece_idx]->setPieceColor(cell.color);
  }
  for (Piece* p : m_ary_pieces) {
    p->setOpacity(255);
  }
}
