#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <memory>
#include <string>

#include "JavaHost.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Storage.h"
#include "engine/jni/JniHelper.h"
#include "engine_jni/TestJvm.h"
#include "gamesupport/GameTest.h"
#include "host/JniHost.h"

// The stand-in activity loads this "library" in its static initialiser. The JVM finds it built
// into the test program (JNI_OnLoad_<name>) and from then on resolves the class's natives by
// their exported names in this process: the very link by name the phone makes.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad_qthosttest(JavaVM*, void*) { return JNI_VERSION_1_8; }

namespace {

using testing::HasSubstr;
using testing::Not;

// This class has submitBestScore and a shareToTwitter that throws, but not the other host methods.
// SetUp resets only the usual activity class, so each test that uses this one must take its
// recorded calls, or they would show up in a later test.
constexpr const char* kBareHost = "org/quarterturn/hosttest/BareHost";
// No such class exists, so already the class lookup fails.
constexpr const char* kNoHost = "org/quarterturn/hosttest/NoSuchHost";

// The real game offscreen with the JNI host talking to a Java activity in a JVM run with
// -Xcheck:jni; any warning the JVM prints, or an exception left pending, fails the test.
class JniHostTest : public testsupport::GameTest {
 protected:
  // Taking the JVM's output here leaves TearDown with only what this test caused. The Java class
  // outlives each test, so its recorded calls and planned answers are reset before the JNI host is
  // installed.
  void SetUp() override {
    GameTest::SetUp();
    env_ = engine::jni::getEnv();
    ASSERT_NE(env_, nullptr) << "no JVM";
    EXPECT_EQ(jnitest::takeJvmOutput(), "") << "the JVM complained before this test";
    ASSERT_TRUE(hosttest::callStatic(host::JniHost::kClassPath, "reset")) << logText();
    host::install(std::make_unique<host::JniHost>());
  }

  void TearDown() override {
    // TearDown runs even when SetUp stopped at the missing JVM, so the pointer may be null.
    if (env_ != nullptr) {
      EXPECT_FALSE(env_->ExceptionCheck()) << "a Java exception is left pending";
    }
    GameTest::TearDown();
    // Read after the game is torn down, so that warnings from the teardown count as well.
    EXPECT_EQ(jnitest::takeJvmOutput(), "") << "the JVM complained during this test";
  }

  std::string logText() const {
    std::string text;
    for (const std::string& line : logLines()) {
      text += line + "\n";
    }
    return text;
  }

  // Taking the calls also empties the record, so a test can call this just to discard what came
  // before.
  std::string calls() const { return hosttest::takeCalls(host::JniHost::kClassPath); }

  // The buttons sit in a group that is the panel's first child: index 0 is "play now" and 1 is
  // "OK". A child that is not a button gives null, and an index past the end throws.
  engine::Button* promotionButton(int index) const {
    engine::Node* group = title()->spr_app_back->getChildren().front();
    return dynamic_cast<engine::Button*>(group->getChildren().at(index));
  }

  // Writes the records directly, to give the title older values before it launches.
  static void storeRecords(int best, int last) {
    engine::KeyValueStore::shared().setInteger("BEST_SCORE", best);
    engine::KeyValueStore::shared().setInteger("LAST_SCORE", last);
  }
  static int stored(const char* key) { return engine::KeyValueStore::shared().getInteger(key); }

  JNIEnv* env_ = nullptr;
};

TEST_F(JniHostTest, EveryCallReachesTheActivityWithItsArgument) {
  host::Host& activity = host::activity();
  activity.submitBestScore(123456789);
  activity.submitLastScore(-5);
  activity.shareToFacebook();
  activity.shareToTwitter();
  activity.getBestScoreFromLeaderboard();
  activity.getLastScoreFromLeaderboard();
  activity.showLeaderboard();
  activity.onLinkApp();
  EXPECT_EQ(calls(),
            "submitBestScore(123456789)\n"
            "submitLastScore(-5)\n"
            "shareToFacebook()\n"
            "shareToTwitter()\n"
            "getBestScoreFromLeaderboard()\n"
            "getLastScoreFromLeaderboard()\n"
            "showLeaderboard()\n"
            "onLinkApp()\n");
  EXPECT_EQ(logText(), "");
}

TEST_F(JniHostTest, AnswersInsideTheRequestsReachTheTitleLabelsAndTheStore) {
  // The stored best of 800 is higher than the answer of 500, yet 500 must win: an answer replaces
  // the record instead of competing with it.
  storeRecords(800, 300);
  ASSERT_TRUE(hosttest::answerWith(500, -5, 0, 0));
  launch();
  EXPECT_EQ(calls(), "getBestScoreFromLeaderboard()\ngetLastScoreFromLeaderboard()\n");
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000500");
  // The number is padded to nine characters with the sign included, so -5 becomes a minus and
  // eight digits.
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:-00000005");
  EXPECT_EQ(stored("BEST_SCORE"), 500);
  EXPECT_EQ(stored("LAST_SCORE"), -5);
  EXPECT_EQ(logText(), "");
}

TEST_F(JniHostTest, LaterAnswersReplaceTheEarlierOnesWhileTheTitleIsLive) {
  // The first pair is answered inside the requests; the second is held back until deliverPending.
  ASSERT_TRUE(hosttest::answerWith(500, 200, 1234567890, 42));
  launch();
  advance(1.0);
  ASSERT_TRUE(hosttest::callStatic(host::JniHost::kClassPath, "deliverPending"));
  // Ten digits do not fit the nine-character padding, and the label must show them all rather than
  // cut them.
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:1234567890");
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:000000042");
  EXPECT_EQ(stored("BEST_SCORE"), 1234567890);
  EXPECT_EQ(stored("LAST_SCORE"), 42);
}

TEST_F(JniHostTest, AnswersAfterTheStartButtonAreDropped) {
  ASSERT_TRUE(hosttest::answerWith(500, 200, 9999, 8888));
  launch();
  // Starting the game clears g_topscene at once, before the slide has finished, and the late
  // answers are delivered in just that gap.
  title()->btnClickedStart();
  EXPECT_EQ(commonValues().g_topscene, nullptr);
  // During the slide, and after it, the late answers find no title scene.
  ASSERT_TRUE(hosttest::callStatic(host::JniHost::kClassPath, "deliverPending"));
  advance(0.3);
  EXPECT_NE(game(), nullptr);
  // The store still holds the first answers, so the late ones were dropped altogether and not
  // merely left off the screen.
  EXPECT_EQ(stored("BEST_SCORE"), 500);
  EXPECT_EQ(stored("LAST_SCORE"), 200);
  EXPECT_EQ(logText(), "");
}

TEST_F(JniHostTest, TitleButtonsCallTheActivity) {
  launch();
  advance(0.1);
  // Discards the two score requests that the title makes at launch.
  calls();
  // Despite its name, this button opens the leaderboard.
  pressButton(title()->btn_music);
  title()->btnClickedZelbo();
  // Gives the panel half a second to open before its buttons are pressed. Both of them call
  // onLinkApp.
  advance(0.5);
  pressButton(promotionButton(0));  // play now
  pressButton(promotionButton(1));  // OK
  EXPECT_EQ(calls(), "showLeaderboard()\nonLinkApp()\nonLinkApp()\n");
}

TEST_F(JniHostTest, AnActivityLackingMethodsTurnsTheirCallsIntoNothing) {
  host::install(std::make_unique<host::JniHost>(kBareHost));
  // The second round runs after the failed lookups of the first, and must neither log them again
  // nor lose the method that works.
  for (int round = 0; round < 2; ++round) {
    host::Host& activity = host::activity();
    activity.submitBestScore(7);
    activity.submitLastScore(8);
    activity.shareToFacebook();
    activity.getBestScoreFromLeaderboard();
    activity.getLastScoreFromLeaderboard();
    activity.showLeaderboard();
    activity.onLinkApp();
    // A failed JNI method lookup leaves a Java error pending, which has to be cleared before the
    // next JNI call.
    EXPECT_FALSE(env_->ExceptionCheck()) << "round " << round;
  }
  // The one method that is there, with the game's signature, was called both times.
  EXPECT_EQ(hosttest::takeCalls(kBareHost), "submitBestScore(7)\nsubmitBestScore(7)\n");
  // Each missing method is reported once, by name, however often it is called.
  const std::string log = logText();
  for (const char* missing :
       {"submitLastScore(I)V", "shareToFacebook()V", "getBestScoreFromLeaderboard()V",
        "getLastScoreFromLeaderboard()V", "showLeaderboard()V", "onLinkApp()V"}) {
    EXPECT_EQ(logCount(std::string(kBareHost) + "." + missing + " not found"), 1) << missing << "\n"
                                                                                  << log;
  }
}

TEST_F(JniHostTest, AnExceptionThrownByTheActivityIsClearedAndLogged) {
  host::install(std::make_unique<host::JniHost>(kBareHost));
  host::activity().shareToTwitter();
  EXPECT_FALSE(env_->ExceptionCheck());
  // The call is recorded although it threw, which shows that it reached Java and that the
  // exception came from there.
  EXPECT_EQ(hosttest::takeCalls(kBareHost), "shareToTwitter()\n");
  EXPECT_EQ(logCount("shareToTwitter threw java.lang.IllegalStateException: sharing is broken"), 1)
      << logText();
}

TEST_F(JniHostTest, WithoutTheActivityClassEveryCallDoesNothing) {
  host::install(std::make_unique<host::JniHost>(kNoHost));
  launch();
  advance(0.1);
  // With nobody to answer and nothing stored, the label shows a padded zero.
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000000");
  host::activity().submitBestScore(1);
  host::activity().onLinkApp();
  EXPECT_FALSE(env_->ExceptionCheck());
  // The title's own request at launch caused this line; the test never makes that call itself.
  EXPECT_THAT(logText(),
              HasSubstr(std::string(kNoHost) + ".getBestScoreFromLeaderboard()V not found"));
}

TEST_F(JniHostTest, TitleButtonsWithAnActivityLackingMethodsOnlyPlayTheirSound) {
  host::install(std::make_unique<host::JniHost>(kBareHost));
  launch();
  advance(0.1);
  // Drops the sounds so far, so that the next check sees only the tap's own.
  audio().clear();
  pressButton(title()->btn_music);
  EXPECT_EQ(effects(), std::vector<std::string>{"sound/se_tap.wav"});

  title()->btnClickedZelbo();
  advance(0.5);
  audio().clear();
  pressButton(promotionButton(0));  // play now: the sound, and the panel stays open
  EXPECT_EQ(effects(), std::vector<std::string>{"sound/se_tap.wav"});
  EXPECT_TRUE(title()->m_app_state);
  pressButton(promotionButton(1));  // OK: the sound, and the panel closes
  EXPECT_FALSE(title()->m_app_state);
  advance(0.5);
  // The closed panel has shrunk to nothing half a second after OK.
  EXPECT_EQ(title()->spr_app_back->getScale(), 0.0f);
  // Neither the launch requests nor the button calls exist in this class, so nothing may have been
  // recorded.
  EXPECT_EQ(hosttest::takeCalls(kBareHost), "");
  EXPECT_FALSE(env_->ExceptionCheck());
}

}  // namespace
