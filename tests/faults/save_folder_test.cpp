// What stands where the high-score table is kept, as the real game meets it
// at start-up: a pipe, a device, a link, a file or folder it may not write,
// a save folder that is not there. The game never blocks and never writes
// anywhere but the table; when it cannot keep scores it says so once and
// plays on, and when it stops it names what is wrong.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "menus/high_scores.hpp"
#include "shell/shell.hpp"
#include "soak/game_folder.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;
using testing::GameFolder;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// A headless host that keeps the lines the game gives the player (a
// window shows them in its title).
struct TellingHost : hosts::HeadlessHost {
  void notice(std::string_view line) override { notices.emplace_back(line); }
  std::vector<std::string> notices;
};

struct GameRun {
  int error = 0;        // the number on the error screen, 0 when none
  bool ran_on = false;  // still playing when stopped
  std::string report;   // standard error
  std::vector<std::string> notices;
};

// The real game over the data folder `data` and the save folder `save`,
// past the title and on for a few seconds.
GameRun run_game(const fs::path& data, const fs::path& save) {
  TellingHost host;
  pc::Pc machine(host, pc::Dos(data, save));
  Game g(machine);
  std::ostringstream report;
  g.error_report = &report;
  for (int i = 1; i <= 10; ++i) host.add_key(0.5 * i, pc::Key{13, 28});
  host.stop_at(6.0);
  GameRun r;
  try {
    run_program(g);
  } catch (const pc::StopRun&) {
    r.ran_on = machine.video_mode() == pc::VideoMode::vga13;
  }
  for (const std::string& line : machine.text_lines())
    if (line.rfind("Error code:", 0) == 0) r.error = std::stoi(line.substr(11));
  r.report = report.str();
  r.notices = host.notices;
  return r;
}

std::vector<uint8_t> a_table() {
  HighScoreTable t;
  for (size_t i = 0; i < t.size(); ++i) {
    t[i].name.fill(' ');
    t[i].name[0] = static_cast<uint8_t>('A' + i);
    t[i].score = 900 - static_cast<int32_t>(i) * 100;
  }
  return encode_high_scores(t, {});
}

struct SaveCase {
  const char* name;
  // Sets up the data folder and the save folder (a folder of its own
  // beside both is `elsewhere`); returns the save folder to give the game.
  std::function<fs::path(const GameFolder& data, const fs::path& save, const fs::path& elsewhere)>
      set_up;
  int error;         // 0: the game plays on
  std::string said;  // in the line on standard error (and the notice)
  std::function<void(const GameFolder&, const fs::path& save, const fs::path& elsewhere)> after;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.name; }

class SaveFolder : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveFolder, StartUpNeverBlocksAndSaysWhatIsWrong) {
  const SaveCase& c = GetParam();
  GameFolder data;
  ScratchDir save_dir{"quobs-save"}, elsewhere{"quobs-elsewhere"};
  const fs::path save = c.set_up(data, save_dir.path(), elsewhere.path());
  GameRun r = run_game(data.dir(), save);
  EXPECT_EQ(r.error, c.error);
  EXPECT_EQ(r.ran_on, c.error == 0);
  if (c.said.empty()) {
    EXPECT_EQ(r.report, "");
    EXPECT_TRUE(r.notices.empty());
  } else {
    // One line, the same on standard error and for the window's title.
    EXPECT_NE(r.report.find(c.said), std::string::npos) << r.report;
    EXPECT_EQ(std::count(r.report.begin(), r.report.end(), '\n'), 1) << r.report;
    ASSERT_EQ(r.notices.size(), 1u);
    EXPECT_EQ("zavid: " + r.notices[0] + "\n", r.report);
  }
  if (c.after) c.after(data, save_dir.path(), elsewhere.path());
}

const SaveCase kSaveCases[] = {
    {"TableIsANamedPipe",
     [](const GameFolder&, const fs::path& save, const fs::path&) {
       ::mkfifo((save / "zavid.hsc").c_str(), 0644);
       return save;
     },
     53,
     "zavid.hsc: it is a named pipe, not a file",
     {}},
    {"TableLinksToADevice",
     [](const GameFolder&, const fs::path& save, const fs::path&) {
       fs::create_symlink("/dev/null", save / "zavid.hsc");
       return save;
     },
     53,
     "zavid.hsc (a link to /dev/null): it is a device, not a file",
     {}},
    {"TableIsAFolder",
     [](const GameFolder&, const fs::path& save, const fs::path&) {
       fs::create_directory(save / "zavid.hsc");
       return save;
     },
     75,
     "zavid.hsc: it is a folder, not a file",
     {}},
    {"SaveFolderCannotBeMade",
     [](const GameFolder&, const fs::path& save, const fs::path&) { return save / "no" / "zavid"; },
     53,
     "does not exist and could not be made",
     {}},
    // A link to the player's table elsewhere is followed: read there, left
    // a link, and the table it names is not deleted at the end.
    {"TableLinksToATableElsewhere",
     [](const GameFolder&, const fs::path& save, const fs::path& elsewhere) {
       write_file(elsewhere / "mine.hsc", {});
       fs::create_symlink(elsewhere / "mine.hsc", save / "zavid.hsc");
       return save;
     },
     0, "",
     [](const GameFolder&, const fs::path& save, const fs::path& elsewhere) {
       EXPECT_TRUE(fs::is_symlink(save / "zavid.hsc"));
       EXPECT_TRUE(fs::exists(elsewhere / "mine.hsc"));
     }},
    // Nothing is made where a dangling link points; the game plays on.
    {"TableIsADanglingLink",
     [](const GameFolder&, const fs::path& save, const fs::path& elsewhere) {
       fs::create_symlink(elsewhere / "gone.hsc", save / "zavid.hsc");
       return save;
     },
     0, "which does not exist: scores won't be kept",
     [](const GameFolder&, const fs::path& save, const fs::path& elsewhere) {
       EXPECT_FALSE(fs::exists(elsewhere / "gone.hsc"));
       EXPECT_TRUE(fs::is_symlink(save / "zavid.hsc"));
     }},
    // A data folder the game may not write to sends the table to the save
    // folder: it starts from the table the data folder holds.
    {"SaveFolderStartsFromTheDataFoldersTable",
     [](const GameFolder& data, const fs::path& save, const fs::path&) {
       write_file(data / "zavid.hsc", a_table());
       return save;
     },
     0, "",
     [](const GameFolder& data, const fs::path& save, const fs::path&) {
       EXPECT_EQ(read_file(save / "zavid.hsc"), a_table());
       EXPECT_EQ(read_file(data / "zavid.hsc"), a_table());
     }},
};

INSTANTIATE_TEST_SUITE_P(BadFiles, SaveFolder, ::testing::ValuesIn(kSaveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every stop on the error screen names what failed for the window's title
// too, as it does on standard error (a full disk, say, and where).
TEST(SaveFolderReport, TheErrorScreensLineIsShownInTheTitleToo) {
  GameFolder data;
  fs::remove(data / "graphics.gfx");
  GameRun r = run_game(data.dir(), data.dir());
  EXPECT_EQ(r.error, 53);
  ASSERT_EQ(r.notices.size(), 1u);
  EXPECT_EQ("zavid: " + r.notices[0] + "\n", r.report);
}

// Runs `body` as an ordinary user in a child process (as root every file is
// writable); returns its exit status, 104 when no such user can be had.
template <class F>
int as_ordinary_user(F&& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(104);
    int status = 100;
    try {
      status = body();
    } catch (...) {
      status = 101;
    }
    ::_exit(status);
  }
  int st = 0;
  ::waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// A table the player may not write, or one in a folder the player may not
// write: the game reads it, plays, says once that scores won't be kept,
// takes a new score into the table shown for this run, and leaves the file
// exactly as it was.
TEST(SaveFolderReadOnly, ATableThatCannotBeWrittenLetsPlayGoOn) {
  struct Case {
    const char* name;
    mode_t table_mode, folder_mode;
    const char* said;
  };
  const Case cases[] = {
      {"read-only table", 0444, 0777, "zavid.hsc is read-only: scores won't be kept"},
      {"read-only folder", 0666, 0555, "is read-only: scores won't be kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameFolder data;
    const fs::path file = data / "zavid.hsc";
    write_file(file, a_table());
    for (const auto& e : fs::directory_iterator(data.dir())) ::chmod(e.path().c_str(), 0644);
    ASSERT_EQ(::chmod(file.c_str(), c.table_mode), 0);
    ASSERT_EQ(::chmod(data.dir().c_str(), c.folder_mode), 0);
    const int status = as_ordinary_user([&] {
      GameRun r = run_game(data.dir(), data.dir());
      if (r.error != 0 || !r.ran_on) return 1;
      if (r.report.find(c.said) == std::string::npos || r.notices.size() != 1) return 2;
      // A score entered in such a run is shown, and not written.
      hosts::HeadlessHost host;
      pc::Pc machine(host, pc::Dos(data.dir(), data.dir()));
      Game g(machine);
      g.back_buffer = std::make_unique<Frame>();
      if (load_high_scores(machine.dos(), g.menu.table).find(c.said) == std::string::npos) return 3;
      for (uint8_t k : {uint8_t('Z'), uint8_t(13)}) machine.push_key(pc::Key{k, 0});
      g.session.score = 5000;
      enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
      if (g.menu.table.text(menus::high_scores, 1).rfind("Z ", 0) != 0) return 4;
      return 0;
    });
    ::chmod(data.dir().c_str(), 0755);
    if (status == 104) GTEST_FAIL() << "no ordinary user to run as";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file), a_table());
    EXPECT_FALSE(fs::exists(data / "zavid.hsc.new"));
  }
}

}  // namespace
}  // namespace quobs
