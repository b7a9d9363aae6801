// The examples of docs/scenario.md, run as written there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ScenarioCommand.h"
#include "ToolsTest.h"

namespace {

// One example of the page. exitStatus stays 0 when the fence line gives no exit word, so such an
// example is expected to pass.
struct Example {
  std::string name;
  int exitStatus = 0;
  std::string script;
  std::string report;  // for a failing example: what it prints
};

// Fenced blocks opened by "```json example=NAME exit=N"; a "```text report=NAME" block holds
// that example's report.
std::vector<Example> examplesOf(const std::string& path) {
  // A file that cannot be opened yields an empty list here; the size check in the test turns that
  // into a failure.
  std::ifstream in(path);
  std::vector<Example> examples;
  std::map<std::string, std::string> reports;
  std::string line;
  while (std::getline(in, line)) {
    const bool example = line.rfind("```json example=", 0) == 0;
    const bool report = line.rfind("```text report=", 0) == 0;
    if (!example && !report) {
      continue;
    }
    std::string body;
    std::string text;
    // Reads up to a line that is exactly the closing fence, or to the end of the file. Each line
    // gets its newline back, so a report also ends in one.
    while (std::getline(in, text) && text != "```") {
      body += text + "\n";
    }
    // Skips the opening word up to the first space, which leaves for example "example=a exit=1",
    // split into key and value pairs.
    std::istringstream words(line.substr(line.find(' ') + 1));
    std::string word;
    Example found;
    while (words >> word) {
      const std::string key = word.substr(0, word.find('='));
      const std::string value = word.substr(word.find('=') + 1);
      if (key == "example" || key == "report") {
        found.name = value;
      } else if (key == "exit") {
        found.exitStatus = std::stoi(value);
      }
    }
    if (example) {
      found.script = body;
      examples.push_back(found);
    } else {
      reports[found.name] = body;
    }
  }
  // Joined after the whole page is read, so a report may stand before or after its example. An
  // example without one gets an empty string.
  for (Example& example : examples) {
    example.report = reports[example.name];
  }
  return examples;
}

std::string outputFolder(const std::string& name) {
  const auto folder =
      std::filesystem::path(::testing::TempDir()) / "quarterturn-scenario-examples" / name;
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

TEST(ScenarioExamples, EveryExampleOfTheFormatPageRunsAsDocumented) {
  const std::vector<Example> examples = examplesOf(std::string(QT_DOCS_DIR) + "/scenario.md");
  ASSERT_GE(examples.size(), 6u) << "the examples were not found in docs/scenario.md";
  for (const Example& example : examples) {
    SCOPED_TRACE(example.name);
    const std::string folder = outputFolder(example.name);
    const std::string file = folder + "/" + example.name + ".json";
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the command reads it.
    std::ofstream(file) << example.script;
    tools::ScenarioOptions options;
    options.file = file;
    options.assets = toolstest::assetFolder();
    options.outputDir = folder;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = tools::runScenarioCommand(options);
    const std::string out = ::testing::internal::GetCapturedStdout();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, example.exitStatus) << out << err;
    if (example.exitStatus == 0) {
      EXPECT_NE(out.find("passed"), std::string::npos) << out;
    } else {
      ASSERT_FALSE(example.report.empty()) << "a failing example shows its report";
      const std::string prefix = folder + "/";
      // The page shows bare file names: "<folder>/a.json: step 1" becomes "a.json: step 1" before
      // the exact comparison.
      for (size_t at; (at = err.find(prefix)) != std::string::npos;) {
        err.erase(at, prefix.size());
      }
      EXPECT_EQ(err, example.report);
    }
  }
}

}  // namespace
