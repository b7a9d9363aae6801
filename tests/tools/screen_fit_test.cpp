// On every screen the contact sheets show, each of the six screens a player sees keeps its
// buttons and labels whole: what a button or a panel draws (its image's opaque part) and every
// label's cells lie inside the screen, or wholly outside it while they wait to slide in. From the
// node geometry alone, without drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "ToolsTest.h"
#include "TopScene.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"

using namespace tools;

namespace {

struct Screen {
  int width;
  int height;
};

std::string screenName(const testing::TestParamInfo<Screen>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

struct Box {
  float left, bottom, right, top;
};

// The part of an image that is drawn: the rows and columns holding a texel of more than a
// trace of alpha, in the node's own coordinates (y up, in units: texels over the density). The
// whole image when nothing is found.
Box opaquePart(const engine::Texture& texture) {
  const engine::Image& image = texture.getImage();
  int left = image.width, right = -1, top = image.height, bottom = -1;
  for (int row = 0; row < image.height; ++row) {
    for (int column = 0; column < image.width; ++column) {
      if ((image.pixels[static_cast<size_t>(row * image.width + column)] >> 24) > 8) {
        left = std::min(left, column);
        right = std::max(right, column + 1);
        top = std::min(top, row);
        bottom = std::max(bottom, row + 1);
      }
    }
  }
  const float unit = 1.0f / static_cast<float>(texture.getDensity());
  const float h = static_cast<float>(image.height);
  if (right < 0) {
    return {0, 0, unit * static_cast<float>(image.width), unit * h};
  }
  return {unit * static_cast<float>(left), unit * (h - static_cast<float>(bottom)),
          unit * static_cast<float>(right), unit * (h - static_cast<float>(top))};
}

Box onScreen(const engine::Node& node, const Box& local) {
  const engine::Vec2 a = node.convertToWorldSpace({local.left, local.bottom});
  const engine::Vec2 b = node.convertToWorldSpace({local.right, local.top});
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

struct Seen {
  std::string what;
  Box box;
  const engine::Node* group = nullptr;  // a button's button group
};

bool overlap(const Box& p, const Box& q) {
  return p.left < q.right && q.left < p.right && p.bottom < q.top && q.bottom < p.top;
}

// Everything the player sees of one kind or the other: buttons and panels by their image's
// opaque part, labels by their cells. Hidden, transparent and flattened nodes are not seen.
void collect(const engine::Node& node, uint8_t parentOpacity, std::vector<Seen>& seen) {
  if (!node.isVisible() || node.getScaleX() == 0 || node.getScaleY() == 0) {
    return;
  }
  const uint8_t opacity = std::min(parentOpacity, node.getOpacity());
  if (opacity > 0) {
    if (const auto* button = dynamic_cast<const engine::Button*>(&node)) {
      if (engine::Texture* texture = engine::TextureCache::shared().get(button->getNormalImage())) {
        seen.push_back({"button " + button->getNormalImage(), onScreen(node, opaquePart(*texture)),
                        node.getParent()});
      }
    } else if (const auto* label = dynamic_cast<const engine::CharMapLabel*>(&node)) {
      const engine::Size size = node.getContentSize();
      if (!label->getString().empty()) {
        seen.push_back({"label \"" + label->getString() + "\"",
                        onScreen(node, {0, 0, size.width, size.height})});
      }
    } else if (const auto* sprite = dynamic_cast<const engine::Sprite*>(&node)) {
      // Of the sprites only the promotion panel holds buttons; the backdrops are made larger
      // than the screen on purpose.
      if (sprite->getTexture() != nullptr &&
          sprite->getTexture()->getName() == "banner_panel.png") {
        seen.push_back({"panel", onScreen(node, opaquePart(*sprite->getTexture()))});
      }
    }
  }
  for (const engine::Node* child : node.getChildren()) {
    collect(*child, opacity, seen);
  }
}

class ScreenFitTest : public toolstest::ToolsTest, public testing::WithParamInterface<Screen> {
 protected:
  void SetUp() override {
    ToolsTest::SetUp();
    SessionSettings settings;
    settings.width = GetParam().width;
    settings.height = GetParam().height;
    settings.records = {{"BEST_SCORE", 120500}, {"LAST_SCORE", 98700}};
    session_ = std::make_unique<GameSession>(settings);
    ASSERT_TRUE(session_->launched());
  }
  void TearDown() override {
    session_.reset();
    ToolsTest::TearDown();
  }

  void press(const std::string& name) {
    const FoundButton found = findButton(name);
    ASSERT_NE(found.button, nullptr) << name << ": " << found.problem;
    tapButton(*found.button, 1);
  }
  void advance(double seconds) { session_->director().advance(seconds); }

  // Every seen button and label lies inside the screen (to rounding) or wholly outside it;
  // the ones named must be inside. Returns how many were seen inside.
  int expectWhole(const char* moment, const std::vector<const engine::Node*>& mustShow) {
    SCOPED_TRACE(moment);
    const float W = static_cast<float>(GetParam().width);
    const float H = static_cast<float>(GetParam().height);
    constexpr float kRounding = 0.5f;
    const auto inside = [&](const Box& b) {
      return b.left >= -kRounding && b.bottom >= -kRounding && b.right <= W + kRounding &&
             b.top <= H + kRounding;
    };
    const auto outside = [&](const Box& b) {
      return b.right <= 0 || b.left >= W || b.top <= 0 || b.bottom >= H;
    };
    std::vector<Seen> seen;
    collect(*session_->director().getRunningScene(), 255, seen);
    int whole = 0;
    for (const Seen& s : seen) {
      EXPECT_TRUE(inside(s.box) || outside(s.box))
          << s.what << " is cut off: [" << s.box.left << ", " << s.box.bottom << ", " << s.box.right
          << ", " << s.box.top << "] on " << W << " x " << H;
      whole += inside(s.box) ? 1 : 0;
    }
    // Buttons shown together never cover each other: a tap reaches the one the player sees.
    for (size_t i = 0; i < seen.size(); ++i) {
      for (size_t j = i + 1; j < seen.size(); ++j) {
        if (seen[i].group != nullptr && seen[i].group == seen[j].group && inside(seen[i].box)) {
          EXPECT_FALSE(overlap(seen[i].box, seen[j].box))
              << seen[i].what << " and " << seen[j].what << " overlap";
        }
      }
    }
    for (const engine::Node* node : mustShow) {
      std::vector<Seen> own;
      if (node != nullptr) {
        collect(*node, 255, own);
      }
      if (own.empty()) {
        ADD_FAILURE() << "a node that must show is not seen";
        continue;
      }
      EXPECT_TRUE(inside(own.front().box)) << own.front().what << " is not on the screen";
    }
    return whole;
  }

  std::unique_ptr<GameSession> session_;
};

TEST_P(ScreenFitTest, EveryButtonAndLabelOfTheSixScreensIsWhole) {
  advance(0.5);
  TopScene* title = session_->title();
  ASSERT_NE(title, nullptr);
  EXPECT_GE(expectWhole("title", {title->btn_sound, title->btn_music, title->lbl_last_score,
                                  title->lbl_top_score}),
            7);

  press("rules");
  advance(0.4);
  expectWhole("rules", {});
  press("rules panel");
  advance(0.4);

  press("promotion");
  advance(0.6);
  EXPECT_GE(expectWhole("promotion panel", {title->spr_app_back}), 4);
  for (const char* name : {"play now", "ok", "close"}) {
    const FoundButton found = findButton(name);
    EXPECT_NE(found.button, nullptr) << name << ": " << found.problem;
  }
  press("close");
  advance(0.6);

  press("start");
  advance(8.3);
  GameScene* game = session_->game();
  ASSERT_NE(game, nullptr);
  expectWhole("play", {game->lbl_score, game->lbl_tm, game->m_btn_pause});
  // The top bar's three share its width without touching.
  const auto boxOf = [](const engine::Node* node) {
    std::vector<Seen> own;
    collect(*node, 255, own);
    return own.empty() ? Box{0, 0, 0, 0} : own.front().box;
  };
  EXPECT_FALSE(overlap(boxOf(game->lbl_tm), boxOf(game->lbl_score)));
  EXPECT_FALSE(overlap(boxOf(game->m_btn_pause), boxOf(game->lbl_score)));
  EXPECT_FALSE(overlap(boxOf(game->m_btn_pause), boxOf(game->lbl_tm)));

  press("pause");
  advance(1);
  ASSERT_TRUE(game->m_pause_state);
  expectWhole("pause", {game->m_btn_home, game->m_btn_resume, game->lbl_score, game->lbl_tm});

  press("resume");
  advance(75);
  ASSERT_TRUE(game->m_gameover_animation);
  expectWhole("score panel", {game->m_lbl_cur_score, game->m_lbl_cur_score_val,
                              game->m_lbl_best_score, game->m_lbl_best_score_val, game->m_btn_ok,
                              game->m_btn_fb, game->m_btn_tw, game->lbl_score});
  EXPECT_EQ(game->m_lbl_cur_score_val->getString().size(), 9u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenFitTest,
                         testing::Values(Screen{640, 1136}, Screen{768, 1024}, Screen{720, 1152},
                                         Screen{1080, 1920}, Screen{1440, 3200}),
                         screenName);

}  // namespace
