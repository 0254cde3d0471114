#include "board/replay.hpp"

#include <time.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "engine/data_files.hpp"
#include "hosts/headless/headless_host.hpp"
#include "judge/judge.hpp"
#include "menus/high_scores.hpp"
#include "recording/prepared_game.hpp"
#include "recording/table_entry.hpp"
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
// It tells the judge of every read of the input.
class BoundedHost : public hosts::HeadlessHost {
 public:
  BoundedHost(double max_cpu_ms, judge::Judge& judge)
      : deadline_(thread_cpu_ms() + max_cpu_ms), judge_(judge) {}
  void wait_until(double t) override {
    check();
    HeadlessHost::wait_until(t);
  }
  void keyboard_polled(pc::Pc& pc) override {
    check();
    HeadlessHost::keyboard_polled(pc);
    judge_.keyboard_read(now());
  }
  void mouse_polled(pc::Pc& pc) override {
    HeadlessHost::mouse_polled(pc);
    judge_.mouse_read(now());
  }

 private:
  void check() {
    if (++calls_ % 64 == 0 && thread_cpu_ms() > deadline_) throw OutOfCpu{};
  }
  double deadline_;
  judge::Judge& judge_;
  uint64_t calls_ = 0;
};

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
    if (std::optional<recording::TableEntry> e = recording::new_entry(table_, now)) {
      WaveGame game = game_.value_or(WaveGame{});
      if (game.start_ms >= 0) game.last_ms = now_ms;
      entries.push_back(as_entry(game, e->name, e->score));
      entries.back().at_ms = now_ms;
      game_.reset();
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
  recording::PreparedGame game =
      recording::prepare_game(recording::playback_of(r), {.folder = recording::SaveFolder::own,
                                                          .scratch_parent = scratch_root,
                                                          .scratch_prefix = "replay-"});

  const double cpu_start = thread_cpu_ms();
  judge::Judge judge(game.events);
  BoundedHost host(limits.max_cpu_ms, judge);
  for (const hosts::ScriptEvent& e : game.events) host.add_event(e);
  host.stop_at(game.end_seconds.value_or(0));
  pc::Pc machine(host, pc::Dos(data_dir, game.save_dir));
  quobs::Game g(machine);
  recording::set_up(g, game);
  Tracker tracker(machine.dos(), r.table);
  std::ostringstream report;
  g.error_report = &report;
  int status = 0;
  // Each new entry's key: of the passes before the one that wrote it, or
  // of all passes when the run stopped inside that one.
  auto key_new_entries = [&](size_t known, bool pass_ended) {
    for (size_t i = known; i < tracker.entries.size(); ++i)
      tracker.entries[i].key = judge.entry_key(tracker.entries[i].score, pass_ended);
  };
  try {
    status = run_program(g, [&](quobs::Game& game) {
      judge.after_pass(game, host.now() * 1000.0);
      const size_t known = tracker.entries.size();
      tracker.after_pass(game, host.now() * 1000.0);
      key_new_entries(known, true);
    });
  } catch (const pc::StopRun&) {
  } catch (const OutOfCpu&) {
    throw TooLong("the replay took more than " +
                  std::to_string(static_cast<int64_t>(limits.max_cpu_ms)) + " ms of CPU time");
  }
  const size_t known = tracker.entries.size();
  tracker.finish(host.now() * 1000.0);
  key_new_entries(known, false);
  judge.finish(g, host.now() * 1000.0);

  Replay out;
  std::vector<judge::ModeResult> wave_games;
  for (const Entry& e : tracker.entries)
    wave_games.push_back(judge::wave_result(e.score, e.at_ms, e.key));
  out.results = judge.results(wave_games);
  out.flags = judge.flags();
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
