/*
 * Builds the play scene and runs its opening, up to the first fill of the board. init picks a
 * skin, works out m_pos_y and sets up the background, buttons, pieces, labels and counters, in an
 * order where later steps use what earlier ones stored. A get-ready banner then crosses the
 * screen, and its last action calls startGame, which fills the board and schedules update. The
 * game clock therefore stands still while the banner shows.
 */
#include "GameScene.h"

#include <string>

#include "BoardRules.h"
#include "Piece.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Clock.h"
#include "engine/Director.h"

namespace {
constexpr const char* kFont = "font-hd.png";

engine::CharMapLabel* makeLabel(const char* text) {
  return engine::CharMapLabel::create(text, kFont, 32, 56, ' ');
}

// Builds names such as "skin/back_03.png" for stem "back" and skin 3. The zero is fixed text, so
// the pattern suits one-digit skins.
std::string skinImage(const char* stem, int skin) {
  return std::string("skin/") + stem + "_0" + std::to_string(skin) + ".png";
}
}  // namespace

// When the layer cannot be made, the scene is returned without it.
engine::Scene* GameScene::createScene() {
  engine::Scene* scene = engine::Scene::create();
  if (GameScene* layer = GameScene::create()) {
    scene->addChild(layer);
  }
  return scene;
}

GameScene* GameScene::create() { return engine::finishCreate(new (std::nothrow) GameScene()); }

GameScene::~GameScene() = default;

bool GameScene::init() {
  if (!Layer::init()) {
    return false;
  }
  engine::MultiTouchListener* listener = engine::MultiTouchListener::create();
  listener->onTouchesBegan = [this](const auto& touches, auto* event) {
    onTouchesBegan(touches, event);
  };
  listener->onTouchesMoved = [this](const auto& touches, auto* event) {
    onTouchesMoved(touches, event);
  };
  listener->onTouchesEnded = [this](const auto& touches, auto* event) {
    onTouchesEnded(touches, event);
  };
  engine::Director::getInstance()->getTouchDispatcher().addListener(listener, this);

  engine::seedRandom(engine::wallClockSeconds());
  // The remainder is 0 to 9, matching the ten palette rows. The same number picks the images here
  // and the colours in initRandomColor, so both belong to one skin.
  const int skin_num = static_cast<int>(engine::nextRandom() % 10);
  const std::string backName = skinImage("back", skin_num);
  const std::string topName = skinImage("top_back", skin_num);
  const std::string pauseName = skinImage("pause", skin_num);
  const std::string pauseSelName = skinImage("pause_sel", skin_num);

  const float W = static_cast<float>(getScreenWidth());
  const float H = static_cast<float>(getScreenHeight());
  const float SX = getScaleValX();
  const float fit = getScaleValFit();

  engine::Sprite* spr_back = engine::Sprite::create(backName);
  spr_back->setScale(SX);
  spr_back->setAnchorPoint({0, 1});
  addChild(spr_back);

  // On a screen too short for the board and the top bar, everything anchored at the top moves
  // up so that the board stays whole; the top bar is then partly pushed off.
  const int gap = static_cast<int>(H - getScaleRateX(802));
  // At a horizontal scale of 1, a height of 900 gives a gap of 98 and a shift of 142 - 98 = 44,
  // while a height of 960 gives 158 and no shift. Labels, the score positions and the top images
  // all add this value, so it must be known before they are placed.
  m_pos_y = static_cast<float>(gap) < getScaleRateX(142)
                ? static_cast<int>(getScaleRateX(142) - static_cast<float>(gap))
                : 0;
  spr_back->setPosition(0, H + static_cast<float>(m_pos_y));

  engine::Sprite* spr_top = engine::Sprite::create(topName);
  spr_top->setScale(SX);
  spr_top->setAnchorPoint({0, 1});
  spr_top->setPosition(0, H + static_cast<float>(m_pos_y));
  addChild(spr_top, 80);

  // The callback is a pointer to a GameScene method, bound to this scene by the lambda. Each
  // button starts at the horizontal scale; callers change that afterwards where they need to.
  auto button = [this, SX](const std::string& normal, const std::string& pressed,
                           void (GameScene::*callback)(), float x, float y) {
    engine::Button* made =
        engine::Button::create(normal, pressed, [this, callback] { (this->*callback)(); });
    made->setScale(SX);
    made->setPosition(x, y);
    return made;
  };
  m_btn_pause = button(pauseName, pauseSelName, &GameScene::clickedBtnPause, getScaleRateX(592),
                       getScaleRateY(138));
  m_btn_ok = button("ok-hd.png", "ok_sel-hd.png", &GameScene::clickedBtnOK, getScaleRateX(320),
                    getScaleRateY(366));
  m_btn_fb = button("btn_fb_up.png", "btn_fb_dn.png", &GameScene::shareToFaceBook,
                    getScaleRateX(484), getScaleRateY(366));
  m_btn_tw = button("btn_tw_up.png", "btn_tw_dn.png", &GameScene::shareToTwitter,
                    getScaleRateX(574), getScaleRateY(366));
  // At scale 0 these three take up no room on screen, which leaves pause as the one visible button
  // of the group.
  m_btn_ok->setScale(0);
  m_btn_fb->setScale(0);
  m_btn_tw->setScale(0);
  engine::ButtonGroup* buttons =
      engine::ButtonGroup::create({m_btn_pause, m_btn_ok, m_btn_fb, m_btn_tw});
  buttons->setPosition(0, 0);
  addChild(buttons, 100);

  initRandomColor(skin_num);
  initPieces();
  // Must run after m_pos_y is set and before the ratio adjustments below, which use the label and
  // clock pointers it creates.
  initLabels();
  initGameOver();

  m_score = 0;
  m_pause_state = false;
  m_gameover_state = false;
  m_score_weight = 0;
  m_screen_num = 0;
  m_new_buffer_cnt = 0;
  // The first fill ends in a check that is counted here in advance. From 0, the clock could take
  // the board for idle and end the game while that check was still due.
  m_group_cnt = 1;
  m_held_refills = 0;
  m_game_tm = 0;
  m_gameover_idx = 0;
  // update acts when the seconds left fall below this value, so starting at the full 60 makes the
  // first change the step to 59.
  m_rest_tm = kPlaySeconds;
  m_end_tm = 0;
  m_refresh_tm = 0;
  m_lasttime_state = false;
  m_gameover_animation = false;

  initBuffer();
  showGetReady();

  if (isSoundEnable()) {
    restartMusic("sound/bgm_game.wav");
  }

  const float ratio = W / H;
  const float shift = static_cast<float>(m_pos_y);
  // Wide screens get a smaller top bar: 768 by 1024 has ratio 0.75 and takes this branch. 640 by
  // 960, at about 0.667, falls to the next one, where just the pause button moves, and 640 by
  // 1136, at about 0.56, keeps the positions already set.
  if (ratio > 0.67) {
    m_btn_pause->setPosition(0.5f * W, getScaleRateY(980) + shift);
    m_btn_pause->setScale(SX * 0.7f);
    lbl_score->setPosition(getScaleRateX(620), getScaleRateY(970) + shift);
    lbl_score->setScale(fit * 0.6f);
    spr_clock->setScale(SX * 0.3f);
    spr_clock->setAnchorPoint({0, 0});
    spr_clock->setPosition(getScaleRateX(23), getScaleRateY(973) + shift);
    lbl_tm->setAnchorPoint({0, 0});
    lbl_tm->setPosition(getScaleRateX(50), getScaleRateY(970) + shift);
    lbl_tm->setScale(fit * 0.6f);
  } else if (ratio > 0.6) {
    m_btn_pause->setPosition(0.5f * W, getScaleRateY(1030) + shift);
  }
  return true;
}

void GameScene::initLabels() {
  const float W = static_cast<float>(getScreenWidth());
  const float H = static_cast<float>(getScreenHeight());
  const float SX = getScaleValX();
  // The score and the time share the top bar's width: on a screen taller than the page the
  // height's factor would make them too wide for it.
  const float fit = getScaleValFit();
  const float shift = static_cast<float>(m_pos_y);

  lbl_score = makeLabel("0000000000");
  // Anchored at its right edge, so a change in the text's width moves the left edge and leaves the
  // right one in place.
  lbl_score->setAnchorPoint({1, 0});
  lbl_score->setPosition(getScaleRateX(620), getScaleRateY(1010) + shift);
  lbl_score->setScale(fit * 0.9f);
  addChild(lbl_score, 81);

  spr_clock = engine::Sprite::create("clock.png");
  spr_clock->setAnchorPoint({0, 0});
  spr_clock->setPosition(getScaleRateX(23), getScaleRateY(1010) + shift);
  spr_clock->setScale(SX * 0.7f);
  addChild(spr_clock, 81);

  lbl_tm = makeLabel("60");
  lbl_tm->setAnchorPoint({0, 0});
  lbl_tm->setPosition(getScaleRateX(80), getScaleRateY(1010) + shift);
  lbl_tm->setScale(fit * 0.9f);
  addChild(lbl_tm, 81);

  lbl_rest_time = makeLabel("60");
  lbl_rest_time->setAnchorPoint({0.5f, 0.5f});
  lbl_rest_time->setPosition(0.5f * W, 0.5f * H);
  lbl_rest_time->setScale(1);
  // Stays hidden until update flashes it at 30, at 10 and through the last five seconds.
  lbl_rest_time->setVisible(false);
  addChild(lbl_rest_time, 99);

  // The text is a child of its badge, so it moves, scales and hides with it. The label is handed
  // back through the reference, as later code changes its string separately from the sprite.
  auto badge = [](const char* image, const char* initial, engine::CharMapLabel*& text,
                  float textScale, int textZ) {
    engine::Sprite* made = engine::Sprite::create(image);
    made->setVisible(false);
    text = makeLabel(initial);
    text->setAnchorPoint({0.5f, 0.5f});
    const engine::Size size = made->getContentSize();
    text->setPosition(size.width * 0.5f, size.height * 0.5f);
    text->setScale(textScale);
    made->addChild(text, textZ);
    return made;
  };
  // One badge of each kind for every possible score entry of a check (a check after a refill
  // can record up to 42), so that no entry ever reaches a badge that does not exist.
  for (int i = 0; i < kBoardCells; ++i) {
    m_spr_scores[i] = badge("score_back-hd.png", "12", m_lbl_scores[i], 0.35f, 91);
    addChild(m_spr_scores[i], 90);
    m_spr_plustime[i] = badge("time_back-hd.png", "12", m_lbl_plustime[i], 0.35f, 91);
    addChild(m_spr_plustime[i], 90);
  }
  m_spr_matched_cnt = badge("connect_back.png", "", m_lbl_matched_cnt, 0.4f, 81);
  // Stretched more in width than in height; the count inside, being a child, is stretched with it.
  m_spr_matched_cnt->setScale(SX * 2.5f, SX * 1.5f);
  addChild(m_spr_matched_cnt, 91);
}

void GameScene::showGetReady() {
  playSoundEffect("sound/get_ready.wav");
  const float W = static_cast<float>(getScreenWidth());
  const float H = static_cast<float>(getScreenHeight());
  const float SX = getScaleValX();

  engine::Sprite* spr_ready = engine::Sprite::create("getready-hd.png");
  spr_ready->setScale(SX);
  spr_ready->setPosition(-0.5f * W, 0.5f * H);
  addChild(spr_ready, 99);
  // The steps add up to 2.7 seconds before startGame runs. On a 640-wide page the banner
  // overshoots the centre to 400, settles at 320, draws back to 240 and leaves on the right.
  spr_ready->runAction(engine::Sequence::create({
      engine::Wait::create(0.5f),
      engine::MoveTo::create(0.5f, {getScaleRateX(400), 0.5f * H}),
      engine::MoveTo::create(0.1f, {0.5f * W, 0.5f * H}),
      engine::Wait::create(1.0f),
      engine::MoveTo::create(0.1f, {getScaleRateX(240), 0.5f * H}),
      engine::MoveTo::create(0.5f, {1.5f * W, 0.5f * H}),
      engine::CallBack::create([this] { startGame(); }),
  }));

  // The pause menu is built here, so m_btn_home and m_btn_resume are null until this point;
  // onBackKey tests its button for null before tapping it.
  m_btn_home = engine::Button::create("button_home.png", "button_home_down.png",
                                      [this] { clickedBtnHome(); });
  m_btn_home->setPosition(getScaleRateX(320), getScaleRateY(668));
  m_btn_home->setScale(SX);
  m_btn_resume = engine::Button::create("button_resume.png", "button_resume_down.png",
                                        [this] { clickedBtnResume(); });
  m_btn_resume->setPosition(getScaleRateX(320), getScaleRateY(468));
  m_btn_resume->setScale(SX);
  m_pause_menu = engine::ButtonGroup::create({m_btn_home, m_btn_resume});
  // Parked one screen width to the left, which keeps both buttons out of view at the start.
  m_pause_menu->setPosition(-W, 0);
  addChild(m_pause_menu, 100);
}

// update is scheduled here and not in init, so that the banner's time is not taken from the
// player's 60 seconds.
void GameScene::startGame() {
  createNewPieces(true);
  scheduleUpdate();
}
