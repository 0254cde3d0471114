// Runs the built zavid headless in a scratch folder holding a copy of the
// game's data, as a player's scripts and the other tests do.
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "recording/folders.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace fs = std::filesystem;
using quobs::recording::folder_has_file;
using quobs::testing::read_text;

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct RunResult {
  int status = -1;
  std::string out, err;
};

class HeadlessRun : public ::testing::Test {
 protected:
  void SetUp() override { quobs::testing::copy_game_data(QUOBS_DATA_DIR, dir_); }
  void TearDown() override {
    if (HasFailure()) scratch_.keep();
  }

  // The whole game can start: menus, pictures and palette are there.
  bool have_game_data() const {
    return folder_has_file(dir_, "menu.qob") && folder_has_file(dir_, "graphics.gfx") &&
           folder_has_file(dir_, "zavid.rgb");
  }

  void write(const std::string& name, const std::string& text) {
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  // `env` goes before the command ("env -u DISPLAY ...").
  RunResult zavid(const std::string& args, const std::string& env = "") {
    std::string cmd = "cd '" + dir_.string() + "' && " + env + " '" QUOBS_GAME "' " + args +
                      " >stdout.txt 2>stderr.txt </dev/null";
    int raw = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_text(dir_ / "stdout.txt");
    r.err = read_text(dir_ / "stderr.txt");
    return r;
  }

  quobs::testing::ScratchDir scratch_{"zavid-run"};
  const fs::path& dir_ = scratch_.path();
};

TEST_F(HeadlessRun, MissingDataFileShowsTheErrorScreen53) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  // The menu file goes before the graphics mode is set, the others after.
  // Without a key the run is stopped inside the error screen's key wait;
  // with one the game ends by itself: the lines and the status are the same.
  write("key.txt", "100 key space\n");
  for (const char* missing : {"menu.qob", "graphics.gfx", "zavid.RGB"}) {
    SCOPED_TRACE(missing);
    fs::path kept = dir_ / "kept";
    fs::rename(dir_ / missing, kept);
    bool with_key = std::string(missing) != "menu.qob";
    RunResult r =
        zavid(std::string("--headless --until-ms 3000") + (with_key ? " --input key.txt" : ""));
    fs::rename(kept, dir_ / missing);
    EXPECT_EQ(r.status, 1) << r.err;
    auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    EXPECT_EQ(lines.front(), "An error has occured in ZAVID.EXE!");
    EXPECT_EQ(lines.back(), "Error code: 53");
  }
}

TEST_F(HeadlessRun, TheErrorTrapNamesWhatFailedOnStandardError) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  const std::string here = fs::canonical(dir_).string();
  {
    std::ofstream(dir_ / "menu.qob", std::ios::binary | std::ios::app) << "COLOR 15\r\n";
    RunResult r = zavid("--headless --until-ms 1000");
    EXPECT_EQ(r.status, 1);
    const std::regex line("zavid: " + here + "/menu\\.qob line [0-9]+: COLOR line without ':'\n");
    EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
    EXPECT_NE(r.out.find("Error code: 5"), std::string::npos) << r.out;
  }
  fs::remove(dir_ / "menu.qob");
  fs::create_directory(dir_ / "other");
  write("other/menu.qob", "MENU 1\r\nTITLE=x\r\n");
  RunResult r = zavid("--headless --data other --until-ms 1000");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "zavid: cannot open other/graphics.gfx (in any letter case): no such file\n");
}

TEST_F(HeadlessRun, WithoutMouseDriverTheGameRefusesAndTouchesNoScores) {
  if (!folder_has_file(dir_, "menu.qob")) GTEST_FAIL() << "no menu file in " << QUOBS_DATA_DIR;
  // A key is waiting, so the refusal's own key wait ends the run.
  write("keys.txt", "10 key space\n");
  RunResult r =
      zavid("--headless --no-mouse --input keys.txt --shot end:end.png --state-log s.jsonl");
  EXPECT_EQ(r.out, "Mouse Driver needed for quobs!\n");
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, 2);
  EXPECT_FALSE(folder_has_file(dir_, "zavid.hsc"));
  EXPECT_EQ(read_text(dir_ / "s.jsonl"), "");  // the frame loop never ran
}

TEST_F(HeadlessRun, UsageErrorsExitWithStatus2AndOneLine) {
  write("bad.txt", "0 mouse 10 10 0\n20 key enter\n30 wiggle\n");
  // A bad line that would drive the terminal if it were echoed as it is.
  write("esc.txt", "0 \x1b[2J\x1b]0;owned\x07 mouse 1 1 0\n");
  struct Case {
    const char* args;
    const char* culprit;
    const char* env = "";
  };
  const Case cases[] = {
      {"--headless --frames", "--frames"},
      {"--headless --wobble", "--wobble"},
      {"--headless --input bad.txt", "bad.txt:3:"},
      {"--headless --input missing.txt", "missing.txt"},
      {"--headless --input esc.txt", "esc.txt:1: unknown event '\\x1b[2J\\x1b]0;owned\\x07'"},
      // Endless or folder inputs are refused, not read until memory runs
      // out or taken as no script.
      {"--headless --input /dev/zero", "'/dev/zero' is larger than 64 MiB"},
      {"--headless --input a-folder", "'a-folder' is a folder"},
      {"--headless --state-log no/such/dir/s.jsonl", "no/such/dir/s.jsonl"},
      {"--volume 101", "101"},
      // A recording to show in the window is checked like a headless script.
      {"--playback bad.txt", "bad.txt:3:"},
      // A data folder that is not there, or holds no menu file, before
      // anything starts; a window run is refused the same way before any
      // window opens (no display is offered, so none could open anyway).
      {"--headless --data no/such/folder", "no/such/folder"},
      {"--headless --data empty-folder", "empty-folder"},
      {"--data no/such/folder", "no/such/folder"},
      {"--data empty-folder", "empty-folder"},
      // A data file far larger than any the game makes.
      {"--headless --data big-data", "big-data/menu.qob' is larger than 16 MiB"},
      {"--data big-data", "big-data/menu.qob' is larger than 16 MiB"},
      // The configuration file's place taken by a folder.
      {"", "configuration file", "XDG_CONFIG_HOME=\"$PWD/conf\""},
  };
  fs::create_directory(dir_ / "empty-folder");
  fs::create_directory(dir_ / "a-folder");
  fs::create_directories(dir_ / "conf" / "zavid" / "zavid.conf");
  fs::create_directory(dir_ / "big-data");
  write("big-data/menu.qob", "");
  fs::resize_file(dir_ / "big-data" / "menu.qob", (16u << 20) + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = zavid(
        c.args, std::string("env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ") + c.env);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.culprit), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << "a control byte reached the terminal";
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(HeadlessRun, VersionAndHelp) {
  RunResult v = zavid("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out.rfind("zavid ", 0), 0u) << v.out;
  EXPECT_EQ(std::count(v.out.begin(), v.out.end(), '\n'), 1);
  RunResult h = zavid("--help");
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("--headless"), std::string::npos);
}

TEST_F(HeadlessRun, TitleStaysUntilAKeyOrAClick) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  // Pressed and held: the title stays.
  write("held.txt", "500 mouse 100 100 1\n");
  RunResult r =
      zavid("--headless --input held.txt --until-ms 3000 --state-log s.jsonl --shot end:t.png");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(read_text(dir_ / "s.jsonl"), "");
  EXPECT_TRUE(fs::exists(dir_ / "t.png"));

  for (const char* input : {"700 key space\n", "500 mouse 100 100 1\n700 mouse 100 100 0\n"}) {
    write("go.txt", input);
    r = zavid("--headless --input go.txt --until-ms 3000 --state-log s.jsonl");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    auto lines = lines_of(read_text(dir_ / "s.jsonl"));
    ASSERT_FALSE(lines.empty()) << input;
    EXPECT_EQ(lines.front().rfind("{\"frame\":1,\"ms\":7", 0), 0u) << lines.front();
    EXPECT_NE(lines.front().find("\"game_mode\":1,"), std::string::npos);
  }
}

// A run started with --options has them in force from its first pass, as
// a recording's options line does; --options wins over the line.
TEST_F(HeadlessRun, OptionsGivenAreInForceFromTheFirstPass) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  write("go.txt", "0 key space\n");
  write("kept.rec", "# seed 1\n# game quobs 0.1.0 data " + std::string(64, '0') +
                        "\n# table\n# options 60 11 20\n0 key space\n# end 500\n");
  const struct {
    const char* args;
    const char* state;  // in the first pass's state
  } cases[] = {
      {"--options 40,12,3 --input go.txt", "\"gravity\":0.03,\"jump_interval\":1.5,"},
      {"--input kept.rec", "\"gravity\":0.2,\"jump_interval\":2,"},
      {"--options 40,12,3 --input kept.rec", "\"gravity\":0.03,\"jump_interval\":1.5,"},
      {"--input go.txt", "\"gravity\":0.1,\"jump_interval\":3.5,"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    RunResult r = zavid(std::string("--headless --frames 1 --state-log s.jsonl ") + c.args);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::string first = read_text(dir_ / "s.jsonl");
    EXPECT_NE(first.find(c.state), std::string::npos) << first;
  }
  for (const char* bad : {"40,12", "40,15,3", "40, 12, 3", "a,b,c"}) {
    SCOPED_TRACE(bad);
    RunResult r = zavid(std::string("--headless --options '") + bad + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("--options"), std::string::npos) << r.err;
  }
  EXPECT_EQ(zavid("--options 40,12,3").status, 2) << "a headless option";
}

TEST_F(HeadlessRun, FramesStopsAfterThatManyPasses) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  write("key.txt", "0 key enter\n");
  RunResult r =
      zavid("--headless --input key.txt --frames 25 --state-log s.jsonl --shot 25:last.png");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  auto lines = lines_of(read_text(dir_ / "s.jsonl"));
  ASSERT_EQ(lines.size(), 25u);
  for (size_t i = 0; i < lines.size(); ++i)
    EXPECT_EQ(lines[i].rfind("{\"frame\":" + std::to_string(i + 1) + ",", 0), 0u);
  EXPECT_TRUE(fs::exists(dir_ / "last.png"));
  EXPECT_EQ(r.err, "");
}

TEST_F(HeadlessRun, SameSeedAndScriptGiveIdenticalRecords) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  // Past the title, then hold the button over the menus so quobs come in
  // and bounce, with tones and particles.
  write("play.txt",
        "0 mouse 160 150 0\n"
        "200 key space\n"
        "1500 mouse 200 180 1\n"
        "2600 mouse 120 180 1\n"
        "3800 mouse 60 190 0\n");
  const std::string args =
      "--headless --seed 77 --input play.txt --until-ms 6000 --tone-log t%.txt "
      "--state-log s%.jsonl --shot 100:a%.png --shot end:e%.png";
  auto with = [&](char n) {
    std::string a = args;
    std::replace(a.begin(), a.end(), '%', n);
    return a;
  };
  RunResult r1 = zavid(with('1'));
  RunResult r2 = zavid(with('2'));
  EXPECT_EQ(r1.status, 0) << r1.out << r1.err;
  EXPECT_EQ(r2.status, 0);
  for (const char* name : {"s%.jsonl", "t%.txt", "a%.png", "e%.png"}) {
    std::string one = name, two = name;
    std::replace(one.begin(), one.end(), '%', '1');
    std::replace(two.begin(), two.end(), '%', '2');
    std::string a = read_text(dir_ / one);
    EXPECT_FALSE(a.empty()) << one;
    EXPECT_TRUE(a == read_text(dir_ / two)) << one << " differs from " << two;
  }
}

}  // namespace

namespace {

TEST_F(HeadlessRun, QuittingFromTheMenusEndsNormallyAndLeavesNoEmptyScoreFile) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  // ESC opens the quit menu; its line 1 ("yes") sits at rows 95..104.
  write("quit.txt",
        "0 mouse 160 50 0\n"
        "200 key space\n"
        "1000 key esc\n"
        "1500 mouse 160 98 0\n"
        "1600 mouse 160 98 1\n"
        "1700 mouse 160 98 0\n");
  RunResult r = zavid("--headless --input quit.txt --state-log s.jsonl");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  auto lines = lines_of(read_text(dir_ / "s.jsonl"));
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("\"quit_state\":1,"), std::string::npos);
  EXPECT_FALSE(folder_has_file(dir_, "zavid.hsc"));
}

TEST_F(HeadlessRun, TimedemoReportsFrameCostAgainstTheCopyBaseline) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  write("key.txt", "0 key space\n");
  RunResult r = zavid("--headless --input key.txt --frames 200 --timedemo");
  EXPECT_EQ(r.status, 0) << r.err;
  std::regex line(
      R"(timedemo: 200 frames in [0-9.]+ ms, [0-9.]+ us/frame, baseline [0-9.]+ us, ratio [0-9.]+\n)");
  EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
}

// Without a script the timed run plays two minutes of the busiest attract
// scene: the main menu stays up and the playfield fills with quobs.
TEST_F(HeadlessRun, TimedemoWithoutScriptPlaysTheBusyAttractScene) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  RunResult r = zavid("--headless --timedemo --state-log s.jsonl");
  EXPECT_EQ(r.status, 0) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex(R"(^timedemo: ([0-9]+) frames in )")))
      << r.out;
  const int frames = std::stoi(m[1]);
  EXPECT_GT(frames, 8300);  // two minutes at the refresh rate, less the title
  EXPECT_LE(frames, 8411);
  size_t most_quobs = 0;
  for (const std::string& line : lines_of(read_text(dir_ / "s.jsonl"))) {
    ASSERT_NE(line.find("\"game_mode\":1,"), std::string::npos);
    ASSERT_NE(line.find("\"menu_id\":1,"), std::string::npos);
    size_t quobs = 0;
    for (size_t at = line.find("\"active\":1"); at != std::string::npos;
         at = line.find("\"active\":1", at + 1))
      ++quobs;
    most_quobs = std::max(most_quobs, quobs);
  }
  EXPECT_GE(most_quobs, 6u);
}

TEST_F(HeadlessRun, RecordsThatCannotBeWrittenFailTheRun) {
  if (!have_game_data()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  write("key.txt", "0 key space\n");
  // /dev/full opens but takes no byte.
  for (const char* record :
       {"--state-log /dev/full", "--shot 3:/dev/full", "--shot end:/dev/full"}) {
    SCOPED_TRACE(record);
    RunResult r = zavid(std::string("--headless --input key.txt --frames 5 ") + record);
    EXPECT_EQ(r.status, 4);
    EXPECT_NE(r.err.find("cannot write '/dev/full'"), std::string::npos) << r.err;
  }
}

}  // namespace
