#include "app/command/run.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "app/command/run_output.hpp"
#include "hosts/headless/headless_host.hpp"
#include "recording/folders.hpp"
#include "recording/median.hpp"
#include "recording/prepared_game.hpp"
#include "recording/script.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

namespace fs = std::filesystem;

namespace quobs::app {

namespace {

// What --timedemo plays when no script is given: the attract play at its
// busiest with the main menu over it. Past the title, the pointer rests on
// the resume line (which does nothing while no game is held) with the left
// button down, so a quob is summoned every second on top of the random
// launches; two minutes of it.
constexpr std::string_view kTimedemoScript =
    "0     mouse 160 84 0\n"
    "200   key space\n"
    "1000  mouse 160 84 1\n";
constexpr double kTimedemoMs = 2.0 * 60.0 * 1000.0;

// The least work a frame can do, timed on this machine: two copies of a
// whole frame, in microseconds, added to `times`.
void time_two_frame_copies(std::vector<double>& times) {
  static std::array<uint8_t, pc::kFrameBytes> a{}, b{}, c{};
  for (int i = 0; i < 201; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    std::memcpy(b.data(), a.data(), a.size());
    std::memcpy(c.data(), b.data(), b.size());
    auto t1 = std::chrono::steady_clock::now();
    a[static_cast<size_t>(i) % a.size()] = static_cast<uint8_t>(c[0] + 1);  // not folded away
    times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
  }
}

}  // namespace

int finish_run(pc::Pc& machine, int returned, std::ostream& out) {
  if (machine.video_mode() != pc::VideoMode::text80) return returned;
  std::vector<std::string> lines = machine.text_lines();
  for (const std::string& line : lines) out << line << '\n';
  out.flush();
  // The error screen and the refusal wait for a key; a run may be stopped
  // in that wait or go past it, and either way it did not end well.
  if (lines.empty()) return returned;
  return returned != 0 ? returned : kErrorScreenStatus;
}

int run_headless(const Options& opts, const fs::path& cwd, std::ostream& out, std::ostream& err) {
  recording::check_data_option(opts.data_dir);
  hosts::HeadlessHost host;
  host.keep_tones = !opts.tone_log.empty();
  const bool default_timedemo = opts.timedemo && opts.input_file.empty();
  recording::Playback playback;
  if (!opts.input_file.empty()) {
    playback =
        recording::read_playback(recording::read_script_file(opts.input_file), opts.input_file);
  } else if (default_timedemo) {
    playback = recording::read_playback(kTimedemoScript, "timedemo");
  }
  const double cap_ms = default_timedemo ? kTimedemoMs : kDefaultCapMs;
  host.stop_at((opts.until_ms ? *opts.until_ms : cap_ms) / 1000.0);

  fs::path data = opts.data_dir.empty() ? cwd : fs::path(opts.data_dir);
  fs::path save =
      opts.data_dir.empty()
          ? cwd
          : recording::find_save_dir(data, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  // A recorded game replays with the seed it was played with, unless
  // --seed says otherwise; it plays in the save folder as it is.
  recording::PreparedGame game = recording::prepare_game(
      std::move(playback), {.save_dir = save,
                            .seed = opts.seed_given ? std::optional(opts.seed) : std::nullopt,
                            .options = opts.start_options});
  for (const hosts::ScriptEvent& e : game.events) host.add_event(e);
  recording::check_data_files(pc::Dos(data, save));
  pc::Pc machine(host, pc::Dos(data, save));
  machine.mouse_installed = !opts.no_mouse;

  Game g(machine);
  recording::set_up(g, game);
  g.error_report = &err;
  RunOutput output(opts, machine, host, err);

  std::vector<double> baseline;
  if (opts.timedemo) time_two_frame_copies(baseline);
  auto t0 = std::chrono::steady_clock::now();
  int returned = 0;
  try {
    returned = run_program(g, [&output](Game& game) { output.after_pass(game); });
  } catch (const pc::StopRun&) {
    returned = 0;
  }
  auto t1 = std::chrono::steady_clock::now();
  output.finish();

  if (opts.timedemo) {
    time_two_frame_copies(baseline);
    double base = recording::median(baseline);
    double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    uint64_t frames = output.frames();
    double us = frames ? ms * 1000.0 / static_cast<double>(frames) : 0.0;
    char line[200];
    std::snprintf(line, sizeof line,
                  "timedemo: %llu frames in %.3f ms, %.3f us/frame, baseline %.3f us, ratio %.2f",
                  static_cast<unsigned long long>(frames), ms, us, base,
                  base > 0 ? us / base : 0.0);
    out << line << '\n';
  }
  int status = finish_run(machine, returned, out);
  // A run whose records are incomplete must not pass for a good one.
  if (status == 0 && output.write_failed()) status = kOutputStatus;
  return status;
}

}  // namespace quobs::app
