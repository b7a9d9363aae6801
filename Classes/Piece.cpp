/*
 * Draws one board cell and runs its effects as chains of engine actions, where a callback at the
 * end of one step starts the next. A turn runs from clickPiece to endClickAction, which either
 * repeats the quarter turn or shrinks the piece and reports to the owner. A blink plays on its own
 * overlay sprite, alternating blinkBig and blinkSamll until matchAnimation takes over with a burst
 * while the piece fades. The blink steps test m_blink_enable, so clearing it breaks the chain.
 */
#include "Piece.h"

#include "ColourAid.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Texture.h"

namespace {
constexpr const char* kNormal = "piece_normal.png";
constexpr const char* kRotationSound = "sound/se_rotation.mp3";
// The timer is scheduled in startMatchAnimation and cancelled in update and stopBlinkAction, so
// all three must use this same key.
constexpr const char* kFramesTimer = "match-frames";
// The glyph sits on the centre of the round body, this far below the image's centre.
constexpr float kGlyphDrop = 6;
// Frame images by number; the match frames are 4, 4, 4, 2, 3, 4.
constexpr const char* kScoreFrame[5] = {"", "piece_score1.png", "piece_score2.png",
                                        "piece_score3.png", "piece_score4.png"};
}  // namespace

engine::Color3B pieceTint(PIECE_COLOR color) {
  // Indexed by the enum's value, so the rows must stay in PIECE_COLOR order: Blue is 1 and gives
  // {21, 77, 160}.
  static constexpr engine::Color3B kTints[13] = {
      {27, 12, 21},    {21, 77, 160},  {67, 195, 203},  {83, 176, 160}, {249, 150, 201},
      {135, 131, 131}, {223, 0, 4},    {243, 228, 234}, {253, 238, 0},  {255, 109, 109},
      {219, 35, 201},  {203, 185, 67}, {178, 178, 178},
  };
  const int index = static_cast<int>(color);
  // A value outside 0 to 12 gets white, which leaves the image unchanged when multiplied in.
  return index >= 0 && index < 13 ? kTints[index] : engine::Color3B::white();
}

// The parent must not be null, because initPiece adds three sprites to it. Without an explicit
// owner the cast gives null when the layer is no PieceOwner, hence the null tests before m_owner
// is used.
Piece::Piece(engine::Layer* parent, PieceOwner* owner)
    : m_parent(parent), m_owner(owner != nullptr ? owner : dynamic_cast<PieceOwner*>(parent)) {
  m_action_state = false;
  initPiece();
}

Piece::~Piece() = default;

void Piece::initPiece() {
  initWithFile(kNormal);
  setScale(getScaleValX());
  m_parent->addChild(this);
  // Both overlays are siblings of the piece, not children, so its fade and turn do not reach them.
  // That is also why each animation first copies the piece's position.
  m_spr_blink = engine::Sprite::create("piece_score1.png");
  m_spr_blink->setVisible(false);
  m_parent->addChild(m_spr_blink, 10);
  m_spr_animate = engine::Sprite::create("piece_score1.png");
  m_spr_animate->setVisible(false);
  m_parent->addChild(m_spr_animate, 10);
  m_action_state = false;
  rotation_state = false;
  m_move_state = false;
  m_score_animation_state = false;
  m_rotation_cnt = 0;
  if (isColourAidEnable()) {
    initColourAid();
  }
}

// Both aid sprites must exist before the setTexture call at the end, because placeColourAid uses
// the two of them once the outline pointer is set.
void Piece::initColourAid() {
  m_spr_aid_outline = engine::Sprite::create(colourAidOutline(kNormal));
  m_spr_aid_glyph = engine::Sprite::create(colourAidGlyph(m_color));
  addChild(m_spr_aid_outline);
  addChild(m_spr_aid_glyph);
  setCascadeOpacityEnabled(true);
  const engine::Texture* texture = getTexture();
  // Sets the current image again through the override, which fits the outline to it and places
  // both sprites.
  setTexture(texture != nullptr ? texture->getName() : kNormal);
}

void Piece::placeColourAid() {
  const engine::Size size = getContentSize();
  m_spr_aid_outline->setPosition(size.width / 2, size.height / 2);
  m_spr_aid_glyph->setPosition(size.width / 2, size.height / 2 - kGlyphDrop);
}

void Piece::setTexture(std::string_view imageFile) {
  engine::Sprite::setTexture(imageFile);
  // Without an outline the colour aid is off or not built yet, and swapping the image is all there
  // is to do.
  if (m_spr_aid_outline == nullptr) {
    return;
  }
  const char* outline = colourAidOutline(imageFile);
  m_spr_aid_outline->setVisible(outline != nullptr);
  if (outline != nullptr) {
    m_spr_aid_outline->setTexture(outline);
  }
  // Child positions are measured within the piece, so they are worked out again from its size
  // after each swap.
  placeColourAid();
}

void Piece::setPieceColor(PIECE_COLOR color) {
  // The pause grey only changes the look; m_color keeps the real colour, so it can be applied
  // again afterwards.
  if (color != PIECE_COLOR_Shadow) {
    m_color = color;
  }
  const engine::Color3B tint = pieceTint(color);
  setColor(tint);
  m_spr_blink->setColor(tint);
  m_spr_animate->setColor(tint);
  if (m_spr_aid_glyph != nullptr) {
    // The pause look hides the colours so that the board cannot be studied; the glyph would
    // tell them, so it goes, and the outline greys with the piece.
    const char* glyph = colourAidGlyph(color);
    m_spr_aid_glyph->setVisible(glyph != nullptr);
    if (glyph != nullptr) {
      m_spr_aid_glyph->setTexture(glyph);
    }
    m_spr_aid_outline->setColor(color == PIECE_COLOR_Shadow ? tint : engine::Color3B::white());
  }
}

void Piece::setPieceDirection(PIECE_DIRECTION direction) { m_direction = direction; }

// Turns the sprite to the stored direction: LEFT is 3, so 270 degrees. The angle is absolute and
// replaces whatever the quarter turns have added up to.
void Piece::setPieceRotation() { setRotation(static_cast<float>(m_direction * 90)); }

void Piece::setMatchIdx(int idx) { m_match_idx = idx; }

int Piece::getMatchIdx() { return m_match_idx; }

void Piece::setSoundEnable(bool state) { m_sound_enable = state; }

// --- turning --------------------------------------------------------------------------------

void Piece::clickPiece(int idx) {
  m_idx = idx;
  // This has to come before runAction, since it stops every action on the piece and would cancel
  // the new turn too.
  readyRotate();
  playSoundEffect(kRotationSound);
  const float SX = getScaleValX();
  runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.1f, 2 * SX),
      engine::RotateBy::create(0.1f, 90),
      engine::CallBack::create([this] { endClickAction(); }),
  }));
}

void Piece::addRotationCount() { ++m_rotation_cnt; }

void Piece::readyRotate() {
  rotation_state = true;
  stopAllActions();
  setTexture(kNormal);
}

void Piece::endClickAction() {
  // Once time is up the quarter turn in progress is the last.
  if (m_owner == nullptr || !m_owner->isTimeUp()) {
    // Uses up one queued turn. With a count of 2, the turn from clickPiece is followed by two more
    // (2 to 1, 1 to 0), and the next pass reaches -1 and falls through to the finger test.
    --m_rotation_cnt;
    if (m_rotation_cnt >= 0) {
      startClickAction();
      return;
    }
    m_rotation_cnt = 0;
    if (m_owner != nullptr && m_owner->isFingerOn(m_idx)) {
      startClickAction();
      return;
    }
  }
  // The owner hears of the turn only after the piece is back to its normal size.
  runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.1f, getScaleValX()),
      engine::CallBack::create([this] { completeRotate(); }),
  }));
}

void Piece::startClickAction() {
  playSoundEffect(kRotationSound);
  runAction(engine::Sequence::create({
      engine::RotateBy::create(0.1f, 90),
      engine::CallBack::create([this] { endClickAction(); }),
  }));
}

void Piece::completeRotate() {
  // Turns still queued when time ran out are dropped here, and the flag is cleared before the
  // owner is called, so the owner sees a piece at rest.
  m_rotation_cnt = 0;
  rotation_state = false;
  if (m_owner != nullptr) {
    m_owner->procAfterRotation(m_idx);
  }
}

// --- blink chain ----------------------------------------------------------------------------

void Piece::blinkAnimation() {
  m_blink_enable = true;
  m_spr_blink->setPosition(getPosition());
  m_blink_cnt = 0;
  m_spr_blink->setVisible(true);
  m_spr_blink->setOpacity(255);
  scoreAnimation();
}

void Piece::scoreAnimation() {
  if (!m_blink_enable) {
    return;
  }
  const float SX = getScaleValX();
  m_spr_blink->setScale(0.01f * SX);
  m_spr_blink->setVisible(true);
  m_spr_blink->runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.2f, SX),
      engine::Eased::create(engine::Ease::SineOut,
                            engine::Together::create({engine::ScaleTo::create(0.35f, 0),
                                                      engine::FadeOut::create(0.35f)})),
      engine::CallBack::create([this] { finishScoreAnimation(); }),
  }));
}

void Piece::finishScoreAnimation() {
  m_spr_blink->setScale(0.12f * getScaleValX());
  m_spr_blink->setVisible(true);
  // The pop ended with the overlay at scale 0 and fully transparent, so both are restored before
  // the pulses begin.
  m_spr_blink->setOpacity(255);
  blinkBig();
}

void Piece::blinkBig() {
  if (!m_blink_enable) {
    return;
  }
  const float SX = getScaleValX();
  m_spr_blink->setScale(0.12f * SX);
  engine::IntervalAction* grow = engine::ScaleTo::create(0.3f, 0.18f * SX);
  if (m_blink_cnt == 3) {
    // The last growth: the ring is hidden at its end, when the burst takes over, so it fades
    // out as it grows instead of vanishing at full strength.
    grow = engine::Together::create({grow, engine::FadeOut::create(0.3f)});
  }
  m_spr_blink->runAction(engine::Sequence::create({
      grow,
      engine::CallBack::create([this] { blinkSamll(); }),
  }));
}

void Piece::blinkSamll() {
  if (!m_blink_enable) {
    return;
  }
  // Counts finished growths. Counts 1 to 3 shrink the ring and grow it again; the fourth hides it
  // and starts the burst.
  ++m_blink_cnt;
  if (m_blink_cnt > 3) {
    m_spr_blink->setVisible(false);
    matchAnimation(false);
    return;
  }
  if (m_blink_cnt == 1 && m_sound_enable) {
    playSoundEffect("sound/se_waiting.wav");
  }
  const float SX = getScaleValX();
  m_spr_blink->setScale(0.18f * SX);
  m_spr_blink->runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.3f, 0.12f * SX),
      engine::CallBack::create([this] { blinkBig(); }),
  }));
}

void Piece::stopBlinkAction() {
  // Clearing the flag makes a blink step that is still called return at once; the calls below stop
  // the timer and the ring, then show the piece again.
  m_blink_enable = false;
  unschedule(kFramesTimer);
  m_spr_blink->stopAllActions();
  m_spr_animate->setVisible(false);
  m_spr_blink->setVisible(false);
  setVisible(true);
  setOpacity(255);
}

// --- match animation ------------------------------------------------------------------------

void Piece::matchAnimation(bool state) {
  m_blink_enable = true;
  // When true, update also hides the piece at the last tick. The blink chain passes false.
  m_hide_state = state;
  m_spr_animate->setPosition(getPosition());
  m_spr_animate->setTexture(kScoreFrame[4]);
  m_spr_animate->setScale(0.19f);
  m_spr_animate->setVisible(true);
  m_action_state = false;
  m_score_animation_state = true;
  startMatchAnimation();
}

void Piece::startMatchAnimation() {
  m_animation_idx = 0;
  m_spr_animate->setOpacity(255);
  schedule([this](float dt) { update(dt); }, 0.1f, kFramesTimer);
  // The frame timer hides the burst at its seventh tick; the fade ends there, so the burst is
  // gone before it is taken away rather than cut off while still showing.
  constexpr float kWait = 0.15f;
  constexpr float kHiddenAt = 0.7f;
  m_spr_animate->runAction(engine::Sequence::create({
      engine::Wait::create(kWait),
      engine::Together::create({engine::ScaleTo::create(0.4f, getScaleValX()),
                                engine::FadeOut::create(kHiddenAt - kWait)}),
  }));
  hidePiece();
}

// Fades the piece for 0.6 s and waits 0.3 s, so the report comes at 0.9 s, after the burst has
// gone at 0.7 s.
void Piece::hidePiece() {
  runAction(engine::Sequence::create({
      engine::FadeOut::create(0.6f),
      engine::Wait::create(0.3f),
      engine::CallBack::create([this] { procAfterHide(); }),
  }));
  if (m_sound_enable) {
    playSoundEffect("sound/se_pop.wav");
  }
}

void Piece::procAfterHide() {
  // The sound flag also decides who reports: a piece without it fades silently and never tells the
  // owner.
  if (m_sound_enable && m_owner != nullptr) {
    m_owner->procFinishScoreAnimation(m_match_idx);
  }
}

void Piece::update(float) {
  ++m_animation_idx;
  if (m_animation_idx > 6) {
    unschedule(kFramesTimer);
    m_animation_idx = 0;
    m_spr_animate->setVisible(false);
    if (m_hide_state) {
      setVisible(false);
    }
    return;
  }
  // Ticks 1 to 3 give -1, 0 and 1, which all become 4; ticks 4 to 6 give 2, 3 and 4. The empty
  // name at index 0 is therefore never loaded.
  int n = m_animation_idx - 2;
  if (n <= 1) {
    n = 4;
  }
  m_spr_animate->setTexture(kScoreFrame[n]);
}
