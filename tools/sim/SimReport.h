#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "GameResult.h"

namespace tools {

// A game's result as one JSON object (the workers' wire format and the --json output).
nlohmann::json resultToJson(const GameResult& result);
// Throws std::runtime_error on a malformed object.
GameResult resultFromJson(const nlohmann::json& object);

// The linear-interpolation percentile (0 to 100) of sorted values; 0 for none.
double percentile(const std::vector<double>& sorted, double p);

struct SimSummary {
  std::string bot;
  unsigned long long seed = 0;
  int jobs = 1;
  double wallSeconds = 0;
  std::vector<GameResult> games;  // in index order
};

// The distribution of scores, chains, groups and bonus seconds, and the speed.
nlohmann::json summaryToJson(const SimSummary& summary, bool withGames);
std::string summaryText(const SimSummary& summary);

}  // namespace tools
