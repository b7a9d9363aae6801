// Refill and falling: holes close from above, free sprites fall in as new pieces, and the whole
// play area is checked once everything has landed.
#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Clock.h"

namespace {
constexpr const char* kNormal = "piece_normal.png";

// Pieces dealt or moved while the game is paused (the first fill can start under the pause
// menu, when it is opened during the banner) take the pause look too: otherwise the board could
// be studied in colour with the clock stopped. Resuming gives every piece its colour back.
void lookAsPaused(Piece* piece, bool paused) {
  if (paused) {
    piece->setPieceColor(PIECE_COLOR_Shadow);
    piece->setOpacity(128);
  }
}
}  // namespace

void GameScene::createNewPieces(bool start_state) {
  if (!start_state && m_pause_state) {
    return;  // resuming asks again
  }
  m_end_tm = 0;
  // Seeded by the second: two refills within one second deal the same pieces.
  engine::seedRandom(engine::wallClockSeconds());

  for (int i = 0; i < kBoardCells; ++i) {
    if (!m_ary_piece_info[i].piece_state) {
      const int sprite = m_ary_piece_info[i].piece_idx;
      m_ary_pieces[sprite]->setVisible(false);
      if (!isInBuffer(sprite)) {
        m_new_piece_buffer[m_new_buffer_cnt++] = sprite;
      }
    }
  }

  float start_tm = 0;
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 6; ++j) {
      PIECE_INFO& hole = m_ary_piece_info[i * 6 + j];
      if (hole.piece_state || m_ary_pieces[hole.piece_idx]->m_action_state) {
        continue;
      }
      int dst = i;
      int blocker = -1;
      for (int k = i + 1; k <= 7; ++k) {
        PIECE_INFO& above = m_ary_piece_info[k * 6 + j];
        const Piece* q = m_ary_pieces[above.piece_idx];
        if (q->m_action_state || q->m_score_animation_state) {
          blocker = k;  // a pending or vanishing group holds up everything above it
          break;
        }
        if (!above.piece_state) {
          continue;
        }
        m_ary_piece_info[dst * 6 + j] = above;
        if (k == 7) {
          above.piece_state = false;
          above.piece_idx = m_new_piece_buffer[0];
          MoveToPieces(j, dst, k - dst, start_state, false, true);
        } else {
          // While the clock runs the old cell keeps its duplicate record until a later copy or
          // the fill below overwrites it; after time is up nothing overwrites it, so empty it.
          if (m_gameover_state) {
            above.piece_state = false;
            above.piece_idx = m_new_piece_buffer[0];
          }
          MoveToPieces(j, dst, k - dst, start_state, false, false);
        }
        ++dst;
      }
      if (blocker >= 0) {
        for (int r = dst; r < blocker; ++r) {
          m_ary_piece_info[r * 6 + j].piece_state = false;
          m_ary_piece_info[r * 6 + j].piece_idx = m_new_piece_buffer[0];
        }
        continue;
      }
      if (m_gameover_state) {
        continue;  // after time is up no new pieces come
      }
      int pos = 0;
      for (int k = dst; k <= 7; ++k) {
        if (m_new_buffer_cnt <= 0) {
          break;  // never deal a sprite the free list does not hold
        }
        const int sprite = m_new_piece_buffer[--m_new_buffer_cnt];
        PIECE_INFO& cell = m_ary_piece_info[k * 6 + j];
        cell.piece_idx = sprite;
        cell.piece_state = true;
        cell.color = m_ary_colors[engine::nextRandom() % 3];
        cell.direction = static_cast<PIECE_DIRECTION>(engine::nextRandom() % 4);
        Piece* piece = m_ary_pieces[sprite];
        piece->setPosition(cellCentre(j, 8 + pos, m_pos_y));
        piece->setVisible(true);
        piece->setOpacity(255);
        piece->setPieceColor(cell.color);
        lookAsPaused(piece, m_pause_state);
        piece->setPieceDirection(cell.direction);
        piece->setRotation(0);
        piece->setTexture(kNormal);
        ++pos;
        if (start_state) {
          const bool last = k == 7;
          // A piece of the first fill waits above the board until its column is released; it
          // counts as falling from now on, so that no touch turns it before it has landed.
          piece->m_move_state = !last;
          start_tm = static_cast<float>(pos * 0.35);
          runAction(engine::Sequence::create({
              engine::Wait::create(start_tm),
              engine::CallBack::createWithSender([this, j, k, pos, last](engine::Node* sender) {
                startDropPiece(sender, j, k, pos, last);
              }),
          }));
        } else if (k == 7) {
          MoveToPieces(j, 7, pos + 8 - 7, false, true, false);
        } else {
          MoveToPieces(j, k, pos + 8 - k, false, false, true);
        }
      }
    }
  }

  runAction(engine::Sequence::create({
      engine::Wait::create(start_tm + 1.05f),
      engine::CallBack::create([this] { refreshPieces(); }),
  }));
  for (int row = 0; row <= 6; ++row) {
    for (int column = 0; column <= 5; ++column) {
      rereshLongPiece(column, row, false);
    }
  }
}

void GameScene::refillCarryingCheck() {
  if (m_pause_state) {
    ++m_held_refills;  // the resume's refill ends in the check this one would have
  }
  createNewPieces(false);
}

void GameScene::startDropPiece(engine::Node*, int x, int y, int pos_cnt, bool last_state) {
  // While it waits above the board a piece of the first fill counts as falling, and like any
  // falling piece it can have joined a group by now: a turn next to it closes one with it, or a
  // resume's check finds one. A group a check found vanishes at once, where its pieces are; its
  // release would stop that and the group would never end. A pending group keeps it as it
  // falls into place: reset to idle, it would leave the group with its cell still marked.
  Piece* p = m_ary_pieces[m_ary_piece_info[y * 6 + x].piece_idx];
  if (p->m_score_animation_state) {
    return;
  }
  const bool pending = p->m_action_state;
  MoveToPieces(x, y, pos_cnt - y + 8, true, last_state, true);
  p->m_action_state = pending;
}

void GameScene::MoveToPieces(int x, int y, int dist, bool start_state, bool last_state,
                             bool rotate_state) {
  const engine::Vec2 d = cellCentre(x, y, m_pos_y);
  float tm = static_cast<float>(dist * 0.085);
  if (start_state) {
    tm = static_cast<float>(tm * 0.35);
  }
  const int idx = y * 6 + x;
  Piece* p = m_ary_pieces[m_ary_piece_info[idx].piece_idx];
  p->stopAllActions();
  p->setTexture(kNormal);
  p->setVisible(true);
  p->setScale(getScaleValX());
  p->setOpacity(255);
  lookAsPaused(p, m_pause_state);
  p->m_rotation_cnt = 0;
  p->rotation_state = false;
  p->m_action_state = false;
  readyRotation(idx);
  if (!last_state) {
    p->setRotation(static_cast<float>(m_ary_piece_info[idx].direction * 90));
  }

  if (last_state) {
    // The top piece of a column sinks a little below its cell and settles back.
    p->runAction(engine::Sequence::create({
        engine::MoveTo::create(2 * tm, {d.x, d.y - getScaleRateX(21)}),
        engine::MoveTo::create(0.35f, d),
    }));
    return;
  }
  p->m_move_state = true;
  p->runAction(engine::Sequence::create({
      engine::MoveTo::create(tm, d),
      engine::CallBack::createWithSender(
          [this, idx](engine::Node* sender) { playDrop(sender, idx); }),
  }));
  if (!rotate_state) {
    p->m_spr_blink->setPosition(d);
    p->m_spr_animate->setPosition(d);
  }
}

void GameScene::playDrop(engine::Node*, int idx) {
  playSoundEffect("sound/se_fall.wav");
  const engine::Vec2 d = cellCentre(cellColumn(idx), cellRow(idx), m_pos_y);
  Piece* p = m_ary_pieces[m_ary_piece_info[idx].piece_idx];
  p->setPosition(d);
  p->m_spr_blink->setPosition(d);
  p->m_spr_animate->setPosition(d);
  p->m_move_state = false;
}

void GameScene::refreshPieces() {
  if (m_gameover_animation) {
    return;
  }
  for (int row = 0; row <= 6; ++row) {
    for (int column = 0; column <= 5; ++column) {
      rereshLongPiece(column, row, false);
    }
  }
  m_start_cnt[m_in_idx] = 0;
  m_matched_cnt[m_in_idx] = 0;
  for (int row = 0; row <= 6; ++row) {
    for (int column = 0; column <= 5; ++column) {
      checkPiece(row * 6 + column);
    }
  }
  procAfterCheckMatchPiece(false, m_in_idx);
  m_in_idx = m_in_idx + 1 >= kGroupSlots ? 0 : m_in_idx + 1;
}
