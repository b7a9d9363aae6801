// The leaderboard server under load on loopback: clients on threads of their own hand in runs
// of the greedy bot (one in ten claiming a point more than it scored), all at once, to one
// server in this process with QT_LOAD_WORKERS verifying threads (4). Reported: runs verified
// per second and per verifying thread, latency p50 and p99, and the accepted and refused runs
// counted by the clients and by the server's database, which must agree. Bounded: 8 clients,
// 25 runs each, 60 s timeouts, 127.0.0.1 only.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Assets.h"
#include "LeaderboardServer.h"
#include "OffscreenEnvironment.h"
#include "ScratchDir.h"
#include "SimGame.h"
#include "Store.h"
#include "engine/Context.h"

namespace {
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr int kClients = 8;
constexpr int kRunsEach = 25;

struct Prepared {
  std::string token;
  std::string replay;
  bool genuine = true;
};

struct ClientResult {
  std::vector<double> latencies;
  int accepted = 0;
  int refused = 0;
  int busy = 0;
  int failed = 0;
};

// One client: a player, its tickets and its games played beforehand, in a context of its own.
std::vector<Prepared> prepare(int port, std::string& id, std::string& secret, int client,
                              const std::string& folder) {
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(60, 0);
  const auto made = http.Post("/v1/tickets", "", "application/json");
  const json player = json::parse(made->body)["player"];
  id = player["id"];
  secret = player["secret"];
  engine::Context context;
  engine::Context::Scope current(context);
  tools::OffscreenEnvironment environment(false);
  std::vector<Prepared> runs;
  for (int i = 0; i < kRunsEach; ++i) {
    const auto answer =
        http.Post("/v1/tickets", {{"X-Quarterturn-Player", id}, {"X-Quarterturn-Secret", secret}},
                  "", "application/json");
    const json ticket = json::parse(answer->body)["ticket"];
    tools::SimGameSettings settings;
    settings.startSecond = ticket["seed"].get<std::time_t>();
    settings.botSeed = static_cast<std::uint64_t>(client * 1000 + i);
    settings.replayPath = folder + "c" + std::to_string(client) + "-" + std::to_string(i);
    tools::playWholeGame(settings);
    std::ifstream in(settings.replayPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Prepared run{ticket["token"], text.str(), i % 10 != 9};
    if (!run.genuine) {
      // The end record claims one point more.
      std::string& replay = run.replay;
      const std::size_t start = replay.rfind('\n', replay.size() - 2) + 1;
      json end = json::parse(replay.substr(start));
      end["end"]["games"][0]["score"] = end["end"]["games"][0]["score"].get<int>() + 1;
      replay = replay.substr(0, start) + end.dump() + "\n";
    }
    runs.push_back(std::move(run));
  }
  return runs;
}

void BM_ServerLoad(benchmark::State& state) {
  const char* chosen = std::getenv("QUARTERTURN_ASSETS");
  if (!tools::useAssetFolder(chosen != nullptr && *chosen != '\0' ? chosen : QT_ASSET_DIR)) {
    state.SkipWithError("no assets: build them, or set QUARTERTURN_ASSETS");
    return;
  }
  const char* workersText = std::getenv("QT_LOAD_WORKERS");
  const int workers = workersText != nullptr ? std::max(1, std::atoi(workersText)) : 4;
  for (auto _ : state) {
    tools::ScratchDir data("quarterturn-load");
    server::ServerConfig config;
    config.port = 0;
    config.dataDir = data.path() + "data";
    config.key = "a load-test key of thirty-two bytes or more";
    config.workers = workers;
    config.queue = 2 * static_cast<std::size_t>(workers);
    config.perAddressPerMinute = 1000000;
    config.perPlayerPerMinute = 1000000;
    server::LeaderboardServer server(config);
    const int port = server.bind();
    std::thread serving([&] { server.run(); });
    while (!server.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    std::vector<std::vector<Prepared>> runs(kClients);
    std::vector<std::string> ids(kClients);
    std::vector<std::string> secrets(kClients);
    {
      std::vector<std::thread> preparing;
      for (int c = 0; c < kClients; ++c) {
        preparing.emplace_back([&, c] {
          runs[static_cast<std::size_t>(c)] =
              prepare(port, ids[static_cast<std::size_t>(c)], secrets[static_cast<std::size_t>(c)],
                      c, data.path());
        });
      }
      for (std::thread& thread : preparing) {
        thread.join();
      }
    }

    std::vector<ClientResult> results(kClients);
    const auto start = Clock::now();
    {
      std::vector<std::thread> clients;
      for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
          const auto k = static_cast<std::size_t>(c);
          httplib::Client http("127.0.0.1", port);
          http.set_read_timeout(60, 0);
          ClientResult& result = results[k];
          for (const Prepared& run : runs[k]) {
            while (true) {
              const auto sent = Clock::now();
              const auto answer = http.Post("/v1/runs",
                                            {{"X-Quarterturn-Player", ids[k]},
                                             {"X-Quarterturn-Secret", secrets[k]},
                                             {"X-Quarterturn-Ticket", run.token}},
                                            run.replay, "application/x-ndjson");
              if (answer && answer->status == 503) {
                ++result.busy;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
              }
              result.latencies.push_back(
                  std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
              if (!answer) {
                ++result.failed;
              } else if (answer->status == 200 && run.genuine) {
                ++result.accepted;
              } else if (answer->status == 422 && !run.genuine) {
                ++result.refused;
              } else {
                ++result.failed;
              }
              break;
            }
          }
        });
      }
      for (std::thread& thread : clients) {
        thread.join();
      }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    server.stop();
    serving.join();

    std::vector<double> latencies;
    ClientResult total;
    for (const ClientResult& result : results) {
      latencies.insert(latencies.end(), result.latencies.begin(), result.latencies.end());
      total.accepted += result.accepted;
      total.refused += result.refused;
      total.busy += result.busy;
      total.failed += result.failed;
    }
    std::sort(latencies.begin(), latencies.end());
    const server::Store::Counts stored = server.store().counts();
    if (total.failed > 0 || stored.accepted != total.accepted || stored.refused != total.refused) {
      state.SkipWithError("the clients' and the server's counts differ, or a run failed");
    }
    const double runs_ = static_cast<double>(latencies.size());
    state.counters["runs_per_s"] = runs_ / seconds;
    state.counters["runs_per_s_per_worker"] = runs_ / seconds / workers;
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["accepted"] = total.accepted;
    state.counters["refused"] = total.refused;
    state.counters["stored_accepted"] = static_cast<double>(stored.accepted);
    state.counters["stored_refused"] = static_cast<double>(stored.refused);
    state.counters["busy_503"] = total.busy;
    state.counters["workers"] = workers;
  }
}

}  // namespace

BENCHMARK(BM_ServerLoad)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
