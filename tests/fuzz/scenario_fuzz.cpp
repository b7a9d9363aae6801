// Any bytes as a scenario script. The reader returns a script or throws a ScenarioError whose
// message names the file; any other way out (another exception, a crash, a sanitizer's report,
// a hang) is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScenarioScript.h"

namespace {
constexpr std::string_view kFileName = "fuzzed.json";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const tools::ScenarioScript script = tools::parseScenario(text, std::string(kFileName));
    for (const tools::ScenarioStep& step : script.steps) {
      // Every step read names itself in the reports of a run.
      if (step.describe().empty()) {
        std::fprintf(stderr, "step %d has no description\n", step.number);
        std::abort();
      }
    }
  } catch (const tools::ScenarioError& error) {
    if (!std::string_view(error.what()).starts_with(kFileName)) {
      std::fprintf(stderr, "the message does not name the file: %s\n", error.what());
      std::abort();
    }
  }
  return 0;
}
