// Without an audio device the platform mixer falls back to silence; the whole game, title to
// panel and back, plays on it and the lack is said once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/Audio.h"
#include "faults/support/FaultGame.h"
#include "support/ScopedEnvironment.h"

namespace {

using testsupport::ScopedEnvironment;

using NoAudioGame = faults::FaultGameTest;

TEST_F(NoAudioGame, TwoWholeGamesPlaySilentlyAfterOneLine) {
  ScopedEnvironment driver("SDL_AUDIODRIVER", "quarterturn-no-such-audio");
  engine::Audio::shared().setDevice(engine::createPlatformAudioDevice());
  ASSERT_NE(dynamic_cast<engine::SilentAudioDevice*>(&engine::Audio::shared().device()), nullptr);

  playOneGame(31);
  ASSERT_FALSE(HasFatalFailure());
  const int first = panelScore();
  leavePanel();
  playOneGame(32);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(panelBest(), std::max(first, panelScore()));
  leavePanel();

  const auto lines = linesTagged("audio");
  ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(logLines());
  EXPECT_THAT(lines[0], testing::HasSubstr("plays silently"));
}

}  // namespace
