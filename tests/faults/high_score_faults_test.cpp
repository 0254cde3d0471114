// The high-score file under faults: the game killed while it writes, a
// disk that fills up, a folder the game may not write to. Afterwards the
// file is always exactly the old table or the new one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "menus/high_scores.hpp"
#include "shell/shell.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

namespace fs = std::filesystem;

using testing::ScratchDir;

std::vector<uint8_t> read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The table after `m` scores 1, 2, ..., m were entered by the player "AB":
// the best nine, best first, and empty records below them.
std::vector<uint8_t> table_after(int m) {
  HighScoreTable t;
  for (int i = 0; i < 9 && m - i >= 1; ++i) {
    t[i].name.fill(' ');
    t[i].name[0] = 'A';
    t[i].name[1] = 'B';
    t[i].score = m - i;
  }
  return encode_high_scores(t, {});
}

// Which m the bytes are the table of, if any.
std::optional<int> which_table(const std::vector<uint8_t>& bytes) {
  if (bytes.size() != 144) return std::nullopt;
  int m = decode_high_scores(bytes)[0].score;
  if (m < 0 || table_after(m) != bytes) return std::nullopt;
  return m;
}

// A game on the headless PC whose save folder is `dir`.
struct Player {
  explicit Player(const fs::path& dir) : machine(host, pc::Dos(dir, dir)), g(machine) {
    g.back_buffer = std::make_unique<Frame>();
    g.background_buffer = std::make_unique<Frame>();
  }
  // Enters `score` through the game's own flow, typing the name "AB".
  void enter(int32_t score) {
    for (uint8_t c : {uint8_t('A'), uint8_t('B'), uint8_t(13)}) machine.push_key(pc::Key{c, 0});
    g.session.score = score;
    enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
  }
  hosts::HeadlessHost host;
  pc::Pc machine;
  Game g;
};

// Runs `body` in a child process and returns its exit status (or -signal).
template <class F>
int in_child(F&& body) {
  pid_t pid = ::fork();
  if (pid == 0) {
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
  return WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
}

// The error trap's screen for a write failure: the child shows it and exits
// with the error number it printed.
int error_number_on_screen(Player& p, int16_t number) {
  p.machine.push_key(pc::Key{13, 28});  // the error screen waits for a key
  error_screen(p.g, number);
  for (const std::string& line : p.machine.text_lines()) {
    if (line.rfind("Error code:", 0) == 0) return std::stoi(line.substr(11));
  }
  return 102;
}

TEST(HighScoreKill, FileIsAlwaysTheOldTableOrTheNewOne) {
  ScratchDir dir{"quobs-faults"};
  const fs::path file = dir.path() / "zavid.hsc";
  std::mt19937 rng(20240611);
  int last = 0;  // the last table seen in the file
  int kills_mid_run = 0;
  for (int round = 0; round < 150; ++round) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child enters ever higher scores through the game's own flow
      // until it is killed; each one rewrites the whole file.
      try {
        Player p(dir.path());
        for (int m = last + 1;; ++m) p.enter(m);
      } catch (...) {
      }
      ::_exit(1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    ::kill(pid, SIGKILL);
    int st = 0;
    ::waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFSIGNALED(st)) << "the writer stopped by itself in round " << round;
    kills_mid_run += 1;

    ASSERT_TRUE(fs::exists(file) || last == 0) << "file missing after round " << round;
    if (!fs::exists(file)) continue;
    std::vector<uint8_t> bytes = read_bytes(file);
    if (bytes.empty() && last == 0) continue;  // created empty, nothing written yet
    std::optional<int> m = which_table(bytes);
    ASSERT_TRUE(m.has_value()) << "round " << round << ": the file holds " << bytes.size()
                               << " bytes that are no table the game wrote";
    ASSERT_GE(*m, last) << "round " << round << ": an older table came back";
    last = *m;
  }
  EXPECT_EQ(kills_mid_run, 150);
  EXPECT_GT(last, 0) << "no write ever completed; the kill timing is too short";

  // The file the kills left behind is read like any other, and the next
  // score is entered on top of it.
  Player p(dir.path());
  load_high_scores(p.g.pc.dos(), p.g.menu.table);
  p.enter(last + 1);
  EXPECT_EQ(read_bytes(file), table_after(last + 1));
}

// A write that fails part-way (the disk fills up) shows the error screen
// with "disk full" and leaves the old file as it was.
TEST(HighScoreWriteFailure, FullDiskShowsErrorAndKeepsOldFile) {
  ScratchDir dir{"quobs-faults"};
  const fs::path file = dir.path() / "zavid.hsc";
  {
    Player p(dir.path());
    for (int m = 1; m <= 3; ++m) p.enter(m);
  }
  const std::vector<uint8_t> old = read_bytes(file);
  ASSERT_EQ(which_table(old), 3);

  int status = in_child([&] {
    // Files may grow to 100 bytes only: the table's 144 do not fit.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{100, 100};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return 103;
    Player p(dir.path());
    try {
      p.enter(4);
    } catch (const pc::DosError& e) {
      return error_number_on_screen(p, e.number);
    }
    return 0;
  });
  EXPECT_EQ(status, pc::err::disk_full);
  EXPECT_EQ(read_bytes(file), old);
  // No half-written file is left beside it.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().filename(), "zavid.hsc") << "left behind: " << e.path();
}

// A save folder the game may not write into: the error screen with
// "permission denied", the old file untouched. As root every folder is
// writable, so the child gives up root first; without that the test skips.
TEST(HighScoreWriteFailure, ReadOnlyFolderShowsErrorAndKeepsOldFile) {
  ScratchDir dir{"quobs-faults"};
  const fs::path file = dir.path() / "zavid.hsc";
  {
    Player p(dir.path());
    for (int m = 1; m <= 2; ++m) p.enter(m);
  }
  const std::vector<uint8_t> old = read_bytes(file);
  // The file itself stays writable; only the folder is closed.
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);

  int status = in_child([&] {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return 104;
    if (::access(dir.path().c_str(), W_OK) == 0) return 104;
    Player p(dir.path());
    try {
      p.enter(3);
    } catch (const pc::DosError& e) {
      return error_number_on_screen(p, e.number);
    }
    return 0;
  });
  ::chmod(dir.path().c_str(), 0755);
  if (status == 104) GTEST_FAIL() << "cannot make a folder read-only for this user";
  EXPECT_EQ(status, pc::err::permission_denied);
  EXPECT_EQ(read_bytes(file), old);
}

// A save "folder" that is a file: nothing can be created in it.
TEST(HighScoreWriteFailure, SaveFolderThatIsAFileShowsError) {
  ScratchDir dir{"quobs-faults"};
  const fs::path not_a_folder = dir.path() / "plain";
  std::ofstream(not_a_folder) << "x";
  Player p(not_a_folder);
  try {
    load_high_scores(p.g.pc.dos(), p.g.menu.table);
    FAIL() << "reading the table from a file path succeeded";
  } catch (const pc::DosError& e) {
    EXPECT_EQ(e.number, pc::err::path_not_found);
  }
}

}  // namespace
}  // namespace quobs
