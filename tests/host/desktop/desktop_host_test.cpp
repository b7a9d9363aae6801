/*
 * Checks the desktop host against the real game running offscreen. Tests mostly call
 * host::activity() as the game would, then read the outcome from the scene tree, the shared store,
 * the log or files in a temporary folder. Leaderboard answers travel from the host through the
 * game's own callbacks into the title's labels and the stored records, while the table and the
 * notices are nodes the host adds to the running scene. Game time moves only when a test steps it,
 * so the order of submitting, launching and stepping decides what is seen; the program that opens
 * links runs in real time instead.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Storage.h"
#include "gamesupport/GameTest.h"
#include "host/DesktopHost.h"
#include "support/TargetProgram.h"
#include "support/TemporaryDir.h"

namespace {

using testing::ElementsAre;
using testing::HasSubstr;
namespace fs = std::filesystem;

// The desktop host wired as the play command wires it, over the real game offscreen.
class DesktopHostTest : public testsupport::GameTest {
 protected:
  // The size and the drawing flag are passed on so that a derived fixture can pick another screen
  // and have its frames drawn.
  explicit DesktopHostTest(int width = 640, int height = 1136, bool drawFrames = false)
      : GameTest(width, height, drawFrames) {}

  void SetUp() override {
    GameTest::SetUp();
    // Made up front because the tests that expect no copy ask whether this folder is empty, which
    // is an error for a folder that does not exist.
    fs::create_directories(pictures());
    host::DesktopHostOptions options;
    // These are the game's own functions, so an answer changes the labels and the store just as it
    // does in play.
    options.answerBest = setBestScoreFromLeaderboard;
    options.answerLast = setLastScoreFromLeaderboard;
    options.linkAddress = "https://example.com/promoted";
    // A recording program takes the place of the system's opener: it writes the address it is
    // given to opened(), where the test reads it back.
    options.opener = testsupport::targetCommand({QT_RECORD_ARGS, opened()});
    options.picturesFolder = pictures();
    auto made = std::make_unique<host::DesktopHost>(std::move(options));
    // The pointer is taken before ownership moves to host::install. It stands for this host only,
    // so a test that installs another one must not go on using it.
    desktop_ = made.get();
    host::install(std::move(made));
  }

  // The folder's path is expected to end in a separator, and so does this one, because file names
  // are appended to it directly.
  std::string pictures() const { return folder_.path() + "Pictures/"; }
  std::string opened() const { return folder_.path() + "opened.txt"; }
  static int stored(const char* key) { return engine::KeyValueStore::shared().getInteger(key); }
  static void storeRecords(int best, int last) {
    engine::KeyValueStore::shared().setInteger("BEST_SCORE", best);
    engine::KeyValueStore::shared().setInteger("LAST_SCORE", last);
  }

  // The texts of the labels under a node, top to bottom as drawn.
  static std::vector<std::string> textsUnder(engine::Node* node) {
    std::vector<std::string> texts;
    for (engine::Node* child : node->getChildren()) {
      // Only direct children that are labels count. Spacer lines are labels with empty text, which
      // is why the expected lists contain empty strings.
      if (auto* label = dynamic_cast<engine::CharMapLabel*>(child)) {
        texts.push_back(label->getString());
      }
    }
    return texts;
  }

  // What the host put on the running scene at the given draw order.
  engine::Node* overlayAt(int z) const {
    // The first child with this draw order is returned, or null when there is none, which is how a
    // test sees that an overlay has gone.
    for (engine::Node* child : engine::Director::getInstance()->getRunningScene()->getChildren()) {
      if (child->getLocalZOrder() == z) {
        return child;
      }
    }
    return nullptr;
  }

  void tapScreen(float x, float y) {
    director().getTouchDispatcher().touchBegan(7, x, y);
    director().getTouchDispatcher().touchEnded(7, x, y);
  }

  testsupport::TemporaryDir folder_;
  host::DesktopHost* desktop_ = nullptr;
};

TEST_F(DesktopHostTest, TheTitleShowsTheStoredRecordsThenTheLeaderboardsAnswersAtTheNextFrame) {
  storeRecords(100, 50);
  // Submitted before the launch, so the leaderboard already has answers when the title asks for
  // them.
  host::activity().submitBestScore(900);
  host::activity().submitLastScore(400);
  launch();
  // No frame has passed since the launch, so the labels still show the stored 100 and 50; the
  // answers arrive with the single step below.
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000100");
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:000000050");
  step(1.0 / 60);
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000900");
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:000000400");
  EXPECT_EQ(stored("BEST_SCORE"), 900);
  EXPECT_EQ(stored("LAST_SCORE"), 400);
}

TEST_F(DesktopHostTest, AnEmptyLeaderboardDoesNotAnswerAndTheStoredRecordsStay) {
  storeRecords(1234, 77);
  launch();
  // Far more than the one frame an answer needs, so unchanged records mean that no answer was
  // given.
  advance(1.0);
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000001234");
  EXPECT_EQ(stored("BEST_SCORE"), 1234);
  EXPECT_EQ(stored("LAST_SCORE"), 77);
}

TEST_F(DesktopHostTest, AnswersDueAfterTheStartButtonAreDropped) {
  storeRecords(100, 50);
  host::activity().submitBestScore(900);
  host::activity().submitLastScore(400);
  launch();
  // Start is pressed before any frame has passed, so both answers are still due while the title is
  // being left. Had they been delivered, the store would hold 900 and 400.
  title()->btnClickedStart();
  advance(0.3);
  ASSERT_NE(game(), nullptr);
  EXPECT_EQ(stored("BEST_SCORE"), 100);
  EXPECT_EQ(stored("LAST_SCORE"), 50);
}

TEST_F(DesktopHostTest, FinishedGamesJoinTheHistoryWithTheirDate) {
  // A finished game is a best score followed by a last score, and each last score adds one history
  // entry. The second game reports the best again, so 300 stays the best while 120 becomes the
  // last and heads the history, newest first.
  host::activity().submitBestScore(300);
  host::activity().submitLastScore(300);
  host::activity().submitBestScore(300);
  host::activity().submitLastScore(120);
  EXPECT_EQ(desktop_->leaderboard().best(), 300);
  EXPECT_EQ(desktop_->leaderboard().last(), 120);
  EXPECT_EQ(desktop_->leaderboard().history(),
            (std::vector<host::FinishedGame>{{120, 20231114}, {300, 20231114}}));
}

TEST_F(DesktopHostTest, TheLeaderboardTableListsBestLastAndRecentGames) {
  // With no games yet, nine dashes take the place of each score, the same width as nine digits.
  EXPECT_THAT(host::leaderboardLines(desktop_->leaderboard()),
              ElementsAre("LEADERBOARD", "", "BEST  ---------", "LAST  ---------", "",
                          "RECENT GAMES", "NO FINISHED GAMES", "", "TAP TO CLOSE"));
  host::activity().submitBestScore(5000);
  host::activity().submitLastScore(5000);
  host::activity().submitBestScore(5000);
  // The sign takes one of the nine places, so -3 is shown as -00000003 and the columns stay
  // aligned.
  host::activity().submitLastScore(-3);
  EXPECT_THAT(
      host::leaderboardLines(desktop_->leaderboard()),
      ElementsAre("LEADERBOARD", "", "BEST  000005000", "LAST  -00000003", "", "RECENT GAMES",
                  "2023-11-14  -00000003", "2023-11-14  000005000", "", "TAP TO CLOSE"));
}

TEST_F(DesktopHostTest, TheLeaderboardButtonShowsTheTableOverTheTitleUntilATapClosesIt) {
  host::activity().submitBestScore(5000);
  host::activity().submitLastScore(5000);
  launch();
  advance(0.1);
  // In the title, btn_music is the button that brings up the leaderboard.
  pressButton(title()->btn_music);
  engine::Node* table = desktop_->shownLeaderboard();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->getParent(), director().getRunningScene());
  EXPECT_THAT(textsUnder(table),
              ElementsAre("LEADERBOARD", "", "BEST  000005000", "LAST  000005000", "",
                          "RECENT GAMES", "2023-11-14  000005000", "", "TAP TO CLOSE"));
  // A tap on a title button reaches the table, not the button beneath it.
  pressButton(title()->btn_sound);
  EXPECT_EQ(desktop_->shownLeaderboard(), nullptr);
  EXPECT_TRUE(title()->btn_sound->isVisible()) << "the tap went through the table";
  EXPECT_NE(commonValues().g_topscene, nullptr);
  // The same tap as before, now with the table gone: this time it reaches the button, which hides
  // itself.
  pressButton(title()->btn_sound);
  EXPECT_FALSE(title()->btn_sound->isVisible());
}

TEST_F(DesktopHostTest, ShowingTheTableAgainReplacesIt) {
  launch();
  host::activity().showLeaderboard();
  engine::Node* first = desktop_->shownLeaderboard();
  host::activity().showLeaderboard();
  EXPECT_NE(desktop_->shownLeaderboard(), nullptr);
  EXPECT_EQ(first->getParent(), nullptr);
  int tables = 0;
  for (engine::Node* child : director().getRunningScene()->getChildren()) {
    // The table sits at draw order 10000 and a notice at 10001, so a notice is drawn above the
    // table. Counting the children at 10000 shows that the old table left the scene.
    tables += child->getLocalZOrder() == 10000 ? 1 : 0;
  }
  EXPECT_EQ(tables, 1);
}

// The member pointer lets the same tests run for each service; the name is the part that changes
// in file names and log lines.
struct ShareCase {
  const char* service;
  void (host::Host::*share)();
};

class DesktopShareTest : public DesktopHostTest, public testing::WithParamInterface<ShareCase> {};

TEST_P(DesktopShareTest, CopiesTheScreenshotToADatedFileAndSaysWhere) {
  launch();
  // The unnamed stream is closed at the end of this statement, so the bytes are on disk before the
  // share reads them. The content need not be a real image, as it is only copied and compared.
  std::ofstream(writableDir() + "screenshot.png", std::ios::binary) << "png bytes";
  (host::activity().*GetParam().share)();
  // The stamp comes from the pinned wall clock, so the full name is known in advance.
  const std::string name =
      std::string("quarterturn-") + GetParam().service + "-20231114-221320.png";
  const std::string copy = pictures() + name;
  ASSERT_TRUE(fs::exists(copy)) << testing::PrintToString(logLines());
  std::ifstream in(copy, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "png bytes");
  EXPECT_EQ(logCount("is at '" + copy + "'"), 1);
  // Again in the same second: a second file, the first left alone.
  (host::activity().*GetParam().share)();
  // The pinned clock gives the second share the same stamp, so the clash is settled by putting -2
  // before the extension.
  EXPECT_TRUE(
      fs::exists(pictures() + "quarterturn-" + GetParam().service + "-20231114-221320-2.png"));

  engine::Node* notice = overlayAt(10001);
  ASSERT_NE(notice, nullptr);
  // The notice belongs to the second share. Cutting the last four characters removes ".png", so
  // that "-2.png" can be added to the first name.
  EXPECT_THAT(textsUnder(notice), ElementsAre("IMAGE COPIED TO", pictures(),
                                              name.substr(0, name.size() - 4) + "-2.png"));
  // The notice takes no taps: the title's buttons still answer while it shows.
  pressButton(title()->btn_sound);
  EXPECT_FALSE(title()->btn_sound->isVisible());
  advance(3.0);
  EXPECT_EQ(overlayAt(10001), nullptr);
}

TEST_P(DesktopShareTest, AMissingScreenshotIsReportedAndNothingIsCopied) {
  launch();
  (host::activity().*GetParam().share)();
  EXPECT_TRUE(fs::is_empty(pictures()));
  EXPECT_EQ(logCount(std::string("nothing shared to ") + GetParam().service +
                     ": there is no screenshot at '" + writableDir() + "screenshot.png'"),
            1);
  engine::Node* notice = overlayAt(10001);
  ASSERT_NE(notice, nullptr);
  EXPECT_THAT(textsUnder(notice), ElementsAre("NOTHING TO SHARE", "SEE THE LOG"));
}

// What lies in a folder other users can write in may be theirs: it is not copied to the player.
TEST_P(DesktopShareTest, AScreenshotInADataDirectoryOthersCanWriteInIsNotShared) {
  // The directory is opened to other users, yet the screenshot below does exist, so the refusal
  // can only come from the permissions and not from a missing file.
  fs::permissions(writableDir(), fs::perms::all);
  launch();
  std::ofstream(writableDir() + "screenshot.png", std::ios::binary) << "someone else's bytes";
  (host::activity().*GetParam().share)();
  EXPECT_TRUE(fs::is_empty(pictures()));
  EXPECT_EQ(logCount(std::string("nothing shared to ") + GetParam().service +
                     ": the data directory is not safe"),
            1);
  // The reason is logged as a line of its own, next to the one that names the service.
  EXPECT_EQ(logCount("other users can write in it"), 1);
  engine::Node* notice = overlayAt(10001);
  ASSERT_NE(notice, nullptr);
  EXPECT_THAT(textsUnder(notice), ElementsAre("NOTHING TO SHARE", "SEE THE LOG"));
}

INSTANTIATE_TEST_SUITE_P(Services, DesktopShareTest,
                         testing::Values(ShareCase{"facebook", &host::Host::shareToFacebook},
                                         ShareCase{"twitter", &host::Host::shareToTwitter}),
                         [](const testing::TestParamInfo<ShareCase>& info) {
                           return std::string(info.param.service);
                         });

TEST_F(DesktopHostTest, ThePromotionLinkIsOpenedWithTheConfiguredAddress) {
  launch();
  title()->btnClickedZelbo();
  advance(0.5);
  // The test relies on this layout: the first child of spr_app_back is a group whose first child
  // is the link's button.
  engine::Node* group = title()->spr_app_back->getChildren().front();
  pressButton(dynamic_cast<engine::Button*>(group->getChildren().at(0)));
  // The opener is a separate process that the virtual clock cannot move, so the file is awaited in
  // real time, at most 500 waits of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !fs::exists(opened()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(opened()));
  std::ifstream in(opened());
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "https://example.com/promoted");
}

TEST_F(DesktopHostTest, AnAddressThatIsNotHttpIsRefusedAtOnceAndAtEveryUse) {
  host::DesktopHostOptions options;
  options.linkAddress = "file:///etc/passwd";
  options.opener = testsupport::targetCommand({QT_RECORD_ARGS, opened()});
  // The address is judged when the host is made, which logs the first refusal, and again when the
  // link is used, which logs the second.
  host::install(std::make_unique<host::DesktopHost>(std::move(options)));
  EXPECT_EQ(logCount("the promoted link 'file:///etc/passwd' will not be opened"), 1);
  host::activity().onLinkApp();
  EXPECT_EQ(logCount("not opening 'file:///etc/passwd': only http:// and https://"), 1);
  // Real time again, so that an opener started by mistake has a chance to leave its file before
  // the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(fs::exists(opened()));
}

// The table and a notice drawn, for the eye ($QT_SCREENSHOT_DIR), on the narrowest and the
// widest screens the title is made for; every line must lie on the screen.
class DesktopHostLookTest : public DesktopHostTest, public testing::WithParamInterface<int> {
 protected:
  // Parameter 0 is the tall 640 x 1136 page and 1 the wide 768 x 1024 one. Drawing is on because a
  // screenshot needs a drawn frame.
  DesktopHostLookTest()
      : DesktopHostTest(GetParam() == 0 ? 640 : 768, GetParam() == 0 ? 1136 : 1024, true) {}

  void expectLinesOnScreen(engine::Node* overlay) {
    const engine::Size screen = director().getVisibleSize();
    for (engine::Node* child : overlay->getChildren()) {
      if (auto* label = dynamic_cast<engine::CharMapLabel*>(child)) {
        const engine::Size size = label->getContentSize();
        // Opposite corners of the label are taken to world space, so the scale and position of the
        // label and its parents count in the comparison with the screen.
        const engine::Vec2 low = label->convertToWorldSpace({0, 0});
        const engine::Vec2 high = label->convertToWorldSpace({size.width, size.height});
        EXPECT_GE(low.x, 0) << label->getString();
        EXPECT_GE(low.y, 0) << label->getString();
        EXPECT_LE(high.x, screen.width) << label->getString();
        EXPECT_LE(high.y, screen.height) << label->getString();
      }
    }
  }
  // Part of the picture's name, so that the runs on the two screens do not overwrite each other's
  // files.
  std::string size() const { return GetParam() == 0 ? "640x1136" : "768x1024"; }
};

TEST_P(DesktopHostLookTest, TheTableAndTheNoticeStayOnScreen) {
  // Twelve games with rising scores, from 0 to 12221, give the table a long history to lay out.
  // Each score is also the best so far.
  for (int game = 0; game < 12; ++game) {
    host::activity().submitBestScore(game * 1111);
    host::activity().submitLastScore(game * 1111);
  }
  launch();
  host::activity().showLeaderboard();
  advance(0.1);
  EXPECT_FALSE(saveScreenshot("leaderboard-" + size() + ".png").empty());
  expectLinesOnScreen(desktop_->shownLeaderboard());

  host::activity().showLeaderboard();  // closes by replacing; then a tap closes it
  pressButton(title()->btn_sound);
  std::ofstream(writableDir() + "screenshot.png", std::ios::binary) << "png bytes";
  host::activity().shareToTwitter();
  advance(0.1);
  EXPECT_FALSE(saveScreenshot("share-notice-" + size() + ".png").empty());
  expectLinesOnScreen(overlayAt(10001));
}

// The names replace the bare parameter values in the test names: 0 reads as tall, 1 as wide.
INSTANTIATE_TEST_SUITE_P(Screens, DesktopHostLookTest, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == 0 ? std::string("tall") : std::string("wide");
                         });

}  // namespace
