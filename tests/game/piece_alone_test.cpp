// A piece on a plain layer, without a play scene: what it asks of its owner and what it reports.
#include <gtest/gtest.h>

#include <vector>

#include "Piece.h"
#include "PieceOwner.h"
#include "common.h"
#include "engine/Scene.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

constexpr const char* kRotation = "sound/se_rotation.mp3";

// Answers as told and writes down every question and report.
class FakeOwner final : public PieceOwner {
 public:
  bool isTimeUp() const override { return timeUp; }
  bool isFingerOn(int idx) const override {
    askedAbout.push_back(idx);
    return fingerDown;
  }
  void procAfterRotation(int sel_idx) override { turned.push_back(sel_idx); }
  void procFinishScoreAnimation(int idx) override { vanished.push_back(idx); }

  bool timeUp = false;
  bool fingerDown = false;
  mutable std::vector<int> askedAbout;
  std::vector<int> turned;
  std::vector<int> vanished;
};

class PieceAloneTest : public testsupport::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    setScaleValX(640);
    setScaleValY(1136);
    setScreenWidth(640);
    setScreenHeight(1136);
    setSoundEnable(true);
    engine::Scene* scene = engine::Scene::create();
    layer_ = engine::Layer::create();
    scene->addChild(layer_);
    director().runWithScene(scene);
  }

  Piece* makePiece(PieceOwner* owner) {
    auto* piece = new Piece(layer_, owner);
    piece->autorelease();
    return piece;
  }

  engine::Layer* layer_ = nullptr;
  FakeOwner owner_;
};

TEST_F(PieceAloneTest, ATapTurnsAQuarterTurnAndReportsItsCellOnceItIsBackToSize) {
  Piece* piece = makePiece(&owner_);
  piece->clickPiece(14);
  EXPECT_TRUE(piece->rotation_state);
  advance(0.25);
  EXPECT_TRUE(owner_.turned.empty()) << "it is still shrinking back";
  advance(0.1);
  EXPECT_EQ(owner_.turned, std::vector<int>{14});
  EXPECT_FLOAT_EQ(piece->getRotation(), 90);
  EXPECT_FLOAT_EQ(piece->getScale(), 1);
  EXPECT_FALSE(piece->rotation_state);
  EXPECT_EQ(owner_.askedAbout, std::vector<int>{14}) << "the finger state of its own cell";
  EXPECT_EQ(testsupport::countOf(effects(), kRotation), 1);
}

// How many quarter turns a tap makes: queued taps and a finger still down add turns, and once
// time is up the quarter turn in progress is the last.
TEST_F(PieceAloneTest, QueuedTapsAndAHeldFingerAddTurnsUntilTimeIsUp) {
  struct Case {
    const char* what;
    int queued;
    double fingerFor;  // seconds the finger stays down after the tap
    bool timeUp;
    int quarters;
  };
  const Case cases[] = {
      {"two queued taps", 2, 0, false, 3},
      {"a finger held for 0.45 s", 0, 0.45, false, 4},
      {"queued taps once time is up", 2, 0, true, 1},
      {"a finger held once time is up", 0, 0.45, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeOwner owner;
    owner.timeUp = c.timeUp;
    owner.fingerDown = c.fingerFor > 0;
    Piece* piece = makePiece(&owner);
    piece->clickPiece(3);
    for (int i = 0; i < c.queued; ++i) {
      piece->addRotationCount();
    }
    if (c.fingerFor > 0) {
      advance(c.fingerFor);
      owner.fingerDown = false;
    }
    advance(2.0);
    EXPECT_FLOAT_EQ(piece->getRotation(), 90.0f * static_cast<float>(c.quarters));
    EXPECT_EQ(owner.turned, std::vector<int>{3}) << "one report at the end of it all";
    EXPECT_FALSE(piece->rotation_state);
    EXPECT_EQ(piece->m_rotation_cnt, 0);
    piece->removeFromParent();
  }
}

// Of a vanishing group, its first piece alone (the one that plays the group's sounds) reports
// the end, with the group's slot, after fading out and a short wait.
TEST_F(PieceAloneTest, OnlyTheFirstPieceOfAGroupReportsTheEndOfItsScoreAnimation) {
  Piece* first = makePiece(&owner_);
  Piece* other = makePiece(&owner_);
  for (Piece* piece : {first, other}) {
    piece->setMatchIdx(7);
    piece->setSoundEnable(piece == first);
    piece->matchAnimation(true);
  }
  advance(0.85);
  EXPECT_TRUE(owner_.vanished.empty());
  advance(0.1);
  EXPECT_EQ(owner_.vanished, std::vector<int>{7});
  EXPECT_FALSE(first->isVisible());
  EXPECT_FALSE(other->isVisible());
  EXPECT_TRUE(owner_.turned.empty());
}

// On a layer that is no owner, a piece still turns and animates; its reports go nowhere.
TEST_F(PieceAloneTest, WithoutAnOwnerAPieceStillTurnsAndVanishes) {
  Piece* piece = makePiece(nullptr);
  EXPECT_EQ(piece->m_owner, nullptr);
  piece->clickPiece(5);
  advance(0.5);
  EXPECT_FLOAT_EQ(piece->getRotation(), 90);
  EXPECT_FALSE(piece->rotation_state);
  piece->setSoundEnable(true);
  piece->matchAnimation(true);
  advance(1.5);
  EXPECT_FALSE(piece->isVisible());
}

}  // namespace
