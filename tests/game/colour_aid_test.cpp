// The colour aid: off unless chosen, the choice kept in the store; when on, every piece carries
// its colour's glyph and a light outline of its image, untinted, turning, fading and hiding with
// it, greyed (and the glyph gone) while the game is paused. Twelve glyphs told apart by shape.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>

#include "ColourAid.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Canvas.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "gamesupport/PlayTest.h"

namespace {

using engine::Color3B;
using engine::KeyValueStore;
using testsupport::PlayTest;

// What a glyph pixel is: nothing, the dark rim, or the light face.
enum class Ink { None, Dark, Light };

Ink inkAt(const engine::Image& image, int x, int y) {
  const uint32_t p = image.pixels[static_cast<size_t>(y) * image.width + x];
  const unsigned a = p >> 24;
  if (a < 128) {
    return Ink::None;
  }
  // Premultiplied: un-premultiply the green channel, a fair stand-in for lightness here.
  const unsigned g = ((p >> 8) & 0xff) * 255 / a;
  return g >= 128 ? Ink::Light : Ink::Dark;
}

// Pixels whose ink differs between `a` and `b` turned by `quarterTurns` clockwise (square images).
int differingPixels(const engine::Image& a, const engine::Image& b, int quarterTurns) {
  const int n = a.width;
  int differing = 0;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      int bx = x, by = y;  // the pixel of b that lands on (x, y) once b is turned
      for (int t = 0; t < quarterTurns; ++t) {
        const int ox = bx;
        bx = by;
        by = n - 1 - ox;
      }
      differing += inkAt(a, x, y) != inkAt(b, bx, by) ? 1 : 0;
    }
  }
  return differing;
}

constexpr std::array<PIECE_COLOR, 12> kBoardColours = {
    PIECE_COLOR_Black,     PIECE_COLOR_Blue,   PIECE_COLOR_RightBlue, PIECE_COLOR_Green,
    PIECE_COLOR_RightPink, PIECE_COLOR_Gray,   PIECE_COLOR_Red,       PIECE_COLOR_White,
    PIECE_COLOR_Yellow,    PIECE_COLOR_Orange, PIECE_COLOR_Pink,      PIECE_COLOR_DarkYellow};

class ColourAidTest : public PlayTest {
 protected:
  KeyValueStore& store() { return KeyValueStore::shared(); }

  // Light pixels drawn inside the round body of the upright piece in a cell: all of it is the
  // piece's opaque art, so nothing of the backdrop is counted.
  int lightPixelsInBody(int idx) {
    const engine::Canvas* canvas = director().getCanvas();
    const float SX = getScaleValX();
    const engine::Vec2 centre = cellPoint(idx);
    const float cy = centre.y - 6.4f * SX;
    const int r = static_cast<int>(38 * SX);
    int light = 0;
    for (int dy = -r; dy <= r; ++dy) {
      for (int dx = -r; dx <= r; ++dx) {
        if (dx * dx + dy * dy > r * r) {
          continue;
        }
        const int x = static_cast<int>(centre.x) + dx;
        const int yFromTop = canvas->height() - 1 - (static_cast<int>(cy) + dy);
        const uint32_t p = canvas->pixelAt(x, yFromTop);
        const int lum = (((p >> 16) & 0xff) * 3 + ((p >> 8) & 0xff) * 6 + (p & 0xff)) / 10;
        light += lum >= 200 ? 1 : 0;
      }
    }
    return light;
  }
};

// At 1x, in every pair of glyphs, many pixels differ between face, rim and nothing, however far
// the second is turned: the pieces turn them, and no turn may make one pass for another.
TEST_F(ColourAidTest, EveryPairOfGlyphsDiffersInShapeAtEveryQuarterTurn) {
  std::array<const engine::Image*, 12> glyphs{};
  std::set<std::string> names;
  for (size_t i = 0; i < kBoardColours.size(); ++i) {
    const char* name = colourAidGlyph(kBoardColours[i]);
    ASSERT_NE(name, nullptr);
    names.insert(name);
    const engine::Texture* texture = engine::TextureCache::shared().get(name);
    ASSERT_NE(texture, nullptr) << name;
    glyphs[i] = &texture->getImage();
    ASSERT_EQ(glyphs[i]->width, 56) << name;
    ASSERT_EQ(glyphs[i]->height, 56) << name;
  }
  EXPECT_EQ(names.size(), 12u);
  EXPECT_EQ(colourAidGlyph(PIECE_COLOR_Shadow), nullptr);
  // A tenth of the canvas, a quarter of a glyph's own area or more.
  constexpr int kMany = 300;
  int closest = 56 * 56;
  std::string closestPair;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    for (size_t j = i + 1; j < glyphs.size(); ++j) {
      for (int turns = 0; turns < 4; ++turns) {
        const int d = differingPixels(*glyphs[i], *glyphs[j], turns);
        SCOPED_TRACE(std::string(colourAidGlyph(kBoardColours[i])) + " and " +
                     colourAidGlyph(kBoardColours[j]) + " turned " + std::to_string(turns));
        EXPECT_GE(d, kMany);
        if (d < closest) {
          closest = d;
          closestPair = std::string(colourAidGlyph(kBoardColours[i])) + "/" +
                        colourAidGlyph(kBoardColours[j]);
        }
      }
    }
  }
  RecordProperty("closest_pair", closestPair + " " + std::to_string(closest));
}

// Each glyph has a light face and a dark rim, so it reads on the black piece and the white one.
TEST_F(ColourAidTest, EveryGlyphHasALightFaceAndADarkRim) {
  for (const PIECE_COLOR colour : kBoardColours) {
    const char* name = colourAidGlyph(colour);
    SCOPED_TRACE(name);
    const engine::Texture* texture = engine::TextureCache::shared().get(name);
    ASSERT_NE(texture, nullptr);
    int light = 0, dark = 0;
    for (int y = 0; y < 56; ++y) {
      for (int x = 0; x < 56; ++x) {
        const Ink ink = inkAt(texture->getImage(), x, y);
        light += ink == Ink::Light ? 1 : 0;
        dark += ink == Ink::Dark ? 1 : 0;
      }
    }
    EXPECT_GE(light, 300);
    EXPECT_GE(dark, 200);
  }
}

TEST_F(ColourAidTest, IsOffByDefaultAndThePiecesCarryNothing) {
  EXPECT_FALSE(isColourAidEnable());
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  for (const Piece* p : scene->m_ary_pieces) {
    EXPECT_EQ(p->m_spr_aid_glyph, nullptr);
    EXPECT_EQ(p->m_spr_aid_outline, nullptr);
    EXPECT_TRUE(p->getChildren().empty());
  }
}

struct StoredCase {
  const char* name;
  int stored;
  bool on;
};

class ColourAidStoredTest : public ColourAidTest,
                            public ::testing::WithParamInterface<StoredCase> {};

// Only the value the game writes for "on" turns it on; a stray value is off, not a surprise.
TEST_P(ColourAidStoredTest, TheStoredValueDecides) {
  store().setInteger(kColourAidKey, GetParam().stored);
  EXPECT_EQ(isColourAidEnable(), GetParam().on);
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->m_ary_pieces[0]->m_spr_aid_glyph != nullptr, GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, ColourAidStoredTest,
                         ::testing::Values(StoredCase{"Zero", 0, false}, StoredCase{"One", 1, true},
                                           StoredCase{"Two", 2, false},
                                           StoredCase{"MinusOne", -1, false}),
                         [](const ::testing::TestParamInfo<StoredCase>& info) {
                           return std::string(info.param.name);
                         });

// The choice is written under its own key and outlives the program.
TEST_F(ColourAidTest, TheChoiceIsStoredAndReadBack) {
  setColourAidEnable(true);
  EXPECT_EQ(store().getInteger(kColourAidKey), 1);
  EXPECT_EQ(store().getInteger("BEST_SCORE"), 0);
  const std::string file = store().getFilePath();
  director().reset();
  KeyValueStore::closeShared();
  {
    KeyValueStore reopened(file);
    EXPECT_EQ(reopened.getInteger(kColourAidKey), 1);
  }
  EXPECT_TRUE(isColourAidEnable());
  setColourAidEnable(false);
  EXPECT_EQ(store().getInteger(kColourAidKey), 0);
  EXPECT_FALSE(isColourAidEnable());
}

// Each piece shows its own colour's glyph, untinted, over an untinted outline of its image,
// both centred on the piece's body.
TEST_F(ColourAidTest, EachPieceCarriesItsColoursGlyphUntinted) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  int seen = 0;
  for (const PIECE_INFO& cell : scene->m_ary_piece_info) {
    if (!cell.piece_state) {
      continue;
    }
    const Piece* p = scene->m_ary_pieces[cell.piece_idx];
    ASSERT_NE(p->m_spr_aid_glyph, nullptr);
    EXPECT_EQ(textureName(p->m_spr_aid_glyph), colourAidGlyph(cell.color));
    EXPECT_EQ(p->getColor(), pieceTint(cell.color));
    EXPECT_EQ(p->m_spr_aid_glyph->getColor(), Color3B::white());
    EXPECT_EQ(p->m_spr_aid_outline->getColor(), Color3B::white());
    EXPECT_TRUE(p->m_spr_aid_glyph->isVisibleInTree());
    EXPECT_TRUE(p->m_spr_aid_outline->isVisibleInTree());
    EXPECT_EQ(p->m_spr_aid_glyph->getParent(), p);
    ++seen;
  }
  EXPECT_EQ(seen, 48);
}

// The board swaps the piece's image for the long piece and the bomb; the outline follows and
// stays centred on it.
TEST_F(ColourAidTest, TheOutlineFollowsThePiecesImage) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  Piece* p = scene->m_ary_pieces[0];
  const struct {
    const char* image;
    const char* outline;
    float height;
  } cases[] = {{"piece_long.png", "aid_outline_long.png", 156},
               {"piece_bomb.png", "aid_outline_bomb.png", 108},
               {"piece_normal.png", "aid_outline_normal.png", 108}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image);
    p->setTexture(c.image);
    EXPECT_EQ(textureName(p->m_spr_aid_outline), c.outline);
    EXPECT_EQ(p->m_spr_aid_outline->getContentSize(), p->getContentSize());
    EXPECT_EQ(p->m_spr_aid_outline->getPosition(), engine::Vec2(54, c.height / 2));
    EXPECT_EQ(p->m_spr_aid_glyph->getPosition().y, c.height / 2 - 6);
  }
}

// A tap turns the piece and the aid with it: mid-turn and after it, every point of the outline
// lands where the same point of the piece does.
TEST_F(ColourAidTest, TheAidTurnsAndSwellsWithThePiece) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  makeQuietBoard();
  Piece* p = scene->m_ary_pieces[scene->m_ary_piece_info[8].piece_idx];
  const engine::Vec2 tip(54, 108);  // the top of the image, where an unturned piece points
  const auto expectTogether = [&](const char* when) {
    SCOPED_TRACE(when);
    const engine::Vec2 a = p->convertToWorldSpace(tip);
    const engine::Vec2 b = p->m_spr_aid_outline->convertToWorldSpace(tip);
    EXPECT_NEAR(a.x, b.x, 0.01);
    EXPECT_NEAR(a.y, b.y, 0.01);
  };
  const engine::Vec2 centre = cellPoint(8);
  tapCell(8);
  advance(0.15);  // swollen, half way through the quarter turn
  ASSERT_TRUE(p->rotation_state);
  expectTogether("mid-turn");
  advance(0.3);
  ASSERT_FALSE(p->rotation_state);
  expectTogether("after the turn");
  // It points right now, and so does the outline's tip.
  const engine::Vec2 turnedTip = p->m_spr_aid_outline->convertToWorldSpace(tip);
  EXPECT_NEAR(turnedTip.x, centre.x + 54 * getScaleValX(), 1);
  EXPECT_NEAR(turnedTip.y, centre.y, 1);
}

// The aid is drawn faded as the piece fades and is gone with it when the sweep hides it.
TEST_F(ColourAidTest, TheAidFadesAndHidesWithThePiece) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  Piece* p = scene->m_ary_pieces[scene->m_ary_piece_info[3].piece_idx];
  p->matchAnimation(true);
  advance(0.3);
  ASSERT_GT(p->getOpacity(), 0);
  ASSERT_LT(p->getOpacity(), 255);
  EXPECT_EQ(p->m_spr_aid_glyph->getDisplayedOpacity(), p->getOpacity());
  EXPECT_EQ(p->m_spr_aid_outline->getDisplayedOpacity(), p->getOpacity());
  advance(0.5);  // the match frames end at 0.7 s and hide the piece
  ASSERT_FALSE(p->isVisible());
  EXPECT_FALSE(p->m_spr_aid_glyph->isVisibleInTree());
  EXPECT_FALSE(p->m_spr_aid_outline->isVisibleInTree());
}

// Paused, the board shows no colours: the glyph (which would tell them) goes, the outline greys
// and fades with the piece; resuming brings back each piece's glyph.
TEST_F(ColourAidTest, PausingGreysTheOutlineAndTakesTheGlyphAway) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  pressButton(scene->m_btn_pause);
  advance(0.6);
  ASSERT_TRUE(scene->m_pause_state);
  for (const Piece* p : scene->m_ary_pieces) {
    EXPECT_FALSE(p->m_spr_aid_glyph->isVisible());
    EXPECT_EQ(p->m_spr_aid_outline->getColor(), pieceTint(PIECE_COLOR_Shadow));
    EXPECT_EQ(p->m_spr_aid_outline->getDisplayedOpacity(), 128);
  }
  pressButton(scene->m_btn_resume);
  advance(0.6);
  ASSERT_FALSE(scene->m_pause_state);
  for (const PIECE_INFO& cell : scene->m_ary_piece_info) {
    const Piece* p = scene->m_ary_pieces[cell.piece_idx];
    if (!cell.piece_state) {
      continue;
    }
    EXPECT_TRUE(p->m_spr_aid_glyph->isVisible());
    EXPECT_EQ(textureName(p->m_spr_aid_glyph), colourAidGlyph(cell.color));
    EXPECT_EQ(p->m_spr_aid_outline->getColor(), Color3B::white());
    EXPECT_EQ(p->m_spr_aid_outline->getDisplayedOpacity(), 255);
  }
}

// As drawn: the black piece, whose tint darkens its art to nearly nothing, shows its shape and
// its glyph in light pixels with the aid on, and none without.
TEST_F(ColourAidTest, TheBlackPieceIsDrawnWithLightLinesOnlyWithTheAid) {
  int light[2] = {0, 0};
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on ? "on" : "off");
    store().setInteger(kColourAidKey, on ? 1 : 0);
    if (on) {
      pressButton(game()->m_btn_pause);
      advance(0.6);
      pressButton(game()->m_btn_home);
      ASSERT_GE(stepUntil([this] { return title() != nullptr && !director().isInTransition(); }, 5),
                0);
    }
    ASSERT_NE(startIdleGame(), nullptr);
    makeQuietBoard();
    setCell(9, PIECE_COLOR_Black, PIECE_DIRECTION_UP);
    startDrawing();
    step(1.0 / 60);
    light[on ? 1 : 0] = lightPixelsInBody(9);
  }
  EXPECT_LT(light[0], 20);
  EXPECT_GT(light[1], 500);
  RecordProperty("light_pixels", std::to_string(light[0]) + " / " + std::to_string(light[1]));
}

}  // namespace
