// How the desktop is told the colour aid: the command line over the environment over the kept
// choice, and an environment value that means neither is refused, not guessed at.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ColourAidChoice.h"

namespace {

struct ChoiceCase {
  const char* name;
  std::optional<bool> commandLine;
  const char* environment;
  std::optional<bool> choice;
  bool refused;
};

class ColourAidChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ColourAidChoiceTest, CommandLineThenEnvironmentThenTheKeptChoice) {
  const ChoiceCase& c = GetParam();
  const tools::ColourAidChoice got = tools::chooseColourAid(c.commandLine, c.environment);
  EXPECT_EQ(got.choice, c.choice);
  EXPECT_EQ(!got.problem.empty(), c.refused) << got.problem;
  if (c.refused) {
    EXPECT_NE(got.problem.find("QUARTERTURN_COLOUR_AID"), std::string::npos);
    // The value itself is never printed back.
    EXPECT_EQ(got.problem.find(c.environment), std::string::npos) << got.problem;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourAidChoiceTest,
    ::testing::Values(
        ChoiceCase{"NothingKeepsTheStoredChoice", std::nullopt, nullptr, std::nullopt, false},
        ChoiceCase{"EmptyVariableIsNoChoice", std::nullopt, "", std::nullopt, false},
        ChoiceCase{"VariableOn", std::nullopt, "1", true, false},
        ChoiceCase{"VariableOff", std::nullopt, "0", false, false},
        ChoiceCase{"SwitchOn", true, nullptr, true, false},
        ChoiceCase{"SwitchOffBeatsVariableOn", false, "1", false, false},
        ChoiceCase{"SwitchBeatsABadVariable", true, "maybe", true, false},
        ChoiceCase{"WordIsRefused", std::nullopt, "yes", std::nullopt, true},
        ChoiceCase{"TwoDigitsAreRefused", std::nullopt, "10", std::nullopt, true},
        ChoiceCase{"ControlCharactersAreRefused", std::nullopt, "1\n\x1b[2J", std::nullopt, true}),
    [](const ::testing::TestParamInfo<ChoiceCase>& info) { return std::string(info.param.name); });

}  // namespace
