// zavid: the game in a window, or headless for scripted runs.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/lib/folders.hpp"
#include "app/lib/options.hpp"
#include "app/lib/run.hpp"
#include "pc/pc.hpp"

#if defined(QUOBS_HAVE_SDL) && __has_include("pc/sdl/sdl_host.hpp")
#include "pc/sdl/sdl_host.hpp"
#include "state/game.hpp"
#include "shell/shell.hpp"
#define QUOBS_WINDOW_HOST 1
#endif

namespace fs = std::filesystem;
using namespace quobs;

namespace {

#ifdef QUOBS_WINDOW_HOST
int run_window(app::Options opts, const char* argv0) {
  std::error_code ec;
  app::FolderInputs in;
  in.data_option = opts.data_dir;
  in.cwd = fs::current_path(ec);
  in.exe_dir = app::executable_dir(argv0);
  in.installed_dir = app::installed_data_dir(in.exe_dir);
  fs::path data = app::find_data_dir(in);
  fs::path save = app::find_save_dir(data, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  if (opts.window.screenshot_dir.empty()) opts.window.screenshot_dir = save.string();

  pc::SdlHost host(opts.window);
  pc::Pc machine(host, pc::Dos(data, save));
  Game g(machine);
  g.error_report = &std::cerr;
  // A new game every time: the seed comes from the real clock.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  g.rng.seed(
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
  const int returned = run_program_in_window(g);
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
