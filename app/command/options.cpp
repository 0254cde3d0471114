/*
 * Turns the command line and the configuration file into one Options value, and writes the help
 * from the same table of options. An entry of that table holds an option's name and help words,
 * whether the configuration file may set it, and a setter that checks the text and stores it.
 * load_options tries the arguments on a throwaway Options first, then applies the file and after
 * it the arguments to the real one, so that the command line wins, and last refuses options that
 * do not go together. Mistakes leave as recording::UsageError, with file and line added when they
 * come from the configuration file.
 */
#include "app/command/options.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <type_traits>
#include <utility>

#include "app/command/board.hpp"
#include "recording/option_table.hpp"
#include "recording/option_values.hpp"
#include "recording/version.hpp"

namespace quobs::app {

namespace {

// One option: flags take no value on the command line and yes/no in the
// configuration file.
using OptionSpec = recording::OptionSpec<Options>;
using Setter = decltype(OptionSpec::set);

// The setters test a parsed value and use it on the next line without another check, which relies
// on this function never returning.
[[noreturn]] void bad_value(std::string_view name, std::string_view value, std::string_view want) {
  throw recording::UsageError("bad value '" + std::string(value) + "' for --" + std::string(name) +
                              " (" + std::string(want) + ")");
}

// Reads a whole text as a decimal number, or gives nothing.
std::optional<double> parse_decimal(std::string_view s) {
#ifdef __EMSCRIPTEN__
  // The browser build reads floating-point words with parse_number; a
  // decimal is digits with at most a sign and a point.
  if (s.find_first_not_of("0123456789.-") != std::string_view::npos) return std::nullopt;
  return parse_number<double>(s);
#else
  double v = 0;
  // The fixed format takes no exponent, so "1e5" stops at the 'e'. from_chars is content with a
  // number at the front, so the end is compared too: "12ms" would otherwise read as 12. It also
  // reads "inf" and "nan", which the caller has to refuse.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
#endif
}

// The yes/no words of the configuration file, in any letter case. Any other word gives nothing, so
// that the caller can report it with the key it belongs to.
std::optional<bool> parse_flag(std::string_view v) {
  std::string s(v);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  if (s == "yes" || s == "true" || s == "on" || s == "1") return true;
  if (s == "no" || s == "false" || s == "off" || s == "0") return false;
  return std::nullopt;
}

// The part of the options that a member pointer of Owner names: the
// options themselves or their window settings.
template <class Owner>
Owner& part(Options& o) {
  // The choice has to be made while compiling: the two branches return references to different
  // types, and an ordinary if would not compile.
  if constexpr (std::is_same_v<Owner, hosts::WindowOptions>)
    return o.window;
  else
    return o;
}

// Makes the setter of a yes/no option. `when_set` is what the field becomes on "yes": no-pause
// passes false, so "yes" stores false in pause_on_focus_loss and "no" stores true. Whatever is not
// exactly "yes" counts as "no", so other spellings must be turned into these two words first, as
// apply_config does.
template <class Owner>
Setter flag(bool Owner::*member, bool when_set = true) {
  return [member, when_set](Options& o, std::string_view v) {
    part<Owner>(o).*member = (v == "yes") == when_set;
  };
}

// A file or folder name, which may not be empty.
template <class Owner>
Setter path(std::string_view name, std::string_view want, std::string Owner::*member) {
  // The captures are copies because the setter lives on in the table after this call. `name` and
  // `want` are still views, so they must point at text that lasts as long, such as the string
  // literals the table passes.
  return [=](Options& o, std::string_view v) {
    if (v.empty()) bad_value(name, v, want);
    part<Owner>(o).*member = std::string(v);
  };
}

// One of a few words, each naming a value of a setting; any other word is
// refused with the list ("a, b or c").
template <class Owner, class E>
Setter choice(std::string_view name, E Owner::*member,
              std::vector<std::pair<std::string_view, E>> words) {
  // Built once, for the error message: three words give "nearest, integer or sharp", two give
  // "game or vsync".
  std::string want;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i > 0) want += i + 1 == words.size() ? " or " : ", ";
    want += words[i].first;
  }
  // The setter takes its own copy of the list and of `want`, since both end with this call.
  return [=](Options& o, std::string_view v) {
    for (const auto& [word, value] : words) {
      if (v == word) {
        part<Owner>(o).*member = value;
        return;
      }
    }
    // Reached when no word matched; the comparison is exact, so "Sharp" is refused.
    bad_value(name, v, want);
  };
}

// The one list of options, built at the first call and kept until the program ends, so pointers
// into it stay valid. Its order is the order within the sections of the help. An empty second
// field marks an option as a flag, and the true or false before the setter says whether the
// configuration file may hold it. A new option needs an entry here, and a look at the checks in
// load_options and the sections in help_text.
const std::vector<OptionSpec>& option_specs() {
  using W = hosts::WindowOptions;
  static const std::vector<OptionSpec> specs = {
      {"help", "", "", "show this help and exit (also -h)", false, flag(&Options::help)},
      {"version", "", "", "print the version and exit", false, flag(&Options::version)},
      {"data", "DIR", "looked up", "folder of the game's data files", true,
       path("data", "a folder", &Options::data_dir)},
      // Window options.
      {"fullscreen", "", "no", "start in full screen", true, flag(&W::fullscreen)},
      {"present", "game|vsync", "game", "show every game frame, or at the monitor's rate", true,
       choice("present", &W::present, {{"game", W::Present::game}, {"vsync", W::Present::vsync}})},
      {"grab", "", "no", "keep the mouse inside the window", true, flag(&W::grab)},
      {"no-pause", "", "no", "keep running when the window loses focus", true,
       flag(&W::pause_on_focus_loss, false)},
      {"volume", "0..100", "60", "speaker volume", true,
       [](Options& o, std::string_view v) {
         auto n = recording::parse_number<int>(v);
         // Both ends are allowed: 0 and 100 pass, -1 and 101 do not.
         if (!n || *n < 0 || *n > 100) bad_value("volume", v, "0..100");
         o.window.volume = *n;
       }},
      {"aspect", "4:3|square", "4:3", "pixel shape: a VGA monitor's 4:3 or square pixels", true,
       choice("aspect", &W::aspect, {{"4:3", W::Aspect::vga43}, {"square", W::Aspect::square}})},
      {"scaling", "nearest|integer|sharp", "nearest", "how the picture is scaled to the window",
       true,
       choice("scaling", &W::scaling,
              {{"nearest", W::Scaling::nearest},
               {"integer", W::Scaling::integer},
               {"sharp", W::Scaling::sharp}})},
      {"screenshot-dir", "DIR", "the pictures folder", "where F12 writes screenshots", true,
       path("screenshot-dir", "a folder", &W::screenshot_dir)},
      {"record", "FILE", "none",
       "write every input of the game, with its seed, as a script that --headless --input "
       "or --playback replays",
       false, path("record", "a file", &Options::record_file)},
      {"playback", "FILE|URL", "none",
       "show a recorded game (or any input script) in the window; an http(s) address fetches "
       "one, e.g. an online table's URL/api/runs/ID/recording",
       false,
       [](Options& o, std::string_view v) {
         if (v.empty() || (is_web_address(v) && !parse_web_address(v)))
           bad_value("playback", v, "a file or an http(s) address");
         o.playback_file = std::string(v);
       }},
      {"board", "URL", "none",
       "the online table (http(s)://host[:port][/path]) that each game with a high-score "
       "entry is sent to, in the background",
       true,
       [](Options& o, std::string_view v) {
         // The parsed address is used just for the check; the option keeps the text as given, to
         // be parsed again where it is needed.
         if (!parse_board_url(v)) bad_value("board", v, "an http(s)://host[:port][/path] address");
         o.board_url = std::string(v);
       }},
      {"daily", "", "no",
       "play today's game of the online table (--board): its seed, and the mode it names", false,
       flag(&Options::daily)},
      {"name", "NAME", "the last name typed in the high-score table",
       "the name the online table shows for your challenges and time trials, which ask none "
       "(at most 12 letters, digits, blanks and . - _ ! ?)",
       true,
       [](Options& o, std::string_view v) {
         // The length is counted in bytes. Blanks may stand anywhere, but a name of nothing else
         // is refused: "A B" passes, three blanks do not.
         const bool fits = !v.empty() && v.size() <= 12 &&
                           v.find_first_not_of(' ') != std::string_view::npos &&
                           std::all_of(v.begin(), v.end(), [](unsigned char c) {
                             return std::isalnum(c) || c == ' ' || c == '.' || c == '-' ||
                                    c == '_' || c == '!' || c == '?';
                           });
         if (!fits) bad_value("name", v, "1 to 12 letters, digits, blanks and . - _ ! ?");
         o.board_name = std::string(v);
       }},
      // Headless runs.
      {"headless", "", "no", "run without window or sound, in the current directory", false,
       flag(&Options::headless)},
      {"seed", "N", "1; a window run's from the clock",
       "seed of the random numbers (0..4294967295)", false,
       [](Options& o, std::string_view v) {
         // Reading into 32 bits sets the range, so no separate comparison is needed.
         auto n = recording::parse_number<uint32_t>(v);
         if (!n) bad_value("seed", v, "0..4294967295");
         o.seed = *n;
         // Kept apart from the number, since a seed typed by the user may equal the default;
         // load_options uses it to refuse --seed together with --daily.
         o.seed_given = true;
       }},
      {"options", "Q,J,G", "a recording's, else none",
       "start with these options applied: the challenge's quobs (1..99), the jump rate "
       "(1..14) and the gravity (1..30), as the options menu's Apply takes them",
       false,
       [](Options& o, std::string_view v) {
         // The wording for a text that does not have the form at all. One with a blank in it, such
         // as "25, 7, 10", is never handed to read_option_values.
         std::string why = "three numbers with commas between, e.g. 25,7,10";
         if (v.find_first_of(" \t") == std::string_view::npos)
           o.start_options = recording::read_option_values(v, why);
         if (!o.start_options) bad_value("options", v, why);
       }},
      {"input", "FILE", "none", "scripted mouse and keys", false,
       path("input", "a file", &Options::input_file)},
      {"frames", "N", "no limit", "stop after N passes of the frame loop", false,
       [](Options& o, std::string_view v) {
         auto n = recording::parse_number<uint64_t>(v);
         // No limit is asked for by leaving the option out, which leaves `frames` empty; 0 is not
         // a way to say it.
         if (!n || *n == 0) bad_value("frames", v, "a whole number from 1");
         o.frames = *n;
       }},
      {"until-ms", "T", "600000 (10 minutes)", "stop when the virtual clock reaches T ms", false,
       [](Options& o, std::string_view v) {
         auto t = parse_decimal(v);
         // The test for a finite number is needed because parse_decimal can return infinity or
         // NaN, and NaN would slip through a plain "less than 0".
         if (!t || !std::isfinite(*t) || *t < 0) bad_value("until-ms", v, "milliseconds from 0");
         o.until_ms = *t;
       }},
      {"state-log", "FILE", "none", "the game state after every pass, JSON Lines (window runs too)",
       false, path("state-log", "a file", &Options::state_log)},
      {"tone-log", "FILE", "none", "every tone as 'MS FREQUENCY TICKS'", false,
       path("tone-log", "a file", &Options::tone_log)},
      {"shot", "N:FILE", "none",
       "PNG of the screen after pass N, or end:FILE at the end (repeatable)", false,
       [](Options& o, std::string_view v) {
         // The first colon divides the text, so the file name may hold more of them: "120:a:b.png"
         // is pass 120 and file "a:b.png".
         auto colon = v.find(':');
         // The second test refuses an empty file name, as in "120:".
         if (colon == std::string_view::npos || colon + 1 == v.size())
           bad_value("shot", v, "N:FILE or end:FILE");
         std::string_view when = v.substr(0, colon);
         ShotRequest shot;
         shot.file = std::string(v.substr(colon + 1));
         if (when == "end") {
           shot.at_end = true;
         } else {
           // Passes count from 1, so 0 is refused like a word that is no number.
           auto n = recording::parse_number<uint64_t>(when);
           if (!n || *n == 0) bad_value("shot", v, "N:FILE or end:FILE, N from 1");
           shot.pass = *n;
         }
         // Added to the list where other setters overwrite, which makes the option repeatable.
         // Applying the same arguments twice to one Options would therefore double the shots.
         o.shots.push_back(shot);
       }},
      {"no-mouse", "", "no", "the PC has no mouse driver", false, flag(&Options::no_mouse)},
      {"timedemo", "", "no", "time the run and print the frame cost", false,
       flag(&Options::timedemo)},
  };
  return specs;
}

// The result may be null, which apply_config reports as an unknown key.
const OptionSpec* find_spec(std::string_view name) {
  return recording::find_option(option_specs(), name);
}

// Returns a part of the same text, without a copy, so the text must outlive the result. A line of
// blanks comes back empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The '\r' is what a file with CRLF line ends leaves at the end of a line.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

}  // namespace

// Changes `opts` in place, through the same setters the configuration file uses.
void apply_arguments(Options& opts, const std::vector<std::string>& args) {
  recording::apply_options(option_specs(), opts, args);
}

// Reads 'key = value' lines, skipping blank ones and comments. The first mistake ends the reading
// with an exception, and by then `opts` already holds the values of the lines before it.
void apply_config(Options& opts, std::string_view text, std::string_view file_name) {
  recording::for_each_line(text, [&](int line_number, std::string_view line) {
    // A function and not a string, so that the text is put together just when an error needs it.
    auto where = [&] { return std::string(file_name) + ":" + std::to_string(line_number) + ": "; };
    // A '#' starts a comment wherever it stands, and there is no quoting: "data = /a#b" sets the
    // folder "/a".
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = trim(line);
    if (line.empty()) return;
    // The first '=' divides the line, so a value may contain others, as the query of an address
    // does.
    auto eq = line.find('=');
    if (eq == std::string_view::npos)
      throw recording::UsageError(where() + "expected 'key = value'");
    std::string_view key = trim(line.substr(0, eq));
    std::string_view value = trim(line.substr(eq + 1));
    const OptionSpec* spec = find_spec(key);
    // An option meant for the command line alone is refused with the same words as a name that
    // does not exist: "seed = 5" is an unknown key here.
    if (!spec || !spec->in_config)
      throw recording::UsageError(where() + "unknown key '" + std::string(key) + "'");
    try {
      // A flag's value is brought down to "yes" or "no" before its setter sees it: "On" becomes
      // "yes". Passed on as written it would count as "no".
      if (spec->value_name.empty()) {
        auto on = parse_flag(value);
        if (!on) bad_value(key, value, "yes or no");
        spec->set(opts, *on ? "yes" : "no");
      } else {
        spec->set(opts, value);
      }
    } catch (const recording::UsageError& e) {
      // The setters do not know where their text came from, so the place is put in front here:
      // "zavid.conf:3: bad value '140' for --volume (0..100)". The two errors above are thrown
      // outside this try and so do not get it twice.
      throw recording::UsageError(where() + e.what());
    }
  });
}

// Looks at the raw words because load_options must know this before it decides whether to read the
// configuration file.
bool wants_headless(const std::vector<std::string>& args) {
  return std::find(args.begin(), args.end(), "--headless") != args.end();
}

// With one of these given, load_options leaves the configuration file alone, so a mistake in that
// file cannot keep the user from the help.
bool wants_info(const std::vector<std::string>& args) {
  return std::any_of(args.begin(), args.end(), [](const std::string& a) {
    return a == "--help" || a == "-h" || a == "--version";
  });
}

// Picks the presenter from a setting and its older name, either of which may be null. The older
// one counts just when the first is null: an empty first one still hides it. A word that is not
// known gives `automatic` and no error.
hosts::WindowOptions::Presenter presenter_named(const char* name, const char* older_name) {
  if (!name) name = older_name;
  const std::string_view n = name ? name : "";
  if (n == "renderer") return hosts::WindowOptions::Presenter::renderer;
  if (n == "surface") return hosts::WindowOptions::Presenter::surface;
  return hosts::WindowOptions::Presenter::automatic;
}

// Both arguments may be null. The result is empty when neither gives a folder, and load_options
// then goes on without a configuration file.
std::filesystem::path config_file_path(const char* xdg_config_home, const char* home) {
  // An empty or relative XDG value is to be ignored.
  if (xdg_config_home && xdg_config_home[0] == '/')
    return std::filesystem::path(xdg_config_home) / "zavid" / "zavid.conf";
  if (home && home[0]) return std::filesystem::path(home) / ".config" / "zavid" / "zavid.conf";
  return {};
}

// Gives the options of a run, or throws recording::UsageError. The order of the steps matters:
// arguments tried, file applied, arguments applied, combinations checked on the result.
Options load_options(const std::vector<std::string>& args, const std::filesystem::path& config) {
  Options opts;
  // The command line is checked on its own first, so that a mistake there
  // is reported even when the configuration file has one too.
  {
    // A separate object, so that nothing of this trial stays in `opts`; the shots, which add up,
    // would otherwise be there twice.
    Options probe;
    apply_arguments(probe, args);
  }
  if (!wants_headless(args) && !wants_info(args) && !config.empty()) {
    // A missing file is fine; anything else at that place must be one.
    std::error_code ec;
    // symlink_status does not follow a link, so a link to a file that is gone still counts as
    // present and goes on to be read, where plain status would report it as missing.
    if (std::filesystem::symlink_status(config, ec).type() !=
        std::filesystem::file_type::not_found) {
      std::string text =
          recording::read_user_file(config.string(), kConfigLimitBytes, "configuration file");
      apply_config(opts, text, config.string());
    }
  }
  // Setters run later overwrite: "volume = 40" in the file and --volume 70 end as 70. Fields that
  // no argument names keep what the file gave them.
  apply_arguments(opts, args);
  if (!opts.headless && !opts.help && !opts.version) {
    // Named in the order of --help.
    const std::pair<bool, const char*> headless_only[] = {
        {opts.start_options.has_value(), "--options"},
        {!opts.input_file.empty(), "--input"},
        {opts.frames.has_value(), "--frames"},
        {opts.until_ms.has_value(), "--until-ms"},
        {!opts.tone_log.empty(), "--tone-log"},
        {!opts.shots.empty(), "--shot"},
        {opts.no_mouse, "--no-mouse"},
        {opts.timedemo, "--timedemo"},
    };
    // The first one given, in the order of the list, is the one named. None of these may stand in
    // the configuration file, so the mistake is on the command line.
    for (const auto& [given, name] : headless_only)
      if (given) throw recording::UsageError(std::string("option ") + name + " needs --headless");
  }
  // A headless run has not read the configuration file, so a board address found here was typed as
  // an argument. A 'board' line in the file does not get in the way of headless runs.
  if (opts.headless && !opts.help && !opts.version) {
    if (!opts.record_file.empty())
      throw recording::UsageError("option --record is for window runs");
    if (!opts.playback_file.empty())
      throw recording::UsageError("option --playback is for window runs (headless: --input)");
    if (!opts.board_url.empty()) throw recording::UsageError("option --board is for window runs");
  }
  // The table may come from the configuration file as well as from the command line, so this has
  // to wait until both are applied.
  if (opts.daily && !opts.help && !opts.version) {
    if (opts.board_url.empty())
      throw recording::UsageError("option --daily needs --board (the table that names the game)");
    // Both a seed and a recording would settle which game is played, and so does the table. When
    // both are given, the message names the seed.
    if (opts.seed_given || !opts.playback_file.empty())
      throw recording::UsageError(std::string("option --daily does not go with --") +
                                  (opts.seed_given ? "seed" : "playback") +
                                  ": today's game has its own seed");
  }
  if (!opts.record_file.empty() && !opts.playback_file.empty())
    throw recording::UsageError("options --record and --playback do not go together");
  return opts;
}

// Puts the help together from fixed text and the option table, so that a new entry of the table
// shows up without a change here.
std::string help_text() {
  std::ostringstream out;
  out << "Usage: zavid [options]\n"
         "Bounce the quobs home. Without --headless the game opens a window.\n\n";
  // `pick` is a generic parameter because the sections hand in lambdas of different types. An
  // option is printed under every section whose test it passes.
  auto section = [&](std::string_view title, auto pick) {
    out << title << ":\n";
    for (const OptionSpec& s : option_specs())
      if (pick(s)) out << recording::help_line(s);
    out << "\n";
  };
  section("General", [](const OptionSpec& s) {
    return s.name == "help" || s.name == "version" || s.name == "data";
  });
  // Options for window runs that the configuration file may not hold. They have to be named, since
  // nothing in the table tells them from the headless ones; a new one of the kind belongs here, or
  // it is listed under the headless runs.
  auto window_only = [](const OptionSpec& s) {
    return s.name == "record" || s.name == "playback" || s.name == "daily";
  };
  // --data may stand in the configuration file too, but is already listed under General. --seed is
  // let in by name and appears again under the headless runs, as it serves both.
  section("Window", [&](const OptionSpec& s) {
    return (s.in_config && s.name != "data") || window_only(s) || s.name == "seed";
  });
  out << "Keys in the window (never passed to the game):\n"
         "  Alt+Enter                   full screen on and off\n"
         "  F12                         screenshot: the picture as shown and the game's own\n"
         "                              320x200 picture, into the pictures folder\n"
         "                              ($XDG_PICTURES_DIR, else ~/Pictures, else the save "
         "folder)\n"
         "  F11 or Ctrl+M               sound off and on\n"
         "A gamepad moves the pointer with its left stick or d-pad; A is the left\n"
         "button, B the right, Start and Back are Esc.\n\n";
  // Takes what is left of the options that the configuration file may not hold, --state-log among
  // them, though window runs accept it too.
  section("Headless runs", [&](const OptionSpec& s) {
    return !s.in_config && s.name != "help" && s.name != "version" && !window_only(s);
  });
  out << "A headless run always ends: at 10 minutes of virtual time unless --until-ms or\n"
         "--frames ends it sooner (--until-ms may also set a later end). A script whose\n"
         "first line is '# seed N' (as --record writes) is played with that seed unless\n"
         "--seed is given.\n\n";
  // The path and the last sentence repeat in words what config_file_path and load_options do, so a
  // change there needs one here.
  out << "Window options, --data and --board can also be set in\n"
         "$XDG_CONFIG_HOME/zavid/zavid.conf (default ~/.config/zavid/zavid.conf) as\n"
         "'key = value' lines, e.g. 'volume = 40' or 'fullscreen = yes'; the command\n"
         "line wins. Headless runs ignore that file.\n";
  return out.str();
}

std::string version_text() { return "zavid " + recording::game_version() + "\n"; }

}  // namespace quobs::app
