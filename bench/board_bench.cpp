// The board server's figures: recordings verified a second on one core,
// the replay's time against the game's own length, and the time of a
// request with fifty clients sending at once.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command/options.hpp"
#include "board/replay.hpp"
#include "board/server.hpp"
#include "board/storage.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"

namespace fs = std::filesystem;
using namespace quobs;

namespace {

std::string head() {
  const fs::path data = QUOBS_DATA_DIR;
  return recording::seed_line(1) + "\n" +
         recording::game_line(recording::game_version(),
                              recording::data_digest(pc::Dos(data, data))) +
         "\n" + recording::table_line({}) + "\n";
}

// The golden run that wins the first wave and types "Ada" into the table,
// as a recording that ends a second after its last input.
std::string won_wave() {
  std::ifstream in(fs::path(QUOBS_SOURCE_DIR) / "tests/golden/name_entered.input");
  std::string out = head(), line, last;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    out += line + "\n";
    last = line.substr(0, line.find(' '));
  }
  return out + "# end " + std::to_string(std::stod(last) + 1000.0) + "\n";
}

// Ten minutes of the game at its busiest: the attract play with a quob
// called every second under the main menu.
std::string ten_minutes() {
  return head() + "0 mouse 160 84 0\n200 key space\n1000 mouse 160 84 1\n# end 600000\n";
}

// The won wave with the name typed as `name` (three characters).
std::string named(const std::string& recording, const std::string& name) {
  std::string out = recording;
  const char* typed[] = {" key A\n", " key d\n", " key a\n"};
  for (int k = 0; k < 3; ++k) {
    size_t at = out.find(typed[k]);
    out.replace(at, std::string(typed[k]).size(), std::string(" key ") + name[k] + "\n");
  }
  return out;
}

// A folder of its own: in memory for the replays' tables, as the server
// keeps them, or on disk for the database.
struct Scratch {
  explicit Scratch(bool in_memory = true) {
    std::error_code ec;
    const fs::path base = in_memory && fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                                        : fs::temp_directory_path();
    std::string t = (base / "quobs-board-bench-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    dir = t;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

void verify(benchmark::State& state, const std::string& text) {
  const recording::Recording r = recording::parse_recording(text);
  Scratch scratch;
  board::ReplayLimits limits;
  double cpu_ms = 0;
  for (auto _ : state) {
    board::Replay out = board::replay(r, QUOBS_DATA_DIR, scratch.dir, limits);
    cpu_ms += out.cpu_ms;
    benchmark::DoNotOptimize(out);
  }
  const double per = cpu_ms / static_cast<double>(state.iterations());
  state.counters["game_s"] = r.end_ms / 1000.0;
  state.counters["replay_ms"] = per;
  // The replay's CPU time for each second of the game's own time.
  state.counters["replay_per_game"] = per / r.end_ms;
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_Board_VerifyWonWave(benchmark::State& state) { verify(state, won_wave()); }
BENCHMARK(BM_Board_VerifyWonWave)->Unit(benchmark::kMillisecond);

void BM_Board_VerifyTenMinuteGame(benchmark::State& state) { verify(state, ten_minutes()); }
BENCHMARK(BM_Board_VerifyTenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fifty clients, each with a connection of its own, send distinct won
// waves to a server on 127.0.0.1 with its table in SQLite; the time of
// every request from send to answer.
void BM_Board_FiftyClients(benchmark::State& state) {
  constexpr int kClients = 50, kEach = 20;
  const std::string base = won_wave();
  const std::string letters = "BCDEFGHIJKLMNOPQRSTUVWXYZbcdefghijklmnopqrstuvwxyz0123456789";
  std::vector<double> times;
  double replay_ms = 0;
  int round = 0;
  for (auto _ : state) {
    Scratch scratch, disk(false);
    board::BoardOptions o;
    o.port = 0;
    o.data_dir = QUOBS_DATA_DIR;
    o.scratch_dir = scratch.dir / "replays";
    o.burst = 0;
    o.queue = 1000;
    std::ostringstream log;
    board::Board server(o, board::open_storage((disk.dir / "board.sqlite").string()), log);
    const int port = server.bind();
    std::thread serving([&] { server.serve(); });
    std::mutex mutex;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(60);
        for (int k = 0; k < kEach; ++k) {
          const int n = (round * kClients + c) * kEach + k;
          std::string name = {letters[static_cast<size_t>(n) % letters.size()],
                              letters[static_cast<size_t>(n / 60) % letters.size()],
                              letters[static_cast<size_t>(n / 3600) % letters.size()]};
          const std::string body = named(base, name);
          auto t0 = std::chrono::steady_clock::now();
          auto res = client.Post("/api/runs", body, "text/plain");
          double ms =
              std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                  .count();
          std::lock_guard lock(mutex);
          if (!res || res->status != 201) state.SkipWithError("a request was not stored");
          times.push_back(ms);
        }
      });
    }
    for (auto& t : clients) t.join();
    server.stop();
    serving.join();
    ++round;
  }
  {
    const recording::Recording r = recording::parse_recording(base);
    Scratch scratch;
    for (int i = 0; i < 20; ++i)
      replay_ms += board::replay(r, QUOBS_DATA_DIR, scratch.dir, {}).cpu_ms / 20;
  }
  std::sort(times.begin(), times.end());
  auto at = [&](double q) { return times[static_cast<size_t>(q * (times.size() - 1))]; };
  state.counters["p50_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["replay_ms"] = replay_ms;
  // Against one replay alone on one core.
  state.counters["p50_per_replay"] = at(0.5) / replay_ms;
  state.counters["p99_per_replay"] = at(0.99) / replay_ms;
  state.counters["requests_per_s"] =
      benchmark::Counter(static_cast<double>(times.size()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Board_FiftyClients)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
