/*
 * Builds the title page and handles its buttons. Setting up first stores the screen's size and
 * scale, which the later layout reads, then creates the widgets, registers the scene in
 * commonValues and asks the host for scores. The answers come back through the two free functions,
 * which pass them to the registered scene to be shown and stored. While the promotion panel is
 * open, m_app_state makes the menu and rules handlers return early.
 */
#include "TopScene.h"

#include <cstdio>

#include "BoardRules.h"
#include "GameScene.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "host/Host.h"

namespace {
constexpr const char* kFont = "font-hd.png";
constexpr const char* kTapSound = "sound/se_tap.wav";
constexpr const char* kTitleMusic = "sound/bgm_title.wav";

engine::CharMapLabel* makeLabel(const char* text) {
  return engine::CharMapLabel::create(text, kFont, 32, 56, ' ');
}
}  // namespace

// The score is stored by the scene's own setter, so an answer that finds no registered scene is
// neither shown nor saved.
void setBestScoreFromLeaderboard(int score) {
  if (commonValues().g_topscene != nullptr) {
    commonValues().g_topscene->setBestScore(score);
  }
}

void setLastScoreFromLeaderboard(int score) {
  if (commonValues().g_topscene != nullptr) {
    commonValues().g_topscene->setLastScore(score);
  }
}

engine::Scene* TopScene::createScene() {
  engine::Scene* scene = engine::Scene::create();
  // If create fails, the caller still gets a valid scene, only without this layer.
  if (TopScene* layer = TopScene::create()) {
    scene->addChild(layer);
  }
  return scene;
}

TopScene* TopScene::create() { return engine::finishCreate(new (std::nothrow) TopScene()); }

// The pointer is compared with this because a newer title scene may already have registered
// itself, and its entry must survive.
TopScene::~TopScene() {
  // A title scene torn down without its start button (the program ending) must not stay
  // reachable by a late leaderboard answer.
  if (commonValues().g_topscene == this) {
    commonValues().g_topscene = nullptr;
  }
}

bool TopScene::init() {
  if (!Layer::init()) {
    return false;
  }
  const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
  // These four values come first: the getScale and getScreen calls below read them back, in this
  // function and in the init helpers.
  setScaleValX(static_cast<int>(visible.width));
  setScaleValY(static_cast<int>(visible.height));
  setScreenWidth(static_cast<int>(visible.width));
  setScreenHeight(static_cast<int>(visible.height));
  // The art is drawn at SX (pieces, digits, backdrops); images of the density that covers it
  // stay sharp without changing any size.
  engine::TextureCache::shared().setDrawScale(getScaleValX());
  const float W = static_cast<float>(getScreenWidth());
  const float H = static_cast<float>(getScreenHeight());
  const float SX = getScaleValX();
  const float SY = getScaleValY();

  engine::Sprite* background = engine::Sprite::create("menu_back-hd.png");
  background->setPosition(W * 0.5f, H * 0.5f);
  background->setScale(SX);
  addChild(background, 0);

  auto button = [this](const char* normal, const char* pressed, void (TopScene::*callback)(),
                       float x, float y, float scale) {
    engine::Button* made =
        engine::Button::create(normal, pressed, [this, callback] { (this->*callback)(); });
    made->setPosition(x, y);
    made->setScale(scale);
    return made;
  };
  // On a page wider than 0.67 of its height the start button follows the height. At 768 by 1024
  // the ratio is 0.75, so it takes SY, about 0.9, instead of SX, 1.2; at 640 by 1136 the ratio is
  // 0.56 and SX is used.
  const bool wide = W / H > 0.67;
  engine::Button* start =
      button("startgame-hd.png", "startgame_push-hd.png", &TopScene::btnClickedStart,
             getScaleRateX(320), getScaleRateY(288), wide ? SY : SX);
  engine::Button* rules = button("rules-hd.png", "rules_push-hd.png", &TopScene::btnClickedRules,
                                 getScaleRateX(500), getScaleRateY(63), SX);
  engine::Button* promotion =
      button("menu_site-hd.png", "menu_site_push-hd.png", &TopScene::btnClickedZelbo,
             getScaleRateX(380), getScaleRateY(63), SX);
  btn_sound = button("sound_on-hd.png", "sound_on_push-hd.png", &TopScene::btnClickedSound,
                     getScaleRateX(140), getScaleRateY(63), SX);
  // Shares its place with btn_sound; the two handlers swap visibility so that one of them shows at
  // a time.
  btn_sound_off = button("sound_off-hd.png", "sound_off_push-hd.png", &TopScene::btnClickedSoundOff,
                         getScaleRateX(140), getScaleRateY(63), SX);
  btn_sound_off->setVisible(false);
  btn_music = button("bgm_on-hd.png", "bgm_on_push-hd.png", &TopScene::btnClickedMusic,
                     getScaleRateX(260), getScaleRateY(63), SX);

  engine::ButtonGroup* menu =
      engine::ButtonGroup::create({start, rules, promotion, btn_sound, btn_sound_off, btn_music});
  menu->setPosition(0, 0);
  addChild(menu, 2);

  // Each new title scene switches sound on again, which matches the button pair as it was just set
  // up.
  setSoundEnable(true);
  setMusicEnable(true);
  initLabels();
  initHelpLayer();
  // Registration comes after initLabels and before the score requests. An answer given during the
  // request itself then finds both the scene and the labels it writes to.
  commonValues().g_topscene = this;
  getBestScore();
  getLastScore();
  if (isSoundEnable()) {
    restartMusic(kTitleMusic);
  }
  initAppLayer();
  return true;
}

// --- menu -----------------------------------------------------------------------------------

void TopScene::btnClickedStart() {
  if (m_app_state) {
    return;
  }
  playSoundEffect(kTapSound);
  // Unregisters before the slide begins, so an answer arriving during the transition no longer
  // reaches this scene.
  commonValues().g_topscene = nullptr;
  engine::Director::getInstance()->replaceScene(GameScene::createScene(), engine::SlideFrom::Left,
                                                0.3f);
}

void TopScene::btnClickedSound() {
  if (m_app_state) {
    return;
  }
  // The tap is played before the switch goes off, as playSoundEffect would be silent afterwards.
  playSoundEffect(kTapSound);
  setSoundEnable(false);
  btn_sound->setVisible(false);
  btn_sound_off->setVisible(true);
  stopMusic();
}

void TopScene::btnClickedSoundOff() {
  if (m_app_state) {
    return;
  }
  playSoundEffectAlways(kTapSound);
  setSoundEnable(true);
  btn_sound->setVisible(true);
  btn_sound_off->setVisible(false);
  restartMusic(kTitleMusic);
}

// Opens the host's leaderboard; despite the name, the music is left alone.
void TopScene::btnClickedMusic() {
  if (m_app_state) {
    return;
  }
  playSoundEffect(kTapSound);
  host::activity().showLeaderboard();
}

void TopScene::btnClickedMusicOff() {}

// --- score display and leaderboard answers --------------------------------------------------

void TopScene::initLabels() {
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  const int best = store.getInteger(kBestScoreKey);
  const int last = store.getInteger(kLastScoreKey);
  char lastText[30];
  char bestText[30];
  // Pads to nine digits: 42 becomes 000000042. Even the longest int, 11 characters with its sign,
  // needs only 23 bytes with the prefix and the terminator.
  std::snprintf(lastText, sizeof lastText, "LAST SCORE:%09d", last);
  std::snprintf(bestText, sizeof bestText, "BEST SCORE:%09d", best);

  const int H = getScreenHeight();
  // The lines run across the page: on a screen taller than the page the height's factor would
  // carry them past the panel behind them.
  const float fit = getScaleValFit();
  // Cancels the height factor inside getScaleRateY, so the offsets from the middle grow with the
  // width. At 640 by 1280, getScaleRateY(44) is about 49.6 and k is 0.8875, which gives 44.
  const float k = static_cast<float>(getScaleValX() * 1136.0 / H);

  lbl_last_score = makeLabel("LAST SCORE:000000000");
  lbl_last_score->setAnchorPoint({0.5f, 0.5f});
  lbl_last_score->setPosition(
      getScaleRateX(320), static_cast<float>(H * 0.5 + static_cast<double>(getScaleRateY(44) * k)));
  lbl_last_score->setScale(static_cast<float>(fit * 0.7));
  lbl_last_score->setString(lastText);
  addChild(lbl_last_score, 2);

  lbl_top_score = makeLabel("BEST SCORE:123456789");
  lbl_top_score->setAnchorPoint({0.5f, 0.5f});
  lbl_top_score->setPosition(
      getScaleRateX(320), static_cast<float>(H * 0.5 - static_cast<double>(getScaleRateY(50) * k)));
  lbl_top_score->setScale(static_cast<float>(fit * 0.7));
  lbl_top_score->setString(bestText);
  addChild(lbl_top_score, 2);
}

// Only sends the request and returns nothing; the score arrives through
// setBestScoreFromLeaderboard.
void TopScene::getBestScore() { host::activity().getBestScoreFromLeaderboard(); }

void TopScene::getLastScore() { host::activity().getLastScoreFromLeaderboard(); }

// Takes the given score as it is, without comparing it with the stored one, and saves it for the
// next initLabels.
void TopScene::setBestScore(int score) {
  char text[30];
  std::snprintf(text, sizeof text, "BEST SCORE:%09d", score);
  lbl_top_score->setString(text);
  engine::KeyValueStore::shared().setInteger(kBestScoreKey, score);
}

void TopScene::setLastScore(int score) {
  char text[30];
  std::snprintf(text, sizeof text, "LAST SCORE:%09d", score);
  lbl_last_score->setString(text);
  engine::KeyValueStore::shared().setInteger(kLastScoreKey, score);
}

// --- rules panel ----------------------------------------------------------------------------

void TopScene::initHelpLayer() {
  m_help_layer = engine::Layer::create();
  addChild(m_help_layer, 10);
  // The whole panel is one button with the same image for both states, so a tap on it closes the
  // rules without a visible press. It is stretched separately in width and height to follow the
  // page.
  engine::Button* panel = engine::Button::create("rules_back-hd.png", "rules_back-hd.png",
                                                 [this] { clickedHelpPanel(); });
  panel->setPosition(getScaleRateX(320), getScaleRateY(568));
  panel->setScale(getScaleValX(), getScaleValY());
  engine::ButtonGroup* group = engine::ButtonGroup::create({panel});
  group->setPosition(0, 0);
  m_help_layer->addChild(group, 2);
  // Parked one screen width to the right, out of view; opening slides the layer to 0 and closing
  // slides it back here.
  m_help_layer->setPosition(static_cast<float>(getScreenWidth()), 0);
}

void TopScene::btnClickedRules() {
  if (m_app_state) {
    return;
  }
  playSoundEffect(kTapSound);
  // Ends a slide still under way, so that opening and closing never pull the layer in two
  // directions.
  m_help_layer->stopAllActions();
  m_help_layer->runAction(engine::MoveTo::create(0.3f, {0, 0}));
}

void TopScene::clickedHelpPanel() {
  if (m_app_state) {
    return;
  }
  playSoundEffect(kTapSound);
  m_help_layer->stopAllActions();
  m_help_layer->runAction(engine::MoveTo::create(0.3f, {static_cast<float>(getScreenWidth()), 0}));
}

// --- promotion panel ------------------------------------------------------------------------

void TopScene::initAppLayer() {
  m_app_layer = engine::Layer::create();
  addChild(m_app_layer, 100);
  spr_app_back = engine::Sprite::create("banner_panel.png");
  spr_app_back->setPosition(getScreenWidth() * 0.5f, getScreenHeight() * 0.5f);
  spr_app_back->setScale(getScaleValFit());
  m_app_layer->addChild(spr_app_back);

  auto button = [this](const char* normal, const char* pressed, void (TopScene::*callback)(),
                       float x, float y) {
    engine::Button* made =
        engine::Button::create(normal, pressed, [this, callback] { (this->*callback)(); });
    made->setPosition(x, y);
    return made;
  };
  engine::ButtonGroup* group = engine::ButtonGroup::create({
      button("btn_playnow_up.png", "btn_playnow_dn.png", &TopScene::btnClickedPlayNow, 303, 175),
      button("btn_ok_up.png", "btn_ok_dn.png", &TopScene::btnClickedOK, 548, 56),
      button("btn_close_up.png", "btn_close_dn.png", &TopScene::btnClickedClose, 58, 56),
  });
  group->setPosition(0, 0);
  spr_app_back->addChild(group, 2);
  // Scale 0 keeps the panel and its buttons out of sight until showAppLayer enlarges them.
  spr_app_back->setScale(0);
  m_app_state = false;
}

void TopScene::btnClickedZelbo() {
  // A second tap while the panel is open must not start the opening animation again.
  if (m_app_state) {
    return;
  }
  playSoundEffect(kTapSound);
  showAppLayer();
}

void TopScene::showAppLayer() {
  // Set before the animation starts, so the menu is blocked from the first frame of the opening.
  m_app_state = true;
  // The panel is wider than it is tall: it takes the smaller factor so that it and its buttons
  // stay whole on screens taller than the page.
  const float fit = getScaleValFit();
  // Overshoots and settles: with a fit of 1.2 the panel grows to 1.62 in 0.3 s, then drops to 1.2
  // in 0.2 s.
  spr_app_back->runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.3f, static_cast<float>(fit * 1.35)),
      engine::ScaleTo::create(0.2f, fit),
  }));
}

// Unblocks the menu, then swells the panel once more before shrinking it to 0, the scale it
// started with.
void TopScene::hideAppLayer() {
  m_app_state = false;
  spr_app_back->runAction(engine::Sequence::create({
      engine::ScaleTo::create(0.3f, static_cast<float>(getScaleValFit() * 1.35)),
      engine::ScaleTo::create(0.2f, 0),
  }));
}

// The panel's own buttons do not test m_app_state, since it is true whenever they are in use. This
// one leaves the panel open, while btnClickedOK closes it after the same host call.
void TopScene::btnClickedPlayNow() {
  playSoundEffect(kTapSound);
  host::activity().onLinkApp();
}

void TopScene::btnClickedOK() {
  playSoundEffect(kTapSound);
  host::activity().onLinkApp();
  hideAppLayer();
}

void TopScene::btnClickedClose() {
  playSoundEffect(kTapSound);
  hideAppLayer();
}
