/*
 * Checks how a label built from a grid of equal character cells finds its glyphs and measures its
 * text. The atlas made in SetUp is 32 x 36, cut into cells of 8 x 12 that start at '0'. Text width
 * is the number of characters times the cell width.
 */
#include "engine/Label.h"

#include <gtest/gtest.h>

#include "support/EngineTest.h"

using namespace engine;

namespace {

class LabelTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Four cells of 8 x 12 per row, three rows: characters '0' to ';'.
    testsupport::addTexture("test/digits.png", 32, 36, 0xFFFFFFFF);
  }
};

TEST_F(LabelTest, GlyphCellsRunInCodeOrderAcrossAndThenDown) {
  CharMapLabel* label = CharMapLabel::create("", "test/digits.png", 8, 12, '0');
  ASSERT_NE(label, nullptr);
  struct Cell {
    char c;
    int x, y;
  };
  // '9' has index 9 counted from '0': four cells fit a row, so it lies in row 2, column 1, at 8
  // across and 24 down.
  for (const Cell& cell :
       {Cell{'0', 0, 0}, Cell{'3', 24, 0}, Cell{'4', 0, 12}, Cell{'9', 8, 24}, Cell{';', 24, 24}}) {
    int x = -1;
    int y = -1;
    EXPECT_TRUE(label->glyphCell(static_cast<unsigned char>(cell.c), x, y)) << cell.c;
    EXPECT_EQ(x, cell.x) << cell.c;
    EXPECT_EQ(y, cell.y) << cell.c;
  }
  int x = 0;
  int y = 0;
  EXPECT_FALSE(label->glyphCell('<', x, y)) << "past the last row";
  EXPECT_FALSE(label->glyphCell('/', x, y)) << "before the first character";
}

TEST_F(LabelTest, ContentSizeFollowsTheText) {
  CharMapLabel* label = CharMapLabel::create("0123", "test/digits.png", 8, 12, '0');
  EXPECT_EQ(label->getContentSize(), Size(32, 12));
  label->setString("000000000");
  EXPECT_EQ(label->getContentSize(), Size(72, 12));
  EXPECT_EQ(label->getString(), "000000000");
  // Empty text has no width but keeps the height of one cell.
  label->setString("");
  EXPECT_EQ(label->getContentSize(), Size(0, 12));
}

TEST_F(LabelTest, EmptyCellsAreRefusedAndAMissingAtlasIsNamed) {
  EXPECT_EQ(CharMapLabel::create("1", "test/digits.png", 0, 12, '0'), nullptr);
  CharMapLabel* label = CharMapLabel::create("12", "test/nowhere.png", 8, 12, '0');
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(logCount("test/nowhere.png"), 1);
  int x = 0;
  int y = 0;
  EXPECT_FALSE(label->glyphCell('1', x, y));
}

}  // namespace
