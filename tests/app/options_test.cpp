/*
 * Checks how command-line arguments, config text and environment values become an Options value,
 * and how mistakes come out as recording::UsageError. The CommandLine tests run apply_arguments
 * through parse, and the ConfigFile tests hand text straight to apply_config. The LoadOptions
 * tests write a real file and call load_options, where both sources meet and the rules between
 * options apply. Refused input is judged by pieces of the error message, so wording may change as
 * long as the option, value or file position is still named.
 */
#include "app/command/options.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/scratch_dir.hpp"

namespace quobs::app {
namespace {

using Args = std::vector<std::string>;
using Aspect = hosts::WindowOptions::Aspect;
using Scaling = hosts::WindowOptions::Scaling;
using Present = hosts::WindowOptions::Present;

// Starts from default Options, so a case sees only what its own arguments changed. Rules between
// options are not applied at this level: --frames without --headless passes here and is refused by
// load_options.
Options parse(const Args& args) {
  Options o;
  apply_arguments(o, args);
  return o;
}

// A predicate rather than a whole expected Options lets each row check just the fields it is
// about.
struct GoodLine {
  Args args;
  std::function<bool(const Options&)> holds;
};

TEST(CommandLine, AcceptsEveryOptionInBothForms) {
  const GoodLine cases[] = {
      {{},
       [](const Options& o) {
         // With no arguments at all, this row pins the defaults.
         return !o.headless && o.seed == recording::kDefaultSeed && !o.frames;
       }},
      {{"--fullscreen", "--grab", "--no-pause"},
       [](const Options& o) {
         // --no-pause is stored inverted: giving it makes pause_on_focus_loss false.
         return o.window.fullscreen && o.window.grab && !o.window.pause_on_focus_loss;
       }},
      {{"--present", "vsync"}, [](const Options& o) { return o.window.present == Present::vsync; }},
      {{"--volume=0"}, [](const Options& o) { return o.window.volume == 0; }},
      {{"--volume", "100"}, [](const Options& o) { return o.window.volume == 100; }},
      {{"--aspect", "square"}, [](const Options& o) { return o.window.aspect == Aspect::square; }},
      {{"--aspect=4:3"}, [](const Options& o) { return o.window.aspect == Aspect::vga43; }},
      {{"--scaling", "sharp"}, [](const Options& o) { return o.window.scaling == Scaling::sharp; }},
      {{"--scaling=integer"},
       [](const Options& o) { return o.window.scaling == Scaling::integer; }},
      {{"--data", "/tmp/x"}, [](const Options& o) { return o.data_dir == "/tmp/x"; }},
      {{"--headless", "--seed", "4294967295"},
       [](const Options& o) { return o.headless && o.seed == 4294967295u; }},
      {{"--frames", "3", "--until-ms", "1500.5"},
       [](const Options& o) { return o.frames == 3u && o.until_ms == 1500.5; }},
      {{"--shot", "12:a.png", "--shot=end:b:c.png"},
       [](const Options& o) {
         // --shot may be repeated, and the requests keep the order given. The value splits at its
         // first colon, so "end:b:c.png" yields the file "b:c.png"; "end" sets the flag and leaves
         // the frame number at 0.
         return o.shots == std::vector<ShotRequest>{{12, false, "a.png"}, {0, true, "b:c.png"}};
       }},
      {{"--input", "s.txt", "--state-log", "s.jsonl", "--tone-log", "t.txt", "--no-mouse",
        "--timedemo"},
       [](const Options& o) {
         return o.input_file == "s.txt" && o.state_log == "s.jsonl" && o.tone_log == "t.txt" &&
                o.no_mouse && o.timedemo;
       }},
      {{"--help"}, [](const Options& o) { return o.help; }},
      {{"--version"}, [](const Options& o) { return o.version; }},
  };
  for (const GoodLine& c : cases) {
    // The joined arguments identify a failing row; an empty trace means the row of defaults.
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    EXPECT_TRUE(c.holds(parse(c.args)));
  }
}

TEST(CommandLine, RejectsWithOneLineNamingTheCulprit) {
  // The second string must appear in the message: the bad value where there is one to quote,
  // otherwise the option. Several rows sit just past a limit: 101 follows the accepted 100, and
  // 4294967296 follows the largest accepted seed, 4294967295. "4x" shows that a number must use up
  // its whole text, and --fullscreen=yes that a switch takes no value here, though a config line
  // needs one.
  const std::pair<Args, std::string> cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"-x"}, "-x"},
      {{"game.qob"}, "game.qob"},
      {{"--volume"}, "--volume"},
      {{"--volume", "101"}, "101"},
      {{"--volume", "-1"}, "-1"},
      {{"--volume", "4x"}, "4x"},
      {{"--present", "fast"}, "fast"},
      {{"--aspect", "16:9"}, "16:9"},
      {{"--scaling", "smooth"}, "smooth"},
      {{"--seed", "4294967296"}, "4294967296"},
      {{"--seed", "-1"}, "-1"},
      {{"--frames", "0"}, "--frames"},
      {{"--until-ms", "-5"}, "-5"},
      {{"--until-ms", "inf"}, "inf"},
      {{"--shot", "file.png"}, "file.png"},
      {{"--shot", "0:a.png"}, "0:a.png"},
      {{"--shot", "3:"}, "3:"},
      {{"--fullscreen=yes"}, "--fullscreen"},
      {{"--data="}, "--data"},
  };
  for (const auto& [args, culprit] : cases) {
    SCOPED_TRACE(args[0]);
    try {
      parse(args);
      // Records the failure without leaving the loop, so the remaining rows still run.
      ADD_FAILURE() << "accepted";
    } catch (const recording::UsageError& e) {
      std::string what = e.what();
      EXPECT_NE(what.find(culprit), std::string::npos) << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

TEST(CommandLine, HelpListsEveryOptionWithItsDefault) {
  std::string help = help_text();
  for (const char* name :
       {"--help",     "--version",  "--data",           "--fullscreen", "--present",  "--grab",
        "--no-pause", "--volume",   "--aspect",         "--scaling",    "--headless", "--seed",
        "--input",    "--frames",   "--until-ms",       "--state-log",  "--tone-log", "--shot",
        "--no-mouse", "--timedemo", "--screenshot-dir", "--record",     "--playback", "--board"}) {
    // Two spaces before the name and one after pick out the option's own entry rather than a
    // mention within a sentence.
    size_t at = help.find(std::string("  ") + name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    // The slice stops at the newline, so the default has to stand on the same line as the option's
    // name.
    std::string line = help.substr(at, help.find('\n', at) - at);
    if (std::string(name) != "--help" && std::string(name) != "--version") {
      EXPECT_NE(line.find("[default: "), std::string::npos) << line;
    }
  }
  EXPECT_NE(help.find("[default: 60]"), std::string::npos);  // the volume
  EXPECT_NE(help.find("10 minutes"), std::string::npos);     // the headless cap
  // The window's own keys, and the recording options, under Window.
  size_t window = help.find("Window:"), headless = help.find("Headless runs:");
  for (const char* text :
       {"Alt+Enter", "F12", "F11 or Ctrl+M", "--record", "--playback", "--board"}) {
    size_t at = help.find(text);
    // A failed find returns npos, the largest size_t. A missing "Window:" heading therefore fails
    // this check, and a missing text fails the next one. As find returns the first match, these
    // texts must not occur above the Window heading either.
    EXPECT_GT(at, window) << text;
    EXPECT_LT(at, headless) << text;
  }
}

// A usage line echoes what a file or the command line held: bytes that
// would drive a terminal are shown escaped, letters of any script are not.
TEST(CommandLine, UsageLinesShowControlBytesEscaped) {
  // An escaped character is written byte by byte, so C2 9B becomes \xc2\x9b. Some literals are
  // split because \x takes every hex digit that follows: unsplit, \x9c would swallow the b of
  // "bung".
  const std::pair<std::string, std::string> cases[] = {
      {"bad time '\x1b[2J'", "bad time '\\x1b[2J'"},
      {"tab\tand bell\a", "tab\\x09and bell\\x07"},
      {"delete \x7f", "delete \\x7f"},
      {"\xc3\x9c"
       "bung.txt caf\xc3\xa9 \xe2\x82\xac",
       "\xc3\x9c"
       "bung.txt caf\xc3\xa9 \xe2\x82\xac"},
      // C1 controls (the 8-bit CSI), stray and truncated bytes, overlong forms
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},
      {"\xff\xfe", "\\xff\\xfe"},
      {"cut \xe2\x82", "cut \\xe2\\x82"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      // a right-to-left override, a line separator
      {"\xe2\x80\xae"
       "txt.exe \xe2\x80\xa8",
       "\\xe2\\x80\\xaetxt.exe \\xe2\\x80\\xa8"},
  };
  for (const auto& [given, shown] : cases) {
    EXPECT_EQ(recording::escaped_for_terminal(given), shown);
    // UsageError does the escaping itself, so code that throws it can pass the raw text.
    EXPECT_EQ(recording::UsageError(given).what(), shown);
  }
}

TEST(ConfigFile, SetsWindowOptionsWithCommentsAndBlanks) {
  Options o;
  // Keys are the long option names without their dashes, and switches take words such as yes, on
  // and no. The volume line still gives 40: indentation, missing spaces around the equals sign and
  // a trailing comment make no difference.
  apply_config(o,
               "# my settings\r\n"
               "\n"
               "fullscreen = yes\n"
               "  volume=40   # quieter\n"
               "scaling = integer\n"
               "no-pause = on\n"
               "grab = no\n"
               "data = /srv/quobs\n",
               "zavid.conf");
  EXPECT_TRUE(o.window.fullscreen);
  EXPECT_EQ(o.window.volume, 40);
  EXPECT_EQ(o.window.scaling, Scaling::integer);
  EXPECT_FALSE(o.window.pause_on_focus_loss);
  EXPECT_FALSE(o.window.grab);
  EXPECT_EQ(o.data_dir, "/srv/quobs");
}

TEST(ConfigFile, BadLineNamesFileAndLine) {
  const std::pair<std::string, std::string> cases[] = {
      {"volume = 40\nvolume = loud\n", "f.conf:2:"},
      {"\n\nfullscreen = maybe\n", "f.conf:3:"},
      {"colour = blue\n", "f.conf:1:"},
      {"volume 40\n", "f.conf:1:"},
      {"seed = 5\n", "f.conf:1:"},  // headless options are for the command line
      {"help = yes\n", "f.conf:1:"},
  };
  for (const auto& [text, where] : cases) {
    SCOPED_TRACE(text);
    Options o;
    try {
      apply_config(o, text, "f.conf");
      ADD_FAILURE() << "accepted";
    } catch (const recording::UsageError& e) {
      // rfind with position 0 can match only at the start, so the message has to begin with the
      // file and line.
      EXPECT_EQ(std::string(e.what()).rfind(where, 0), 0u) << e.what();
    }
  }
}

TEST(ConfigFile, PathFollowsXdgThenHome) {
  // An absolute XDG directory wins. An empty or relative one is passed over in favour of .config
  // under the home directory.
  EXPECT_EQ(config_file_path("/x/cfg", "/home/a"), "/x/cfg/zavid/zavid.conf");
  EXPECT_EQ(config_file_path("", "/home/a"), "/home/a/.config/zavid/zavid.conf");
  EXPECT_EQ(config_file_path("relative", "/home/a"), "/home/a/.config/zavid/zavid.conf");
  // With neither variable set the result is empty, not a path built from nothing such as
  // "/.config/zavid/zavid.conf".
  EXPECT_EQ(config_file_path(nullptr, nullptr), "");
}

class LoadOptions : public ::testing::Test {
 protected:
  // Each call replaces the same zavid.conf. The stream is a temporary, closed at the end of its
  // statement, so the text is on disk before load_options opens the file.
  std::filesystem::path write_config(const std::string& text) {
    auto file = dir_ / "zavid.conf";
    std::ofstream(file) << text;
    return file;
  }
  testing::ScratchDir scratch_{"zavid-options"};
  // Refers into scratch_, so it must stay declared after it: members are initialised in order of
  // declaration.
  const std::filesystem::path& dir_ = scratch_.path();
};

TEST_F(LoadOptions, CommandLineWinsOverConfig) {
  // Only volume is set in both places; the other two keys must survive the command line untouched.
  auto conf = write_config("volume = 40\nfullscreen = yes\naspect = square\n");
  Options o = load_options({"--volume", "70"}, conf);
  EXPECT_EQ(o.window.volume, 70);
  EXPECT_TRUE(o.window.fullscreen);
  EXPECT_EQ(o.window.aspect, Aspect::square);
}

TEST_F(LoadOptions, MissingConfigIsFineAndHeadlessIgnoresIt) {
  EXPECT_EQ(load_options({}, dir_ / "none.conf").window.volume, 60);
  auto conf = write_config("volume = oops\n");
  // Shows that this config does fail a window run. Without that, the headless call below would not
  // prove that the file is ignored.
  EXPECT_THROW(load_options({}, conf), recording::UsageError);
  Options o = load_options({"--headless", "--frames", "2"}, conf);
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.window.volume, 60);
}

TEST_F(LoadOptions, HeadlessOptionsNeedHeadless) {
  // The last row mixes in --volume, which is fine in a window run, so it is --tone-log that gets
  // the row refused.
  for (const Args& args : {Args{"--frames", "5"}, Args{"--shot", "end:x.png"}, Args{"--no-mouse"},
                           Args{"--volume", "5", "--tone-log", "t.txt"}}) {
    SCOPED_TRACE(args[0]);
    try {
      load_options(args, {});
      ADD_FAILURE() << "accepted";
    } catch (const recording::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find("needs --headless"), std::string::npos) << e.what();
    }
    Args with = args;
    // Appended last on purpose: --headless counts wherever it stands, so the rule can be applied
    // only once all arguments are read.
    with.push_back("--headless");
    EXPECT_NO_THROW(load_options(with, {}));
  }
}

TEST_F(LoadOptions, RecordingsAreWindowRunsAndTheStateLogIsForBoth) {
  Options o = load_options({"-h"}, {});
  EXPECT_TRUE(o.help);
  o = load_options({"--record", "r.txt", "--state-log", "s.jsonl"}, {});
  EXPECT_EQ(o.record_file, "r.txt");
  EXPECT_EQ(o.state_log, "s.jsonl");
  EXPECT_EQ(load_options({"--playback", "r.txt"}, {}).playback_file, "r.txt");
  // seed_given separates a seed that was asked for from the default already held in seed, which
  // the number alone cannot tell.
  EXPECT_FALSE(load_options({"--headless"}, {}).seed_given);
  EXPECT_TRUE(load_options({"--headless", "--seed", "1"}, {}).seed_given);
  // A window run takes a seed too (else it seeds from the clock).
  Options window = load_options({"--seed", "9"}, {});
  EXPECT_TRUE(window.seed_given);
  EXPECT_EQ(window.seed, 9u);
  for (const Args& args :
       {Args{"--headless", "--record", "r.txt"}, Args{"--headless", "--playback", "r.txt"},
        Args{"--record", "a.txt", "--playback", "b.txt"}}) {
    // The second argument is traced because two of the rows share --headless as their first.
    SCOPED_TRACE(args[1]);
    EXPECT_THROW(load_options(args, {}), recording::UsageError);
  }
}

TEST_F(LoadOptions, TheDailyGameNeedsItsTableAndItsOwnSeedAndANameFits) {
  Options o = load_options({"--board", "http://127.0.0.1:8080", "--daily"}, {});
  EXPECT_TRUE(o.daily);
  auto conf = write_config("name = Zoe Q.\n");
  EXPECT_EQ(load_options({}, conf).board_name, "Zoe Q.");
  // --daily needs --board and excludes both --seed and --playback. A name is refused when empty,
  // blank, holding a tab or too long; "THIRTEEN CHARS" is 14 characters with its space.
  const std::pair<Args, const char*> refused[] = {
      {{"--daily"}, "--daily needs --board"},
      {{"--board", "http://h", "--daily", "--seed", "4"}, "does not go with --seed"},
      {{"--board", "http://h", "--daily", "--playback", "r.txt"}, "does not go with --playback"},
      {{"--name", "THIRTEEN CHARS"}, "bad value 'THIRTEEN CHARS' for --name"},
      {{"--name", "   "}, "for --name"},
      {{"--name", "a\tb"}, "for --name"},
      {{"--name", ""}, "for --name"},
  };
  for (const auto& [args, words] : refused) {
    SCOPED_TRACE(args.back());
    try {
      load_options(args, {});
      ADD_FAILURE() << "accepted";
    } catch (const recording::UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  }
}

TEST_F(LoadOptions, CommandLineMistakeReportedBeforeConfigMistake) {
  // This config would throw by itself, so a message naming --nope shows that the arguments are
  // checked first, even though config values are the ones that yield.
  auto conf = write_config("volume = oops\n");
  try {
    load_options({"--nope"}, conf);
    FAIL();
  } catch (const recording::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("--nope"), std::string::npos) << e.what();
  }
}

// QUOBS_PRESENTER picks the window's path by hand; any other value, or
// none, leaves the choice to the window. Its older name ZAVID_PRESENTER
// counts only while QUOBS_PRESENTER is unset (set but empty still wins).
TEST(Environment, PresenterVariableNamesAPathOrLeavesTheChoice) {
  using P = hosts::WindowOptions::Presenter;
  struct Case {
    // nullptr stands for an unset variable, as getenv reports it, and "" for one set to nothing.
    const char* name;
    const char* older_name;
    P want;
  };
  // Names match exactly, case included: "Surface" gives automatic, and an unknown name is not an
  // error.
  const Case cases[] = {{"renderer", nullptr, P::renderer},   {"surface", nullptr, P::surface},
                        {nullptr, nullptr, P::automatic},     {"", nullptr, P::automatic},
                        {"Surface", nullptr, P::automatic},   {"gl", nullptr, P::automatic},
                        {nullptr, "surface", P::surface},     {nullptr, "renderer", P::renderer},
                        {"renderer", "surface", P::renderer}, {"", "surface", P::automatic}};
  for (const auto& [name, older_name, want] : cases)
    EXPECT_EQ(presenter_named(name, older_name), want)
        << (name ? name : "unset") << " / " << (older_name ? older_name : "unset");
}

}  // namespace
}  // namespace quobs::app
