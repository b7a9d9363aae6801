/*
 * Turns game results into JSON and into a text report, and reads single results back. Score, chain
 * and group statistics are drawn from finished games alone, while the speed figures and the
 * optional per-game list take in every result. The text report is built from the JSON summary, so
 * both show the same figures. A renamed JSON field must therefore be changed wherever it is read
 * as well.
 */
#include "SimReport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

namespace tools {

namespace {
using nlohmann::json;

// JSON object keys are strings and sort as such, "10" before "2"; readers turn them back into ints
// to regain the numeric order.
json histogram(const std::map<int, int>& counts) {
  json out = json::object();
  for (const auto& [key, count] : counts) {
    out[std::to_string(key)] = count;
  }
  return out;
}

std::map<int, int> histogramFrom(const json& value) {
  std::map<int, int> out;
  for (const auto& [key, count] : value.items()) {
    out[std::stoi(key)] = count.get<int>();
  }
  return out;
}

struct Distribution {
  double mean = 0, median = 0, p10 = 0, p90 = 0, min = 0, max = 0;
};

// Takes a copy because it sorts; percentile, front and back all rely on that order. No values give
// all zeros, so a run without a finished game can still be reported.
Distribution distributionOf(std::vector<double> values) {
  Distribution d;
  if (values.empty()) {
    return d;
  }
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double v : values) {
    sum += v;
  }
  d.mean = sum / static_cast<double>(values.size());
  d.median = percentile(values, 50);
  d.p10 = percentile(values, 10);
  d.p90 = percentile(values, 90);
  d.min = values.front();
  d.max = values.back();
  return d;
}

json distributionJson(const Distribution& d) {
  return {{"mean", d.mean}, {"median", d.median}, {"p10", d.p10},
          {"p90", d.p90},   {"min", d.min},       {"max", d.max}};
}

// The pointers lead into summary.games and hold only as long as that vector is neither changed nor
// destroyed.
std::vector<const GameResult*> finishedGames(const SimSummary& summary) {
  std::vector<const GameResult*> finished;
  for (const GameResult& game : summary.games) {
    if (game.finished) {
      finished.push_back(&game);
    }
  }
  return finished;
}

template <class Field>
std::vector<double> column(const std::vector<const GameResult*>& games, Field field) {
  std::vector<double> values;
  for (const GameResult* game : games) {
    values.push_back(static_cast<double>(field(*game)));
  }
  return values;
}

// Each key's share of the total, with the keys from lastBucket up merged into one. Counts {1: 6,
// 2: 3, 7: 1} with lastBucket 5 give "1 60.0%, 2 30.0%, 5+ 10.0%".
std::string shares(const std::map<int, int>& counts, int lastBucket) {
  long total = 0;
  for (const auto& [key, count] : counts) {
    total += count;
  }
  // Also keeps the percentages below from dividing by zero.
  if (total == 0) {
    return "none";
  }
  std::map<int, long> buckets;
  for (const auto& [key, count] : counts) {
    buckets[std::min(key, lastBucket)] += count;
  }
  std::string text;
  char part[64];
  for (const auto& [key, count] : buckets) {
    std::snprintf(part, sizeof part, "%s%d%s %.1f%%", text.empty() ? "" : ", ", key,
                  key == lastBucket ? "+" : "",
                  100.0 * static_cast<double>(count) / static_cast<double>(total));
    text += part;
  }
  return text;
}
}  // namespace

// The names and types here must stay in step with resultFromJson, which requires each of these
// fields.
json resultToJson(const GameResult& r) {
  return {{"index", r.index},
          {"startSecond", static_cast<long long>(r.startSecond)},
          {"finished", r.finished},
          {"problem", r.problem},
          {"score", r.score},
          {"seconds", r.seconds},
          {"frames", r.frames},
          {"touches", r.touches},
          {"bonusSeconds", r.bonusSeconds},
          {"groups", r.groups},
          {"longestChain", r.longestChain},
          {"chainSteps", histogram(r.chainSteps)},
          {"groupSizes", histogram(r.groupSizes)},
          {"groupPoints", r.groupPoints},
          {"sweptPieces", r.sweptPieces},
          {"unattributed", r.unattributed}};
}

GameResult resultFromJson(const json& o) {
  // at() throws for a missing field and get() for a wrong type, so an incomplete result is refused
  // and not filled with defaults. Callers see a runtime_error in place of the JSON library's own
  // exception.
  try {
    GameResult r;
    r.index = o.at("index").get<std::uint64_t>();
    r.startSecond = static_cast<std::time_t>(o.at("startSecond").get<long long>());
    r.finished = o.at("finished").get<bool>();
    r.problem = o.at("problem").get<std::string>();
    r.score = o.at("score").get<int>();
    r.seconds = o.at("seconds").get<double>();
    r.frames = o.at("frames").get<std::uint64_t>();
    r.touches = o.at("touches").get<int>();
    r.bonusSeconds = o.at("bonusSeconds").get<int>();
    r.groups = o.at("groups").get<int>();
    r.longestChain = o.at("longestChain").get<int>();
    r.chainSteps = histogramFrom(o.at("chainSteps"));
    r.groupSizes = histogramFrom(o.at("groupSizes"));
    r.groupPoints = o.at("groupPoints").get<int>();
    r.sweptPieces = o.at("sweptPieces").get<int>();
    r.unattributed = o.at("unattributed").get<int>();
    return r;
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("a malformed game result: ") + error.what());
  }
}

// Interpolates between the two nearest values of an ascending list. For {10, 20, 30, 40} and p =
// 90 the rank is 0.9 * 3 = 2.7, so the result lies 0.7 of the way from 30 to 40: 37.
double percentile(const std::vector<double>& sorted, double p) {
  // Must come before the rank, as size() - 1 would wrap around for an empty list.
  if (sorted.empty()) {
    return 0;
  }
  const double rank = std::clamp(p, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size() - 1);
  const auto below = static_cast<size_t>(std::floor(rank));
  // At p = 100 below is already the last index, so above is held there too.
  const size_t above = std::min(below + 1, sorted.size() - 1);
  const double fraction = rank - static_cast<double>(below);
  return sorted[below] + (sorted[above] - sorted[below]) * fraction;
}

json summaryToJson(const SimSummary& summary, bool withGames) {
  const std::vector<const GameResult*> finished = finishedGames(summary);
  std::map<int, int> chainSteps;
  std::map<int, int> groupSizes;
  double gameSeconds = 0;
  for (const GameResult* game : finished) {
    for (const auto& [key, count] : game->chainSteps) chainSteps[key] += count;
    for (const auto& [key, count] : game->groupSizes) groupSizes[key] += count;
  }
  // Unfinished games count here too, since playing them took up part of the wall time.
  for (const GameResult& game : summary.games) {
    gameSeconds += game.seconds;
  }
  // Lists the games that returned a result without finishing; a game that gave no result at all is
  // not among them.
  json problems = json::array();
  for (const GameResult& game : summary.games) {
    if (!game.finished) {
      problems.push_back({{"index", game.index}, {"problem", game.problem}});
    }
  }
  // Stands in for a zero wall time so that the two rates can be divided. 100 games of 90 s each
  // played in 3 s make 3000 times real time.
  const double wall = summary.wallSeconds > 0 ? summary.wallSeconds : 1e-9;
  json out = {
      {"bot", summary.bot},
      {"seed", summary.seed},
      {"jobs", summary.jobs},
      {"games", summary.games.size()},
      {"finished", finished.size()},
      {"unfinished", problems},
      {"score",
       distributionJson(distributionOf(column(finished, [](auto& g) { return g.score; })))},
      {"longestChain",
       distributionJson(distributionOf(column(finished, [](auto& g) { return g.longestChain; })))},
      {"bonusSeconds",
       distributionJson(distributionOf(column(finished, [](auto& g) { return g.bonusSeconds; })))},
      {"groupsPerGame",
       distributionJson(distributionOf(column(finished, [](auto& g) { return g.groups; })))},
      {"chainSteps", histogram(chainSteps)},
      {"groupSizes", histogram(groupSizes)},
      {"wallSeconds", summary.wallSeconds},
      {"gamesPerSecond", static_cast<double>(summary.games.size()) / wall},
      {"timesRealTime", gameSeconds / wall},
  };
  if (withGames) {
    json games = json::array();
    for (const GameResult& game : summary.games) {
      games.push_back(resultToJson(game));
    }
    out["perGame"] = games;
  }
  return out;
}

std::string summaryText(const SimSummary& summary) {
  const json s = summaryToJson(summary, false);
  std::string text;
  char line[512];
  std::snprintf(line, sizeof line,
                "%zu games, %s bot, seed %llu, %d job%s: %.2f s, %.1f games/s, %.0fx real time\n",
                summary.games.size(), summary.bot.c_str(), summary.seed, summary.jobs,
                summary.jobs == 1 ? "" : "s", summary.wallSeconds,
                s["gamesPerSecond"].get<double>(), s["timesRealTime"].get<double>());
  text += line;
  // Each format must take exactly five doubles, in the order mean, median, p10, p90, max; the
  // minimum is only in the JSON. The row is added to text at once because line is reused.
  auto row = [&](const char* name, const json& d, const char* format) {
    char numbers[384];
    std::snprintf(numbers, sizeof numbers, format, d["mean"].get<double>(),
                  d["median"].get<double>(), d["p10"].get<double>(), d["p90"].get<double>(),
                  d["max"].get<double>());
    std::snprintf(line, sizeof line, "%-15s %s\n", name, numbers);
    text += line;
  };
  row("score", s["score"], "mean %.0f  median %.0f  p10 %.0f  p90 %.0f  max %.0f");
  row("longest chain", s["longestChain"], "mean %.2f  median %.0f  p10 %.0f  p90 %.0f  max %.0f");
  row("bonus seconds", s["bonusSeconds"], "mean %.1f  median %.0f  p10 %.0f  p90 %.0f  max %.0f");
  row("groups", s["groupsPerGame"], "mean %.1f  median %.0f  p10 %.0f  p90 %.0f  max %.0f");
  std::map<int, int> steps;
  std::map<int, int> sizes;
  for (const auto& [key, count] : s["chainSteps"].items()) steps[std::stoi(key)] = count.get<int>();
  for (const auto& [key, count] : s["groupSizes"].items()) sizes[std::stoi(key)] = count.get<int>();
  // Chain steps from 5 up and, below, sizes from 8 up share one last bucket, which keeps each list
  // on a short line.
  text += "groups by chain step: " + shares(steps, 5) + "\n";
  text += "groups by size:       " + shares(sizes, 8) + "\n";
  // A finished game adds up when its groups' points and 100 per swept piece make the score: 4700
  // points and 5 swept pieces account for 5200. Unfinished games are left out here, as they are
  // from the statistics above.
  const auto unaccounted = std::count_if(summary.games.begin(), summary.games.end(), [](auto& g) {
    return g.finished && (g.unattributed > 0 || g.score != g.groupPoints + 100 * g.sweptPieces);
  });
  if (unaccounted > 0) {
    std::snprintf(line, sizeof line,
                  "note: in %ld games the groups read and the sweep do not add up to the score; "
                  "their group and chain counts are approximate\n",
                  static_cast<long>(unaccounted));
    text += line;
  }
  // Names each game by its index, which is what is needed to run it again alone.
  for (const json& problem : s["unfinished"]) {
    text += "game " + std::to_string(problem["index"].get<std::uint64_t>()) +
            " did not finish: " + problem["problem"].get<std::string>() + "\n";
  }
  return text;
}

}  // namespace tools
