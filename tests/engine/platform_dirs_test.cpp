#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;

class Variable {
 public:
  explicit Variable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) {
      saved_ = value;
    }
  }
  ~Variable() {
    if (saved_) {
      setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }
  void set(const std::string& value) const { setenv(name_.c_str(), value.c_str(), 1); }

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

class PlatformUserDataDir : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qt-dirs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    std::ofstream(dir_ / "a-file") << "not a folder";
    engine::setLogSink([this](engine::LogLevel, const std::string&, const std::string& line) {
      lines_.push_back(line);
    });
  }
  void TearDown() override {
    engine::setLogSink({});
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::vector<std::string> lines_;
  Variable dataHome_{"XDG_DATA_HOME"};
  Variable home_{"HOME"};
};

TEST_F(PlatformUserDataDir, IsTheUsersDataFolderForTheGame) {
  dataHome_.set(dir_.string());
  const std::string folder = engine::files::platformUserDataDir();
  EXPECT_EQ(folder.rfind(dir_.string(), 0), 0u) << folder;
  EXPECT_NE(folder.find("quarterturn"), std::string::npos) << folder;
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(lines_.empty());
}

TEST_F(PlatformUserDataDir, FallsBackToHomeThenToTmpWithALine) {
  dataHome_.set((dir_ / "a-file").string());  // SDL cannot make its folder under a file
  home_.set(dir_.string());
  EXPECT_EQ(engine::files::platformUserDataDir(), (dir_ / ".local/share/quarterturn/").string());
  EXPECT_TRUE(fs::is_directory(dir_ / ".local/share/quarterturn"));
  EXPECT_EQ(lines_.size(), 1u);

  home_.set((dir_ / "a-file").string());
  EXPECT_EQ(engine::files::platformUserDataDir(), "/tmp/quarterturn/");
  EXPECT_EQ(lines_.size(), 2u);
}

}  // namespace
