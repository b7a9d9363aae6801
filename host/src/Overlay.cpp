#include "Overlay.h"

#include <algorithm>

#include "engine/Actions.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

namespace host::overlay {

namespace {

// The game's character map: cells of 32 x 56 pixels from the space upwards (to code 127, so
// paths and file names show as they are).
constexpr const char* kFont = "font-hd.png";
constexpr int kCellWidth = 32;
constexpr int kCellHeight = 56;
constexpr const char* kBackdrop = "quarterturn:backdrop";
constexpr float kDesignWidth = 640;
constexpr engine::Color3B kBlack{0, 0, 0};

// One white pixel, tinted and stretched into backdrops.
void registerBackdrop() {
  engine::Image white;
  white.width = 1;
  white.height = 1;
  white.pixels = {0xFFFFFFFFu};
  engine::TextureCache::shared().add(kBackdrop, std::move(white));
}

engine::CharMapLabel* makeText(const std::string& text) {
  engine::CharMapLabel* label =
      engine::CharMapLabel::create(text, kFont, kCellWidth, kCellHeight, ' ');
  if (label != nullptr) {
    label->setAnchorPoint({0.5f, 0.5f});
  }
  return label;
}

constexpr float kLineSpacing = 1.3f;

// Text as large as the game's own labels on this screen, but never wider or taller than it.
float textScale(const std::vector<std::string>& lines, engine::Size screen) {
  std::size_t longest = 1;
  for (const std::string& line : lines) {
    longest = std::max(longest, line.size());
  }
  const float rows = static_cast<float>(std::max<std::size_t>(lines.size(), 1));
  const float fitsWidth = screen.width * 0.92f / (static_cast<float>(longest) * kCellWidth);
  const float fitsHeight = screen.height * 0.92f / (rows * kCellHeight * kLineSpacing);
  return std::min({screen.width / kDesignWidth * 0.7f, fitsWidth, fitsHeight});
}

// Lines centred on (centreX, centreY), each added to `parent`; returns their total height.
float addLines(engine::Node* parent, const std::vector<std::string>& lines, float scale,
               float centreX, float centreY) {
  const float lineHeight = kCellHeight * scale * kLineSpacing;
  const float total = lineHeight * static_cast<float>(lines.size());
  float y = centreY + total * 0.5f - lineHeight * 0.5f;
  for (const std::string& line : lines) {
    if (engine::CharMapLabel* label = makeText(line)) {
      label->setScale(scale);
      label->setPosition(centreX, y);
      parent->addChild(label, 1);
    }
    y -= lineHeight;
  }
  return total;
}

}  // namespace

engine::Node* showPanel(const std::vector<std::string>& lines) {
  engine::Director* director = engine::Director::getInstance();
  engine::Scene* scene = director->getRunningScene();
  if (scene == nullptr) {
    return nullptr;
  }
  const engine::Size screen = director->getVisibleSize();
  registerBackdrop();
  engine::Node* panel = engine::Node::create();
  // The backdrop is the panel's one button: it dims the screen, swallows every tap, and a tap
  // closes the panel.
  engine::Button* backdrop =
      engine::Button::create(kBackdrop, kBackdrop, [panel] { panel->removeFromParent(); });
  backdrop->setColor(kBlack);
  backdrop->setOpacity(215);
  backdrop->setPosition(screen.width * 0.5f, screen.height * 0.5f);
  backdrop->setScale(screen.width, screen.height);
  panel->addChild(engine::ButtonGroup::create({backdrop}), 0);
  addLines(panel, lines, textScale(lines, screen), screen.width * 0.5f, screen.height * 0.5f);
  scene->addChild(panel, kPanelZ);
  return panel;
}

engine::Node* showNotice(const std::vector<std::string>& lines) {
  engine::Director* director = engine::Director::getInstance();
  engine::Scene* scene = director->getRunningScene();
  if (scene == nullptr) {
    return nullptr;
  }
  const engine::Size screen = director->getVisibleSize();
  registerBackdrop();
  engine::Node* notice = engine::Node::create();
  const float scale = textScale(lines, screen) * 0.8f;
  const float centreY = screen.height * 0.86f;
  engine::Sprite* strip = engine::Sprite::create(kBackdrop);
  notice->addChild(strip, 0);
  const float height = addLines(notice, lines, scale, screen.width * 0.5f, centreY);
  strip->setColor(kBlack);
  strip->setOpacity(190);
  strip->setPosition(screen.width * 0.5f, centreY);
  strip->setScale(screen.width, height + kCellHeight * scale);
  // Opacity does not pass to children, so every part fades by itself.
  constexpr float kFade = 0.5f;
  for (engine::Node* part : notice->getChildren()) {
    part->runAction(engine::Sequence::create(
        {engine::Wait::create(kNoticeSeconds - kFade), engine::FadeOut::create(kFade)}));
  }
  notice->runAction(engine::Sequence::create(
      {engine::Wait::create(kNoticeSeconds),
       engine::CallBack::createWithSender([](engine::Node* self) { self->removeFromParent(); })}));
  scene->addChild(notice, kNoticeZ);
  return notice;
}

}  // namespace host::overlay
