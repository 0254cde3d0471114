// What the judge's observers (the game key, the input flags, the mode
// results) add to a replay: the same recording replayed bare and judged,
// in turns, on this thread's CPU clock.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "hosts/headless/headless_host.hpp"
#include "judge/judge.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "shell/shell.hpp"

namespace fs = std::filesystem;
using namespace quobs;

namespace {

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The headless host telling the judge of every read, when there is one.
class Host : public hosts::HeadlessHost {
 public:
  judge::Judge* judge = nullptr;
  void keyboard_polled(pc::Pc& pc) override {
    HeadlessHost::keyboard_polled(pc);
    if (judge) judge->keyboard_read(now());
  }
  void mouse_polled(pc::Pc& pc) override {
    HeadlessHost::mouse_polled(pc);
    if (judge) judge->mouse_read(now());
  }
};

// The CPU time of one replay of `r`, judged or not, its table in `save`.
double replay_ms(const recording::Recording& r, bool judged, const fs::path& save) {
  const fs::path data = QUOBS_DATA_DIR;
  const double start = thread_cpu_ms();
  Host host;
  for (const hosts::ScriptEvent& e : r.events) host.add_event(e);
  host.stop_at(r.end_ms / 1000.0);
  judge::Judge judge(r.events);
  if (judged) host.judge = &judge;
  pc::Pc machine(host, pc::Dos(data, save));
  Game g(machine);
  g.rng.seed(r.seed);
  g.start_options = r.options;
  PassHook hook;
  if (judged) hook = [&](Game& game) { judge.after_pass(game, host.now() * 1000.0); };
  try {
    run_program(g, hook);
  } catch (const pc::StopRun&) {
  }
  benchmark::DoNotOptimize(judge.entry_key(0, false));
  return thread_cpu_ms() - start;
}

// Ten minutes of the game at its busiest (the attract play with a quob
// called every second under the main menu), as the board's benchmark has
// it.
void BM_Judge_TenMinuteGame(benchmark::State& state) {
  const fs::path data = QUOBS_DATA_DIR;
  const std::string text =
      recording::seed_line(1) + "\n" +
      recording::game_line(recording::game_version(), recording::data_digest(pc::Dos(data, data))) +
      "\n# table\n0 mouse 160 84 0\n200 key space\n1000 mouse 160 84 1\n# end 600000\n";
  const recording::Recording r = recording::parse_recording(text);
  std::string folder = (fs::temp_directory_path() / "quobs-judge-bench-XXXXXX").string();
  if (::mkdtemp(folder.data()) == nullptr) std::abort();
  double bare = 0, judged = 0;
  for (auto _ : state) {
    bare += replay_ms(r, false, folder);
    judged += replay_ms(r, true, folder);
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  const double n = static_cast<double>(state.iterations());
  state.counters["bare_ms"] = bare / n;
  state.counters["judged_ms"] = judged / n;
  state.counters["judged_per_bare"] = judged / bare;
}
BENCHMARK(BM_Judge_TenMinuteGame)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
