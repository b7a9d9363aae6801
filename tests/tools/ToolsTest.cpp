#include "ToolsTest.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/Files.h"
#include "engine/Texture.h"

namespace toolstest {

namespace {
struct StandIn {
  std::string name;
  int width;
  int height;
};

std::vector<StandIn> standIns() {
  std::vector<StandIn> images = {
      {"font-hd.png", 32 * 16, 56 * 6},     {"startgame-hd.png", 300, 100},
      {"startgame_push-hd.png", 300, 100},  {"rules_back-hd.png", 640, 1136},
      {"banner_panel.png", 600, 400},       {"ok-hd.png", 200, 80},
      {"ok_sel-hd.png", 200, 80},           {"button_home.png", 300, 100},
      {"button_home_down.png", 300, 100},   {"button_resume.png", 300, 100},
      {"button_resume_down.png", 300, 100},
  };
  for (const char* stem : {"rules", "menu_site", "sound_on", "sound_off", "bgm_on"}) {
    images.push_back({std::string(stem) + "-hd.png", 100, 100});
    images.push_back({std::string(stem) + "_push-hd.png", 100, 100});
  }
  for (const char* name : {"btn_playnow_up", "btn_playnow_dn", "btn_ok_up", "btn_ok_dn",
                           "btn_close_up", "btn_close_dn"}) {
    images.push_back({std::string(name) + ".png", 100, 60});
  }
  for (const char* name : {"btn_fb_up", "btn_fb_dn", "btn_tw_up", "btn_tw_dn"}) {
    images.push_back({std::string(name) + ".png", 80, 80});
  }
  for (int skin = 0; skin < 10; ++skin) {
    images.push_back({"skin/pause_0" + std::to_string(skin) + ".png", 80, 80});
    images.push_back({"skin/pause_sel_0" + std::to_string(skin) + ".png", 80, 80});
  }
  for (const char* name : {"piece_normal", "piece_long", "piece_bomb", "piece_score1",
                           "piece_score2", "piece_score3", "piece_score4"}) {
    images.push_back({std::string(name) + ".png", 100, 100});
  }
  return images;
}

// Test programs run side by side: the folder is made under a name of this process's own and
// then renamed into place whole, so that no program reads a half-written image.
std::string makeStandInFolder() {
  const std::filesystem::path shared =
      std::filesystem::path(::testing::TempDir()) /
      ("quarterturn-tools-stand-in-assets-" + std::to_string(standIns().size()));
  if (std::filesystem::exists(shared / "font-hd.png")) {
    return shared.string();
  }
  const std::filesystem::path folder =
      shared.string() + ".making-" + std::to_string(static_cast<long>(getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "skin");
  for (const StandIn& image : standIns()) {
    const std::vector<uint32_t> pixels(static_cast<size_t>(image.width * image.height),
                                       0xFFC0C0C0u);
    std::string error;
    if (!engine::encodePngFile((folder / image.name).string(), image.width, image.height,
                               pixels.data(), error)) {
      ADD_FAILURE() << "cannot write a stand-in image: " << error;
    }
  }
  std::error_code taken;
  std::filesystem::rename(folder, shared, taken);
  if (taken) {
    std::filesystem::remove_all(folder);  // another program put its own in place first
  }
  return shared.string();
}
}  // namespace

const std::string& assetFolder() {
  static const std::string folder = [] {
    const std::filesystem::path built = std::filesystem::path(QT_ASSET_DIR) / "font-hd.png";
    return std::filesystem::exists(built) ? std::string(QT_ASSET_DIR) : makeStandInFolder();
  }();
  return folder;
}

void ToolsTest::SetUp() {
  engine::files::setAssetRoot(assetFolder());
  environment_ = std::make_unique<tools::OffscreenEnvironment>(false);
}

void ToolsTest::TearDown() { environment_.reset(); }

std::string ToolsTest::outputDir() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       "quarterturn-tools-tests" /
                                       (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace toolstest
