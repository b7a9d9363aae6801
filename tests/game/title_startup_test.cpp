/*
 * Checks what exists after the platform entry, after a launch with or without a view, and across a
 * stay in the background. The first test calls platformEntry() itself and owns the result; the
 * others go through the fixture's launch(), which keeps the application until TearDown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GameApp.h"
#include "PlatformEntry.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/View.h"
#include "gamesupport/GameTest.h"

namespace {

class StartupTest : public testsupport::GameTest {};

TEST_F(StartupTest, ThePlatformEntryWritesOneLineAndMakesTheApplication) {
  GameApp* app = platformEntry();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(engine::Application::getInstance(), app);
  ASSERT_EQ(logLines().size(), 1u);
  EXPECT_THAT(logLines().front(), testing::StartsWith("main: "));
  // Nothing else is set until the engine launches it.
  EXPECT_FALSE(isSoundEnable());
  EXPECT_EQ(director().getRunningScene(), nullptr);
  // The fixture's own application pointer is not involved here, so the test has to delete the
  // object before TearDown takes the engine context away.
  delete app;
}

TEST_F(StartupTest, LaunchKeepsTheViewSetsSixtyFramesTurnsSoundOnAndRunsTheTitle) {
  // Emptied first, so that the attributes read back below are known to come from the launch.
  engine::View::setContextAttributes({});
  launch();
  EXPECT_EQ(director().getView()->getName(), "offscreen");
  EXPECT_DOUBLE_EQ(director().getAnimationInterval(), 1.0 / 60);
  EXPECT_TRUE(isSoundEnable());
  EXPECT_TRUE(isMusicEnable());
  EXPECT_FALSE(isGCAvailable());
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(commonValues().g_topscene, title());
  const engine::ContextAttributes asked = engine::View::getContextAttributes();
  EXPECT_EQ(std::vector<int>(
                {asked.red, asked.green, asked.blue, asked.alpha, asked.depth, asked.stencil}),
            std::vector<int>({8, 8, 8, 8, 24, 8}));
}

TEST_F(StartupTest, LaunchWithoutAViewMakesOneNamedMyGame) {
  // SetUp has already installed a view; it is removed so that the launch has to ask the factory
  // for one.
  director().setView(nullptr);
  engine::View::setFactory([](const std::string& name) {
    return std::make_unique<engine::OffscreenView>(640, 1136, false, name);
  });
  launch();
  // The factory is needed for the launch alone and is taken back at once.
  engine::View::setFactory({});
  ASSERT_NE(director().getView(), nullptr);
  EXPECT_EQ(director().getView()->getName(), "My Game");
  EXPECT_EQ(getScreenWidth(), 640);
}

TEST_F(StartupTest, TheBackgroundOnlyPausesTheFrameLoop) {
  launch();
  title()->btnClickedRules();
  // A third of the 0.3 s slide, which leaves it visibly unfinished when the background begins.
  advance(0.1);
  const engine::Vec2 sliding = title()->m_help_layer->getPosition();
  audio().clear();
  const uint64_t frames = director().getFrameCount();

  engine::Application::getInstance()->onEnterBackground();
  EXPECT_FALSE(director().isAnimating());
  // With the loop paused, time passes without any frame, so the slide must not jump ahead
  // afterwards.
  advance(1.0);
  EXPECT_EQ(director().getFrameCount(), frames);
  EXPECT_EQ(title()->m_help_layer->getPosition().x, sliding.x);

  engine::Application::getInstance()->onEnterForeground();
  EXPECT_TRUE(director().isAnimating());
  // Together with the 0.1 s before the pause this makes up the slide's 0.3 s.
  advance(0.2);
  EXPECT_EQ(title()->m_help_layer->getPosition().x, 0.0f);  // the slide went on where it was
  EXPECT_TRUE(audio().requests().empty()) << "the game touched the audio";
  EXPECT_TRUE(isSoundEnable());
  EXPECT_EQ(getScaleValX(), 1.0f);
  EXPECT_EQ(commonValues().g_topscene, title());
}

}  // namespace
