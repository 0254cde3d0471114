// The zavid command line and its configuration file.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

#include "hosts/common/window_options.hpp"

namespace quobs::app {

// `text` with its control bytes (C0, DEL, C1) and any byte that is not
// part of valid UTF-8 written as \xNN, so that a line echoed from a file
// cannot drive the terminal.
std::string escaped_for_terminal(std::string_view text);

// A command-line or configuration mistake; what() is the one line shown to
// the user, its control bytes escaped. The program exits with status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(std::string_view what) : std::runtime_error(escaped_for_terminal(what)) {}
};

// The most an input script (--input, --playback) may hold: about twelve
// hours of recorded play.
constexpr size_t kScriptLimitBytes = size_t{64} << 20;
// The most the configuration file may hold.
constexpr size_t kConfigLimitBytes = size_t{1} << 20;

// The whole of a file the user names, read with a bound: UsageError naming
// it when it cannot be read, is a folder, or holds more than `limit` bytes
// (so an endless device such as /dev/zero is refused too). `what` says
// what the file was meant to be ("input script").
std::string read_user_file(const std::string& name, size_t limit, std::string_view what);

// A whole word as a number of type T (integer or floating, no blanks, no
// leading '+'), or nothing.
template <class T>
std::optional<T> parse_number(std::string_view s) {
  T v{};
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library reads no floating-point numbers with
  // from_chars; strtod reads the same words once what it would also take
  // (blanks, '+', hexadecimal) is turned away.
  if constexpr (std::is_floating_point_v<T>) {
    if (s.empty() || s[0] == '+' || s[0] == ' ' || s[0] == '\t' ||
        s.find_first_of("xX") != std::string_view::npos)
      return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return static_cast<T>(d);
  } else
#endif
  {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  }
}

constexpr int kUsageStatus = 2;
constexpr uint32_t kDefaultSeed = 1;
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

  // Headless runs.
  bool headless = false;
  uint32_t seed = kDefaultSeed;
  bool seed_given = false;  // else a script's "# seed N" line sets it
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
// The version alone ("0.1.0"), as recordings name it.
std::string game_version();

// Calls `line_fn(number, line)` for every line of `text`, numbered from 1,
// without its line end (a carriage return before the newline included).
template <class LineFn>
void for_each_line(std::string_view text, LineFn&& line_fn) {
  int number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line_fn(++number, line);
  }
}

}  // namespace quobs::app
