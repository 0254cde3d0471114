// The board server's figures: recordings verified a second on one core,
// the replay's time against the game's own length, the time of a request
// with fifty clients sending at once, the table's storing and reading at
// ten thousand and at a million entries on SQLite and PostgreSQL, and a
// request on a kept-alive connection against one on a new connection.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command/options.hpp"
#include "board/replay.hpp"
#include "board/server.hpp"
#include "board/sql.hpp"
#include "board/storage.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "support/postgres_server.hpp"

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

// ---- the table at ten thousand and at a million entries ---------------

constexpr int64_t kSmall = 10000, kLarge = 1000000;

// Scores spread as a public table gathers them: a quarter of the games end
// on one common score, the rest anywhere below 200000.
#define QUOBS_SCORE_OF(n) \
  "CASE WHEN " n " % 4 = 0 THEN 2250 ELSE " n " * 2654435761 % 4294967296 % 200000 END"
int64_t score_of(int64_t n) { return n % 4 == 0 ? 2250 : n * 2654435761 % 4294967296 % 200000; }

// The layout before the kept rank counts: filled in bulk, then brought to
// the current version by the server's own migration, as an old table is.
constexpr int kLayoutBeforeCounts = 3;
const board::Statement kFillRuns{
    "fill_runs",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $1) "
    "INSERT INTO runs (game_digest, recording, version, data_digest, seed, recording_ms, "
    "replay_ms, received_at) SELECT 'bench-' || i, $2, 'bench', 'bench', i, 60000, 10.0, "
    "'2027-01-01T00:00:00Z' FROM n"};
const board::Statement kFillEntries{
    "fill_entries",
    "INSERT INTO entries (run_id, name, score, start_wave, reached_wave, length_ms, "
    "created_at, entry_digest) SELECT id, 'B' || (id % 1000), " QUOBS_SCORE_OF(
        "id") ", 1, 3, 50000, '2027-01-01T00:00:00Z', 'bench-entry-' || id FROM runs"};
const board::Statement kLowest{"lowest", "SELECT id FROM entries ORDER BY score, id DESC LIMIT 1"};
const board::Statement kLastTied{"last_tied", "SELECT MAX(id) FROM entries WHERE score = 2250"};
#undef QUOBS_SCORE_OF

struct Table {
  std::unique_ptr<Scratch> dir;
  std::string where;
  std::unique_ptr<board::Storage> storage;
  int64_t top_id = 0, low_id = 0, tied_id = 0;
  std::atomic<int64_t> stored{0};
  double fill_s = 0, migrate_s = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

std::unique_ptr<Table> fill(const std::string& kind, int64_t entries) {
  auto t = std::make_unique<Table>();
  const bool sqlite = kind == "sqlite";
  if (sqlite) {
    t->dir = std::make_unique<Scratch>(false);
    t->where = (t->dir->dir / "board.sqlite").string();
  } else {
    t->where = testing::PostgresServer::get().new_database();
  }
  // A recording of the size a short game's takes.
  const std::string recording(2000, 'r');
  auto t0 = std::chrono::steady_clock::now();
  {
    auto c = sqlite ? board::open_sqlite(t->where) : board::open_postgres(t->where);
    c->begin();
    board::migrate(*c, sqlite ? board::sqlite_dialect() : board::postgres_dialect(),
                   kLayoutBeforeCounts);
    c->run(kFillRuns, {entries, board::Blob{recording}});
    c->run(kFillEntries, {});
    t->low_id = std::stoll(c->run(kLowest, {}).at(0).at(0));
    t->tied_id = std::stoll(c->run(kLastTied, {}).at(0).at(0));
    c->commit();
    if (!sqlite) c->script("VACUUM ANALYZE");
  }
  t->fill_s = seconds_since(t0);
  t0 = std::chrono::steady_clock::now();
  t->storage = board::open_storage(t->where);
  t->migrate_s = seconds_since(t0);
  t->top_id = t->storage->best(1).at(0).id;
  return t;
}

// Made on first use and kept for the other benchmarks of the run.
Table& table(const std::string& kind, int64_t entries) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, int64_t>, std::unique_ptr<Table>> tables;
  std::lock_guard lock(mutex);
  auto& t = tables[{kind, entries}];
  if (!t) t = fill(kind, entries);
  return *t;
}

// What a request asks of the storage, once.
enum class Op { table, top_entry, low_entry, tied_entry, around, deep_page, store };

void once(Op op, Table& t, int64_t size) {
  board::Storage& s = *t.storage;
  switch (op) {
    case Op::table:  // GET /api/table: the best hundred and the total
      benchmark::DoNotOptimize(s.best(100));
      benchmark::DoNotOptimize(s.entry_count());
      return;
    case Op::top_entry:  // GET /api/runs/ID: an entry with its rank
      benchmark::DoNotOptimize(s.entry(t.top_id));
      return;
    case Op::low_entry:
      benchmark::DoNotOptimize(s.entry(t.low_id));
      return;
    case Op::tied_entry:
      benchmark::DoNotOptimize(s.entry(t.tied_id));
      return;
    case Op::around:  // GET /api/table?around=ID: the last of the tied entries and ten around it
      benchmark::DoNotOptimize(s.around(t.tied_id, 5, 5));
      return;
    case Op::deep_page:  // GET /api/table?after=CURSOR: the hundred after the last tied entry
      benchmark::DoNotOptimize(s.best("waves", 100, std::pair<int64_t, int64_t>{2250, t.tied_id}));
      return;
    case Op::store: {  // POST /api/runs of a new game, after its replay
      const int64_t n = size + 1 + t.stored++;
      board::NewRun run;
      run.game_digest = "bench-new-" + std::to_string(n);
      run.recording = std::string(2000, 'r');
      run.version = "bench";
      run.data_digest = "bench";
      run.recording_ms = 60000;
      board::Entry e;
      e.name = "New";
      e.score = static_cast<int32_t>(score_of(n));
      run.stored_as = "sent";
      run.entries = {{"waves", e, static_cast<double>(e.score), e.score,
                      "bench-new-entry-" + std::to_string(n)}};
      benchmark::DoNotOptimize(s.add_run(run));
      return;
    }
  }
}

// `count` of `op` by `threads` at once; the wall time in seconds.
double timed(Op op, Table& t, int64_t size, int count, int threads) {
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<std::thread> running;
  for (int k = 0; k < threads; ++k)
    running.emplace_back([&, k] {
      for (int i = k; i < count; i += threads) once(op, t, size);
    });
  for (auto& r : running) r.join();
  return seconds_since(t0);
}

// The same requests to the table of ten thousand entries and to the one
// of a million, in turns (rounds of `count`), so that whatever the shared
// machine's load and its disk's speed do during the run falls on both;
// the ratio of their times, and each one's time a request.
void at_both_sizes(benchmark::State& state, const std::string& kind, Op op, int count,
                   int threads) {
  constexpr int kRounds = 8;
  Table& small = table(kind, kSmall);
  Table& large = table(kind, kLarge);
  double small_s = 0, large_s = 0;
  for (auto _ : state) {
    for (int r = 0; r < kRounds; ++r) {
      small_s += timed(op, small, kSmall, count, threads);
      large_s += timed(op, large, kLarge, count, threads);
    }
  }
  const double each = static_cast<double>(state.iterations()) * kRounds * count;
  state.counters["small_us"] = small_s / each * 1e6;
  state.counters["large_us"] = large_s / each * 1e6;
  state.counters["large_per_small"] = large_s / small_s;
  state.counters["fill_1M_s"] = large.fill_s;
  state.counters["migrate_1M_s"] = large.migrate_s;
}

// A request to a server on 127.0.0.1 with a table of ten thousand entries
// in SQLite: on one connection kept alive, or on a new connection each.
void request(benchmark::State& state, bool kept_alive) {
  const Table& t = table("sqlite", kSmall);
  Scratch scratch;
  board::BoardOptions o;
  o.port = 0;
  o.data_dir = QUOBS_DATA_DIR;
  o.scratch_dir = scratch.dir / "replays";
  std::ostringstream log;
  board::Board server(o, board::open_storage(t.where), log);
  const int port = server.bind();
  std::thread serving([&] { server.serve(); });
  std::unique_ptr<httplib::Client> kept;
  for (auto _ : state) {
    auto client = kept ? std::move(kept) : std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_keep_alive(kept_alive);
    auto res = client->Get("/api/table?limit=10");
    if (!res || res->status != 200) state.SkipWithError("the table did not answer");
    if (kept_alive) kept = std::move(client);
  }
  kept.reset();
  server.stop();
  serving.join();
}

const bool registered = [] {
  struct Case {
    const char* name;
    Op op;
    int count, threads;
  };
  // Sixteen stores at once share their commits, as the server's do.
  const Case cases[] = {
      {"Table", Op::table, 500, 1},         {"TopEntry", Op::top_entry, 1000, 1},
      {"LowEntry", Op::low_entry, 1000, 1}, {"TiedEntry", Op::tied_entry, 1000, 1},
      {"Around", Op::around, 500, 1},       {"DeepPage", Op::deep_page, 500, 1},
      {"Store", Op::store, 256, 16}};
  for (const char* kind : {"sqlite", "postgresql"})
    for (const Case& c : cases)
      benchmark::RegisterBenchmark(
          ("BM_Board_AtAMillion/" + std::string(kind) + "/" + c.name).c_str(),
          [kind = std::string(kind), c](benchmark::State& s) {
            at_both_sizes(s, kind, c.op, c.count, c.threads);
          })
          ->Iterations(1)
          ->UseRealTime()
          ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Board_RequestKeptAlive", [](benchmark::State& s) {
    request(s, true);
  })->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Board_RequestNewConnection", [](benchmark::State& s) {
    request(s, false);
  })->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
