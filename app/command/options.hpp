// The zavid command line and its configuration file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/window_options.hpp"
#include "recording/script.hpp"
#include "recording/user_input.hpp"
#include "state/menu_roles.hpp"

namespace quobs::app {

// The most the configuration file may hold.
constexpr size_t kConfigLimitBytes = size_t{1} << 20;

constexpr int kUsageStatus = 2;
// A headless run stops here when nothing else stops it first.
constexpr double kDefaultCapMs = 10.0 * 60.0 * 1000.0;

// A screenshot asked for with --shot: after pass `pass`, or at the end.
struct ShotRequest {
  uint64_t pass = 0;  // 0 with at_end
  bool at_end = false;
  std::string file;
  bool operator==(const ShotRequest&) const = default;
};

struct Options {
  bool help = false;
  bool version = false;
  std::string data_dir;  // empty: look the data folder up

  // The window host.
  hosts::WindowOptions window;
  std::string record_file;    // every input of a window run, as a script
  std::string playback_file;  // a recorded game shown in the window (a file or an address)
  std::string board_url;      // the online table games with a high-score entry go to
  bool daily = false;         // play the table's game of the day (--board)
  std::string board_name;     // the table's name for the games that ask none

  // Headless runs.
  bool headless = false;
  uint32_t seed = recording::kDefaultSeed;
  bool seed_given = false;  // else a script's "# seed N" line sets it
  // The options to start with, as an Apply would take them; else a
  // recording's options line gives them.
  std::optional<OptionValues> start_options;
  std::string input_file;
  std::optional<uint64_t> frames;
  std::optional<double> until_ms;
  std::string state_log;
  std::string tone_log;
  std::vector<ShotRequest> shots;
  bool no_mouse = false;
  bool timedemo = false;
};

// Applies command-line arguments (without the program name) on top of
// `opts`. Accepts "--name value" and "--name=value".
void apply_arguments(Options& opts, const std::vector<std::string>& args);

// Applies the lines of a configuration file: "key = value", '#' comments,
// blank lines. Keys are the long option names of the window options and
// --data; flags take yes/no. Errors name `file_name` and the line.
void apply_config(Options& opts, std::string_view text, std::string_view file_name);

// True when the arguments ask for a headless run (decides whether the
// configuration file is read at all).
bool wants_headless(const std::vector<std::string>& args);
// True when the arguments ask only for --help or --version.
bool wants_info(const std::vector<std::string>& args);

// Where the configuration file lives: $XDG_CONFIG_HOME/zavid/zavid.conf,
// or ~/.config/zavid/zavid.conf. Empty when neither variable is set.
std::filesystem::path config_file_path(const char* xdg_config_home, const char* home);

// The whole option handling of main(): the configuration file (window
// runs only; a missing file is fine) under the command line.
Options load_options(const std::vector<std::string>& args, const std::filesystem::path& config);

// The presenter named by the environment (QUOBS_PRESENTER, or when that is
// unset its older name ZAVID_PRESENTER: "renderer" or "surface"); anything
// else, or nothing, leaves the choice to the window.
hosts::WindowOptions::Presenter presenter_named(const char* name, const char* older_name = nullptr);

std::string help_text();
std::string version_text();

}  // namespace quobs::app
