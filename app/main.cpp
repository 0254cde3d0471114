// zavid: the game in a window, or headless for scripted runs.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/command/folders.hpp"
#include "app/command/icon.hpp"
#include "app/command/options.hpp"
#include "app/command/recording.hpp"
#include "app/command/records.hpp"
#include "app/command/run.hpp"
#include "app/command/script.hpp"
#include "pc/pc.hpp"

#if defined(QUOBS_HAVE_SDL) && __has_include("hosts/window/sdl_host.hpp")
#include "hosts/window/sdl_host.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#define QUOBS_WINDOW_HOST 1
#endif

namespace fs = std::filesystem;
using namespace quobs;

constexpr int kIconSize = 64;

namespace {

#ifdef QUOBS_WINDOW_HOST
// Writes each input of a window run as a script line, flushed at once so a
// crash keeps what came before it.
class InputRecord {
 public:
  // The head names the seed, the game and its data, and the high-score
  // table the game is about to read, so that a replay anywhere sees the
  // same game.
  InputRecord(const std::string& file, uint32_t seed, const pc::Dos& dos)
      : out_(file, std::ios::trunc) {
    if (!out_) throw app::UsageError("cannot write '" + file + "'");
    out_ << app::recording_head(seed, dos) << std::flush;
  }
  void add(const pc::ScriptEvent& e) {
    std::string line = app::script_line(e);
    if (!line.empty()) out_ << line << '\n' << std::flush;
  }
  // Where the run ended: a replay given --until-ms of this stops at the same
  // point (the recording's last comment line).
  void end(double seconds) { out_ << "# end " << app::script_time(seconds) << '\n' << std::flush; }
  // A screenshot: a replay stopped here ends on its picture.
  void shot(double seconds) {
    out_ << "# shot " << app::script_time(seconds) << '\n' << std::flush;
  }

 private:
  std::ofstream out_;
};

int run_window(app::Options opts, const char* argv0) {
  std::error_code ec;
  app::FolderInputs in;
  in.data_option = opts.data_dir;
  in.cwd = fs::current_path(ec);
  in.exe_dir = app::executable_dir(argv0);
  in.installed_dir = app::installed_data_dir(in.exe_dir);
  fs::path data = app::find_data_dir(in);
  fs::path save = app::find_save_dir(data, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (opts.window.screenshot_dir.empty())
    opts.window.screenshot_dir =
        app::find_pictures_dir(std::getenv("XDG_PICTURES_DIR"), std::getenv("XDG_CONFIG_HOME"),
                               std::getenv("HOME"), save)
            .string();

  // A new game every time, its seed from the real clock; a recorded game
  // with the seed it was played with.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  uint32_t seed =
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
  app::check_data_files(pc::Dos(data, save));
  std::vector<pc::ScriptEvent> playback;
  if (!opts.playback_file.empty()) {
    std::string script = app::read_text_file(opts.playback_file);
    playback = app::parse_script(script, opts.playback_file);
    seed = app::script_seed(script).value_or(app::kDefaultSeed);
  }
  std::unique_ptr<InputRecord> record;
  if (!opts.record_file.empty())
    record = std::make_unique<InputRecord>(opts.record_file, seed, pc::Dos(data, save));
  std::ofstream state_log;
  if (!opts.state_log.empty()) {
    state_log.open(opts.state_log, std::ios::binary | std::ios::trunc);
    if (!state_log) throw app::UsageError("cannot write '" + opts.state_log + "'");
  }

  pc::SdlHost host(opts.window);
  try {
    host.set_icon(app::draw_icon(data, kIconSize), kIconSize);
  } catch (const pc::DosError&) {
    // No art, no icon: the game itself says what is missing.
  }
  if (record) {
    host.observe_input([&record](const pc::ScriptEvent& e) { record->add(e); });
    host.observe_screenshots([&record](double t) { record->shot(t); });
  }
  if (!opts.playback_file.empty()) host.play_script(playback);
  pc::Pc machine(host, pc::Dos(data, save));
  Game g(machine);
  g.error_report = &std::cerr;
  g.rng.seed(seed);
  uint64_t passes = 0;
  PassHook log_state;
  if (state_log.is_open())
    log_state = [&](Game& game) {
      state_log << app::state_json(game, ++passes, host.now() * 1000.0) << '\n';
    };
  const int returned = run_program_in_window(g, log_state);
  if (record) record->end(host.stopped_at());
  return app::finish_run(machine, returned, std::cout);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  app::Options opts;
  try {
    opts = app::load_options(
        args, app::config_file_path(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")));
    if (opts.help) {
      std::cout << app::help_text();
      return 0;
    }
    if (opts.version) {
      std::cout << app::version_text();
      return 0;
    }
    // Before any window opens.
    app::check_data_option(opts.data_dir);
    if (opts.headless) {
      std::error_code ec;
      return app::run_headless(opts, fs::current_path(ec), std::cout, std::cerr);
    }
  } catch (const app::UsageError& e) {
    std::cerr << "zavid: " << e.what() << '\n';
    return app::kUsageStatus;
  }
#ifdef QUOBS_WINDOW_HOST
  try {
    return run_window(opts, argc > 0 ? argv[0] : nullptr);
  } catch (const app::UsageError& e) {
    // A script given to --playback, a record or log that cannot be made:
    // refused before the window opens.
    std::cerr << "zavid: " << e.what() << '\n';
    return app::kUsageStatus;
  } catch (const std::exception& e) {
    std::string what = e.what();
    if (what.rfind("zavid: ", 0) != 0) what = "zavid: " + what;
    std::cerr << what << '\n';
    return app::kErrorStatus;
  }
#else
  std::cerr << "zavid: this build has no window; run it with --headless\n";
  return app::kUsageStatus;
#endif
}
