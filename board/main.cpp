// quobs-board: the online high-score table. Every game sent to it is
// replayed by the game itself before it counts.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "board/admin.hpp"
#include "board/server.hpp"
#include "board/storage.hpp"
#include "engine/data_files.hpp"
#include "recording/folders.hpp"
#include "recording/scratch_folder.hpp"
#include "recording/user_input.hpp"
#include "recording/version.hpp"

namespace fs = std::filesystem;
using namespace quobs;

namespace {

struct Args {
  board::BoardOptions board;
  std::string db;
  std::unique_ptr<recording::ScratchFolder> own_scratch;  // made here, removed at the end
};

// The command line, with the folders it leaves out looked up; nothing
// when it asked for the help or the version, which are printed.
std::optional<Args> parse_args(int argc, char** argv) {
  board::BoardCommand c =
      board::parse_board_command(std::vector<std::string>(argv + 1, argv + argc));
  if (c.help) {
    std::cout << board::board_help_text();
    return std::nullopt;
  }
  if (c.version) {
    std::cout << "quobs-board " << recording::game_version() << '\n';
    return std::nullopt;
  }
  Args a{c.board, c.db, nullptr};
  std::string data = c.data, scratch = c.scratch;
  if (data.empty()) {
    fs::path exe = recording::executable_dir(argv[0]);
    data = recording::folder_has_file(exe / "data", std::string(data_files::menus))
               ? (exe / "data").string()
               : recording::installed_data_dir(exe).string();
  }
  if (!recording::folder_has_file(data, std::string(data_files::menus)))
    throw recording::UsageError("no game data in '" + data + "' (--data DIR names the folder)");
  a.board.data_dir = fs::absolute(data);
  a.board.daily_secret =
      board::daily_secret(c.daily_secret_file, std::getenv("QUOBS_BOARD_SECRET"));
  if (!a.board.site_dir.empty() && !fs::is_directory(a.board.site_dir))
    throw recording::UsageError("--site '" + a.board.site_dir.string() + "' is not a folder");
  if (scratch.empty()) {
    // In memory when the machine has a memory file system: the game syncs
    // its table to disk whenever it writes it, and a replay's table is
    // thrown away.
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    std::string base = ::access("/dev/shm", W_OK) == 0 && fs::is_directory("/dev/shm", ec)
                           ? "/dev/shm"
                           : (tmp && *tmp ? tmp : "/tmp");
    try {
      a.own_scratch = std::make_unique<recording::ScratchFolder>(base, "quobs-board-");
    } catch (const std::runtime_error& e) {
      throw recording::UsageError(std::string("cannot make a scratch folder: ") + e.what());
    }
    scratch = a.own_scratch->path().string();
  }
  a.board.scratch_dir = scratch;
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "admin")
    return board::run_admin(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  Args args;
  try {
    auto parsed = parse_args(argc, argv);
    if (!parsed) return 0;
    args = std::move(*parsed);
  } catch (const recording::UsageError& e) {
    std::cerr << "quobs-board: " << e.what() << '\n';
    return 2;  // a usage error, as for the game
  }
  // SIGINT and SIGTERM end the server cleanly: answers under way are
  // finished first. They are taken by one thread of their own.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  int status = 0;
  try {
    board::Board server(args.board, board::open_storage(args.db), std::cerr);
    int port = server.bind();
    std::cout << "quobs-board: serving on http://" << args.board.host << ":" << port << "/"
              << std::endl;
    std::thread waiter([&] {
      int sig = 0;
      sigwait(&stop_signals, &sig);
      server.stop();
    });
    server.serve();
    // serve() also returns when listening fails: wake the waiter either way.
    // The signal is blocked in every thread, so it only ends the waiter's
    // sigwait, never a thread.
    pthread_kill(waiter.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    waiter.join();
  } catch (const std::exception& e) {
    std::cerr << "quobs-board: " << e.what() << '\n';
    status = 1;
  }
  return status;
}
