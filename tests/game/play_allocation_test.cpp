// What play costs the heap. Steady frames (the board at rest, the clock, the 0.25 s connector
// refresh and the time label running, every frame drawn) allocate nothing. A turn through its
// scoring allocates only for the engine actions it starts: every frame without a new engine
// object allocates nothing, and over the whole turn the allocations stay within what those
// objects cost.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"
#include "support/AllocationCounter.h"

namespace {

using testsupport::at;

// Drawn last in every frame, after the actions and before the autorelease pool is drained: it
// notes how many engine objects (actions, or nodes) were made since the last drain, and the
// allocation count, into storage fixed in advance.
class FrameProbe : public engine::Node {
 public:
  static FrameProbe* create() { return engine::finishCreate(new FrameProbe()); }

  struct Frame {
    std::size_t allocations;
    int objects;
  };
  static constexpr int kFrames = 1200;

  void start(const testsupport::AllocationCounter* counter) {
    counter_ = counter;
    count_ = 0;
  }
  void stop() { counter_ = nullptr; }
  int count() const { return count_; }
  const Frame& frame(int i) const { return frames_[static_cast<std::size_t>(i)]; }

  void draw(engine::Canvas&, const engine::Affine&) override {
    if (counter_ != nullptr && count_ < kFrames) {
      frames_[static_cast<std::size_t>(count_++)] = {counter_->allocations(),
                                                     engine::AutoreleasePool::pending()};
    }
  }

 private:
  FrameProbe() = default;
  const testsupport::AllocationCounter* counter_ = nullptr;
  std::array<Frame, kFrames> frames_{};
  int count_ = 0;
};

int nodesIn(const engine::Node* node) {
  int n = 1;
  for (const engine::Node* child : node->getChildren()) {
    n += nodesIn(child);
  }
  return n;
}

class PlayAllocationTest : public testsupport::SettledPlayTest {
 protected:
  // Frames are drawn, so the renderer is inside what is counted.
  PlayAllocationTest() : testsupport::SettledPlayTest(640, 1136, true) {}

  void SetUp() override {
    testsupport::SettledPlayTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Sound stays on; the recording device would count its own notes, so a silent one plays.
    engine::Audio::shared().setDevice(nullptr);
    // Every frame, though it may look like the last: the renderer is inside what is counted.
    director().setDrawsUnchangedFrames(true);
    probe_ = FrameProbe::create();
    scene_->addChild(probe_, 1000);
    advance(0.5);  // the engine's lists reach their size
  }

  FrameProbe* probe_ = nullptr;
};

TEST_F(PlayAllocationTest, SteadyFramesAllocateNothing) {
  setBoardWith({{at(0, 0), "R>"}, {at(1, 0), "R^"}});  // one connector on the board
  advance(0.5);
  const float gameTime = scene_->m_game_tm;
  const std::string shownBefore = scene_->lbl_tm->getString();
  testsupport::AllocationCounter counter;
  for (int frame = 0; frame < 150; ++frame) {
    step(1.0 / 60);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  // What ran meanwhile: 2.5 s of clock, ten connector refreshes, the time label rewritten.
  EXPECT_NEAR(scene_->m_game_tm - gameTime, 2.5f, 1e-3);
  EXPECT_NE(scene_->lbl_tm->getString(), shownBefore);
  EXPECT_EQ(textureName(scene_->m_ary_pieces[scene_->m_ary_piece_info[0].piece_idx]),
            "piece_long.png");
}

TEST_F(PlayAllocationTest, ATurnThroughItsScoringAllocatesOnlyForItsEngineActions) {
  // A red pair made by turning the right piece; it blinks, scores, vanishes, the board refills
  // and the refill's check finds nothing. Once to let the engine's lists grow, then measured.
  auto oneTurn = [this](bool measured) {
    setBoardWith({{at(1, 2), "R>"}, {at(2, 2), "Rv"}});
    advance(0.1);
    const int nodes = nodesIn(scene_);
    testsupport::AllocationCounter counter;
    if (measured) {
      probe_->start(&counter);
    }
    tapCell(at(2, 2));
    for (int frame = 0; frame < 60 * 6; ++frame) {
      step(1.0 / 60);
    }
    probe_->stop();
    const std::size_t allocations = counter.allocations();
    EXPECT_EQ(nodesIn(scene_), nodes) << "play makes no node";
    return allocations;
  };
  const int score = scene_->m_score;
  oneTurn(false);
  ASSERT_EQ(scene_->m_score, score + 100) << "the warm-up turn scored";
  const std::size_t total = oneTurn(true);
  ASSERT_EQ(scene_->m_score, score + 200) << "the measured turn scored";

  int objects = 0;
  int quietFrames = 0;
  std::size_t last = 0;
  for (int i = 0; i < probe_->count(); ++i) {
    const FrameProbe::Frame& frame = probe_->frame(i);
    const std::size_t allocations = frame.allocations - last;
    last = frame.allocations;
    objects += frame.objects;
    if (frame.objects == 0) {
      ++quietFrames;
      EXPECT_EQ(allocations, 0u) << "frame " << i << " made no engine object";
    } else {
      // The dearest engine object is a call-back with a large set of bound arguments: the
      // action, its wrapped function and the arguments.
      EXPECT_LE(allocations, 3u * static_cast<std::size_t>(frame.objects)) << "frame " << i;
    }
  }
  ASSERT_EQ(probe_->count(), 360);
  EXPECT_GT(quietFrames, 300);
  EXPECT_GT(objects, 0);
  EXPECT_LE(total, 3u * static_cast<std::size_t>(objects));
  RecordProperty("allocations", static_cast<int>(total));
  RecordProperty("engine_objects", objects);
  RecordProperty("frames_without_objects", quietFrames);
}

}  // namespace
