// Files handed to `scenario` and `replay` that are no script or replay at all: folders, FIFOs,
// devices, files beyond the size limit. Each is refused with a line of its own, at once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <tuple>

#include "InputLimits.h"
#include "ReplayFormat.h"
#include "ScenarioScript.h"
#include "support/TemporaryDir.h"

using namespace tools;

namespace {

struct FileCase {
  const char* name;
  // Makes the file in `folder` (ends in '/') and returns its path; `limit` is the format's.
  std::string (*make)(const std::string& folder, std::size_t limit);
  const char* message;  // after "the scenario 'PATH'" or "the replay 'PATH'"
};

void PrintTo(const FileCase& c, std::ostream* out) { *out << c.name; }

// Sparse: the size is what counts, not what the disk holds.
std::string fileOfSize(const std::string& path, std::size_t size) {
  std::ofstream(path).close();
  EXPECT_EQ(truncate(path.c_str(), static_cast<off_t>(size)), 0);
  return path;
}

const FileCase kFileCases[] = {
    {"Folder",
     [](const std::string& folder, std::size_t) {
       mkdir((folder + "sub").c_str(), 0700);
       return folder + "sub";
     },
     " is a folder, not a file"},
    {"Fifo",
     [](const std::string& folder, std::size_t) {
       mkfifo((folder + "fifo").c_str(), 0600);
       return folder + "fifo";
     },
     " is a FIFO, not a regular file"},
    {"EndlessDevice", [](const std::string&, std::size_t) { return std::string("/dev/zero"); },
     " is a character device, not a regular file"},
    {"OneByteOverTheLimit",
     [](const std::string& folder, std::size_t limit) {
       return fileOfSize(folder + "large", limit + 1);
     },
     " is larger than the limit of "},
    {"Missing", [](const std::string& folder, std::size_t) { return folder + "none"; },
     ": No such file or directory"},
};

enum class Format { Scenario, Replay };

class UnusableFile : public testing::TestWithParam<std::tuple<FileCase, Format>> {};

TEST_P(UnusableFile, IsRefusedNamingTheFileAndWhatItIs) {
  const auto& [c, format] = GetParam();
  testsupport::TemporaryDir folder;
  const bool scenario = format == Format::Scenario;
  const std::string path = c.make(folder.path(), scenario ? kScenarioMaxBytes : kReplayMaxBytes);
  std::string message;
  try {
    if (scenario) {
      readScenarioFile(path);
    } else {
      readReplayFile(path, false);
    }
    FAIL() << "read " << path;
  } catch (const std::exception& error) {
    message = error.what();
  }
  const std::string named = std::string(scenario ? "the scenario '" : "the replay '") + path + "'";
  EXPECT_NE(message.find(named + c.message), std::string::npos) << message;
  if (std::string(c.name) == "OneByteOverTheLimit") {
    EXPECT_NE(message.find(scenario ? "1 MiB" : "64 MiB"), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableFile,
                         testing::Combine(testing::ValuesIn(kFileCases),
                                          testing::Values(Format::Scenario, Format::Replay)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Format::Scenario ? "Scenario"
                                                                               : "Replay");
                         });

TEST(InputFiles, AFileAtTheLimitIsRead) {
  testsupport::TemporaryDir folder;
  const std::string path = folder.path() + "s.json";
  const std::string script = R"({"steps": [{"advance": 1}]})";
  std::ofstream(path) << script << std::string(kScenarioMaxBytes - script.size(), ' ');
  EXPECT_EQ(readScenarioFile(path).steps.size(), 1u);
}

}  // namespace
