#include "board/replay.hpp"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "engine/data_files.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/high_scores.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "state/menu_table.hpp"

namespace fs = std::filesystem;

namespace quobs::board {

namespace {

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

struct OutOfCpu {};

// The headless host with a bound on the CPU time of the run: every wait
// and keyboard read looks at the clock now and then, so a run is stopped
// in the game's own wait loops too.
class BoundedHost : public hosts::HeadlessHost {
 public:
  explicit BoundedHost(double max_cpu_ms) : deadline_(thread_cpu_ms() + max_cpu_ms) {}
  void wait_until(double t) override {
    check();
    HeadlessHost::wait_until(t);
  }
  void keyboard_polled(pc::Pc& pc) override {
    check();
    HeadlessHost::keyboard_polled(pc);
  }

 private:
  void check() {
    if (++calls_ % 64 == 0 && thread_cpu_ms() > deadline_) throw OutOfCpu{};
  }
  double deadline_;
  uint64_t calls_ = 0;
};

// A folder of its own for one replay, removed with it.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& root) {
    static std::atomic<uint64_t> counter{0};
    fs::create_directories(root);
    for (;;) {
      path_ = root / ("replay-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
      std::error_code ec;
      if (fs::create_directory(path_, ec)) break;
      if (ec) throw fs::filesystem_error("cannot make a replay folder", path_, ec);
    }
  }
  ~ScratchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::string name_of(const HighScoreEntry& e) {
  std::string name(e.name.begin(), e.name.end());
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// Follows the wave games of a replay pass by pass and notes every entry the
// game writes to its table.
class Tracker {
 public:
  Tracker(const pc::Dos& dos, const std::vector<uint8_t>& table)
      : dos_(dos), table_(decode_high_scores(table)) {}

  void after_pass(const quobs::Game& g, double now_ms) {
    const Session& s = g.session;
    const int menu_id = g.menu.menu_id;
    // A wave game begins on the briefing with no score yet: the waves
    // begun from the first, or from a wave code. (The same wave again
    // after a loss with nothing scored keeps the game it belongs to.)
    if (s.game_mode == MODE_MENU && menu_id == menus::briefing && last_menu_ != menus::briefing &&
        s.score == 0 && (!game_ || s.current_wave != game_->start_wave || game_->best > 0)) {
      game_ = WaveGame{};
      game_->start_wave = game_->reached = s.current_wave;
    }
    if (s.game_mode == MODE_WAVES) {
      if (!game_) {
        game_ = WaveGame{};
        game_->start_wave = game_->reached = s.current_wave;
      }
      if (game_->start_ms < 0) game_->start_ms = now_ms;
      game_->reached = std::max(game_->reached, s.current_wave);
      game_->best = std::max(game_->best, s.score);
      game_->last_ms = now_ms;
      if (game_->best >= best_.score && game_->best > 0) best_ = as_entry(*game_, "", game_->best);
    }
    last_menu_ = menu_id;
    // The high-score menu's lines change whenever the table does.
    bool changed = false;
    for (int i = 1; i <= 9; ++i) {
      const std::string& line = g.menu.table.text(menus::high_scores, i);
      if (lines_[static_cast<size_t>(i - 1)] != line) {
        lines_[static_cast<size_t>(i - 1)] = line;
        changed = true;
      }
    }
    if (changed) look_at_table(now_ms);
  }

  // After the run: an entry written in its last moments.
  void finish(double now_ms) { look_at_table(now_ms); }

  std::vector<Entry> entries;
  Entry best_;

 private:
  struct WaveGame {
    int16_t start_wave = 0, reached = 0;
    double start_ms = -1, last_ms = 0;
    int32_t best = 0;
  };

  Entry as_entry(const WaveGame& game, std::string name, int32_t score) const {
    Entry e;
    e.name = std::move(name);
    e.score = score;
    e.start_wave = game.start_wave;
    e.reached_wave = game.reached;
    e.length_ms = game.start_ms < 0 ? 0 : static_cast<int64_t>(game.last_ms - game.start_ms);
    return e;
  }

  void look_at_table(double now_ms) {
    std::vector<uint8_t> bytes;
    try {
      if (dos_.saved_length(data_files::high_scores) < 0) return;
      bytes = dos_.read_file(data_files::high_scores);
    } catch (const pc::DosError&) {
      return;
    }
    // An empty file reads as the empty table, as the game reads it.
    HighScoreTable now = decode_high_scores(bytes);
    // The game inserts one entry at a time: the first record that differs
    // holds the new entry (or one equal to it).
    for (size_t i = 0; i < now.size(); ++i) {
      if (now[i].name == table_[i].name && now[i].score == table_[i].score) continue;
      WaveGame game = game_.value_or(WaveGame{});
      if (game.start_ms >= 0) game.last_ms = now_ms;
      entries.push_back(as_entry(game, name_of(now[i]), now[i].score));
      entries.back().at_ms = now_ms;
      game_.reset();
      break;
    }
    table_ = now;
  }

  const pc::Dos& dos_;
  HighScoreTable table_;
  std::array<std::string, 9> lines_;
  int last_menu_ = 0;
  std::optional<WaveGame> game_;
};

}  // namespace

Replay replay(const recording::Recording& r, const fs::path& data_dir, const fs::path& scratch_root,
              const ReplayLimits& limits) {
  if (r.end_ms > limits.max_game_ms)
    throw TooLong("the game lasts " + std::to_string(static_cast<int64_t>(r.end_ms / 1000)) +
                  " s; this server replays games of up to " +
                  std::to_string(static_cast<int64_t>(limits.max_game_ms / 1000)) + " s");
  ScratchFolder folder(scratch_root);
  if (!r.table.empty()) {
    std::ofstream table(folder.path() / std::string(data_files::high_scores), std::ios::binary);
    table.write(reinterpret_cast<const char*>(r.table.data()),
                static_cast<std::streamsize>(r.table.size()));
    if (!table) throw std::runtime_error("cannot write the replay's high-score table");
  }

  const double cpu_start = thread_cpu_ms();
  BoundedHost host(limits.max_cpu_ms);
  for (const hosts::ScriptEvent& e : r.events) host.add_event(e);
  host.stop_at(r.end_ms / 1000.0);
  pc::Pc machine(host, pc::Dos(data_dir, folder.path()));
  quobs::Game g(machine);
  g.rng.seed(r.seed);
  Tracker tracker(machine.dos(), r.table);
  std::ostringstream report;
  g.error_report = &report;
  int status = 0;
  try {
    status =
        run_program(g, [&](quobs::Game& game) { tracker.after_pass(game, host.now() * 1000.0); });
  } catch (const pc::StopRun&) {
  } catch (const OutOfCpu&) {
    throw TooLong("the replay took more than " +
                  std::to_string(static_cast<int64_t>(limits.max_cpu_ms)) + " ms of CPU time");
  }
  tracker.finish(host.now() * 1000.0);

  Replay out;
  out.entries = std::move(tracker.entries);
  out.earned = tracker.best_;
  out.cpu_ms = thread_cpu_ms() - cpu_start;
  if (status == kErrorScreenStatus) {
    out.error = report.str();
    while (!out.error.empty() && out.error.back() == '\n') out.error.pop_back();
    if (out.error.empty()) out.error = "the error screen";
  }
  return out;
}

}  // namespace quobs::board
