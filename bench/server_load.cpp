// The leaderboard server under load on loopback: clients on threads of their own hand in runs
// of the greedy bot (one in ten claiming a point more than it scored), all at once, to the
// servers in this process, each with QT_LOAD_WORKERS verifying threads (4). Three set-ups: one
// server on SQLite, one on PostgreSQL, and two servers on one PostgreSQL (each client takes its
// tickets from one and hands its runs in to both in turn, as behind a load balancer). The
// PostgreSQL ones need a database: QT_LOAD_POSTGRES or QT_TEST_POSTGRES (tools/dev/postgres.sh
// starts one); each run makes a schema of its own there and drops it afterwards.
//
// Reported: runs verified per second, per verifying thread and per second of processor time
// of this process (servers and clients), latency p50 and p99, and the accepted and refused runs
// counted by the clients and by the database. Every run a client saw accepted must be in the
// database as accepted, with its replay, and every refused one as refused; the counts must
// agree, or the program exits with 1.
//
// Bounded: QT_LOAD_CLIENTS clients (8, at most 64), QT_LOAD_RUNS runs each (25, at most 200),
// 120 s for the runs to be handed in (what is left is counted as unsent), 127.0.0.1 only.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Assets.h"
#include "Crypto.h"
#include "LeaderboardServer.h"
#include "OffscreenEnvironment.h"
#include "ScratchDir.h"
#include "SimGame.h"
#include "Store.h"
#include "engine/Context.h"
#ifdef QT_SERVER_POSTGRES
#include <pqxx/pqxx>
#endif

namespace {
using Clock = std::chrono::steady_clock;
using nlohmann::json;

constexpr auto kTimeLimit = std::chrono::seconds(120);
// Set when the clients' and the database's accounts differ: the program then fails.
std::atomic<bool> accountsDiffer{false};

int setting(const char* name, int fallback, int low, int high) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') {
    return fallback;
  }
  return std::clamp(std::atoi(text), low, high);
}

std::string postgresUrl() {
  for (const char* name : {"QT_LOAD_POSTGRES", "QT_TEST_POSTGRES"}) {
    const char* url = std::getenv(name);
    if (url != nullptr && *url != '\0') {
      return url;
    }
  }
  return "";
}

double processorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A schema of the run's own in the load database, dropped afterwards.
class LoadSchema {
 public:
  explicit LoadSchema(const std::string& url)
      : base_(url), name_("load_" + server::toHex(server::randomBytes(8))) {
#ifdef QT_SERVER_POSTGRES
    pqxx::connection connection(base_);
    pqxx::work work(connection);
    work.exec("CREATE SCHEMA " + work.quote_name(name_));
    work.commit();
#endif
  }
  ~LoadSchema() {
#ifdef QT_SERVER_POSTGRES
    try {
      pqxx::connection connection(base_);
      pqxx::work work(connection);
      work.exec("DROP SCHEMA " + work.quote_name(name_) + " CASCADE");
      work.commit();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "server_load: cannot drop the schema %s: %s\n", name_.c_str(),
                   error.what());
    }
#endif
  }
  std::string url() const {
    return base_ + (base_.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
           name_;
  }

 private:
  std::string base_;
  std::string name_;
};

struct Prepared {
  std::string token;
  std::string replay;
  bool genuine = true;
};

struct ClientResult {
  std::vector<double> latencies;
  std::vector<std::pair<std::int64_t, const Prepared*>> accepted;
  std::vector<std::int64_t> refused;
  int busy = 0;
  int failed = 0;
  int unsent = 0;
};

// One client: a player, its tickets from one server and its games played beforehand, in a
// context of its own.
std::vector<Prepared> prepare(int port, int runsEach, std::string& id, std::string& secret,
                              int client, const std::string& folder) {
  httplib::Client http("127.0.0.1", port);
  http.set_read_timeout(60, 0);
  const auto made = http.Post("/v1/tickets", "", "application/json");
  if (!made || made->status != 201) {
    throw std::runtime_error("no player from the server");
  }
  const json player = json::parse(made->body)["player"];
  id = player["id"];
  secret = player["secret"];
  engine::Context context;
  engine::Context::Scope current(context);
  tools::OffscreenEnvironment environment(false);
  std::vector<Prepared> runs;
  for (int i = 0; i < runsEach; ++i) {
    const auto answer =
        http.Post("/v1/tickets", {{"X-Quarterturn-Player", id}, {"X-Quarterturn-Secret", secret}},
                  "", "application/json");
    if (!answer || answer->status != 200) {
      throw std::runtime_error("no ticket from the server");
    }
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

// A server of the set-up, answering on a thread of its own.
struct RunningServer {
  explicit RunningServer(const server::ServerConfig& config)
      : server(config), port(server.bind()), serving([this] { server.run(); }) {
    while (!server.running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~RunningServer() {
    server.stop();
    serving.join();
  }
  server::LeaderboardServer server;
  int port;
  std::thread serving;
};

// Every answer a client had is in the database as it was answered.
bool accountsAgree(server::Store& store, const ClientResult& total, std::string& why) {
  const server::Store::Counts stored = store.counts();
  if (stored.accepted != static_cast<std::int64_t>(total.accepted.size()) ||
      stored.refused != static_cast<std::int64_t>(total.refused.size())) {
    why = "the database holds " + std::to_string(stored.accepted) + " accepted and " +
          std::to_string(stored.refused) + " refused runs; the clients were answered " +
          std::to_string(total.accepted.size()) + " and " + std::to_string(total.refused.size());
    return false;
  }
  for (const auto& [id, run] : total.accepted) {
    const std::optional<server::RunRecord> kept = store.run(id);
    if (!kept || !kept->accepted || kept->replay != run->replay) {
      why = "the accepted run " + std::to_string(id) + " is not in the database as accepted";
      return false;
    }
  }
  for (const std::int64_t id : total.refused) {
    const std::optional<server::RunRecord> kept = store.run(id);
    if (!kept || kept->accepted) {
      why = "the refused run " + std::to_string(id) + " is not in the database as refused";
      return false;
    }
  }
  return true;
}

void BM_ServerLoad(benchmark::State& state, bool postgres, int serverCount) {
  const char* chosen = std::getenv("QUARTERTURN_ASSETS");
  if (!tools::useAssetFolder(chosen != nullptr && *chosen != '\0' ? chosen : QT_ASSET_DIR)) {
    state.SkipWithError("no assets: build them, or set QUARTERTURN_ASSETS");
    return;
  }
  const std::string database = postgres ? postgresUrl() : "";
  if (postgres && database.empty()) {
    state.SkipWithError(
        "no PostgreSQL: set QT_LOAD_POSTGRES to a postgresql:// URL, or run this under "
        "tools/dev/postgres.sh");
    return;
  }
#ifndef QT_SERVER_POSTGRES
  if (postgres) {
    state.SkipWithError("this build has no PostgreSQL store");
    return;
  }
#endif
  const int workers = setting("QT_LOAD_WORKERS", 4, 1, 64);
  const int clientCount = setting("QT_LOAD_CLIENTS", 8, 1, 64);
  const int runsEach = setting("QT_LOAD_RUNS", 25, 1, 200);
  for (auto _ : state) {
    tools::ScratchDir data("quarterturn-load");
    std::optional<LoadSchema> schema;
    server::ServerConfig config;
    config.port = 0;
    if (postgres) {
      schema.emplace(database);
      config.database = schema->url();
    } else {
      config.dataDir = data.path() + "data";
    }
    config.key = "a load-test key of thirty-two bytes or more";
    config.workers = workers;
    config.queue = 2 * static_cast<std::size_t>(workers);
    config.perAddressPerMinute = 1000000;
    config.perPlayerPerMinute = 1000000;
    std::vector<std::unique_ptr<RunningServer>> servers;
    for (int s = 0; s < serverCount; ++s) {
      servers.push_back(std::make_unique<RunningServer>(config));
    }
    auto portOf = [&](int n) { return servers[static_cast<std::size_t>(n % serverCount)]->port; };

    std::vector<std::vector<Prepared>> runs(static_cast<std::size_t>(clientCount));
    std::vector<std::string> ids(static_cast<std::size_t>(clientCount));
    std::vector<std::string> secrets(static_cast<std::size_t>(clientCount));
    std::atomic<bool> prepared{true};
    {
      std::vector<std::thread> preparing;
      for (int c = 0; c < clientCount; ++c) {
        preparing.emplace_back([&, c] {
          const auto k = static_cast<std::size_t>(c);
          try {
            runs[k] = prepare(portOf(c), runsEach, ids[k], secrets[k], c, data.path());
          } catch (const std::exception& error) {
            std::fprintf(stderr, "server_load: client %d: %s\n", c, error.what());
            prepared = false;
          }
        });
      }
      for (std::thread& thread : preparing) {
        thread.join();
      }
    }
    if (!prepared) {
      state.SkipWithError("the clients could not prepare their runs");
      accountsDiffer = true;
      return;
    }

    std::vector<ClientResult> results(static_cast<std::size_t>(clientCount));
    const auto start = Clock::now();
    const double processorStart = processorSeconds();
    {
      std::vector<std::thread> clients;
      for (int c = 0; c < clientCount; ++c) {
        clients.emplace_back([&, c] {
          const auto k = static_cast<std::size_t>(c);
          std::vector<std::unique_ptr<httplib::Client>> http;
          for (int s = 0; s < serverCount; ++s) {
            http.push_back(std::make_unique<httplib::Client>("127.0.0.1", portOf(s)));
            http.back()->set_read_timeout(60, 0);
          }
          ClientResult& result = results[k];
          for (std::size_t i = 0; i < runs[k].size(); ++i) {
            const Prepared& run = runs[k][i];
            // Each run goes to the next server: its ticket came from one of them.
            httplib::Client& to = *http[(k + i) % http.size()];
            while (true) {
              if (Clock::now() - start > kTimeLimit) {
                ++result.unsent;
                break;
              }
              const auto sent = Clock::now();
              const auto answer = to.Post("/v1/runs",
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
              const json body = answer ? json::parse(answer->body, nullptr, false)
                                       : json(json::value_t::discarded);
              if (!answer || !body.is_object() || !body.contains("run")) {
                ++result.failed;
              } else if (answer->status == 200 && run.genuine) {
                result.accepted.emplace_back(body["run"].get<std::int64_t>(), &run);
              } else if (answer->status == 422 && !run.genuine) {
                result.refused.push_back(body["run"].get<std::int64_t>());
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
    const double processor = processorSeconds() - processorStart;

    std::vector<double> latencies;
    ClientResult total;
    for (const ClientResult& result : results) {
      latencies.insert(latencies.end(), result.latencies.begin(), result.latencies.end());
      total.accepted.insert(total.accepted.end(), result.accepted.begin(), result.accepted.end());
      total.refused.insert(total.refused.end(), result.refused.begin(), result.refused.end());
      total.busy += result.busy;
      total.failed += result.failed;
      total.unsent += result.unsent;
    }
    std::sort(latencies.begin(), latencies.end());
    std::string why;
    if (!accountsAgree(servers.back()->server.store(), total, why) || total.failed > 0) {
      if (why.empty()) {
        why = std::to_string(total.failed) + " runs were answered otherwise than expected";
      }
      std::fprintf(stderr, "server_load: %s\n", why.c_str());
      state.SkipWithError(why.c_str());
      accountsDiffer = true;
    }
    const server::Store::Counts stored = servers.front()->server.store().counts();
    servers.clear();
    if (latencies.empty()) {
      continue;
    }
    const double answered = static_cast<double>(latencies.size());
    const int verifying = workers * serverCount;
    state.counters["runs_per_s"] = answered / seconds;
    state.counters["runs_per_s_per_worker"] = answered / seconds / verifying;
    state.counters["runs_per_cpu_s"] = answered / processor;
    state.counters["p50_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[latencies.size() * 99 / 100];
    state.counters["accepted"] = static_cast<double>(total.accepted.size());
    state.counters["refused"] = static_cast<double>(total.refused.size());
    state.counters["stored_accepted"] = static_cast<double>(stored.accepted);
    state.counters["stored_refused"] = static_cast<double>(stored.refused);
    state.counters["busy_503"] = total.busy;
    state.counters["unsent"] = total.unsent;
    state.counters["servers"] = serverCount;
    state.counters["workers"] = verifying;
  }
}

}  // namespace

BENCHMARK_CAPTURE(BM_ServerLoad, sqlite_one_server, false, 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerLoad, postgres_one_server, true, 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerLoad, postgres_two_servers, true, 2)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 2;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return accountsDiffer ? 1 : 0;
}
