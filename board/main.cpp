// quobs-board: the online high-score table. Every game sent to it is
// replayed by the game itself before it counts.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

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

constexpr const char* kHelp =
    "usage: quobs-board [options]\n"
    "  --host ADDR             address to listen on (default 127.0.0.1)\n"
    "  --port N                port (default 8090; 0 takes a free one)\n"
    "  --db WHERE              a SQLite file (default board.sqlite) or\n"
    "                          postgresql://USER@HOST/DB (libpq connection URI)\n"
    "  --data DIR              the game's data files (default: data beside the program)\n"
    "  --site DIR              also serve the web build's files from DIR\n"
    "  --scratch DIR           where replays keep their tables (default: a new folder in\n"
    "                          /dev/shm, else in $TMPDIR or /tmp)\n"
    "  --workers N             replay threads (default: one per core)\n"
    "  --queue N               recordings waiting for a replay at most (default 64)\n"
    "  --rate R                recordings a second per address, on average (default 1)\n"
    "  --burst N               recordings at once per address (default 20; 0: no limit)\n"
    "  --trust-proxy ADDR      believe X-Forwarded-For from this address (repeatable)\n"
    "  --max-game-minutes M    longest game replayed (default 120)\n"
    "  --max-replay-seconds S  CPU time one replay may take (default 20)\n"
    "  --help, --version\n";

struct Args {
  board::BoardOptions board;
  std::string db = "board.sqlite";
  std::unique_ptr<recording::ScratchFolder> own_scratch;  // made here, removed at the end
};

template <class T>
T number_arg(const std::string& name, const std::string& value, T low, T high) {
  auto n = recording::parse_number<T>(value);
  if (!n || *n < low || *n > high)
    throw recording::UsageError("bad value '" + value + "' for " + name);
  return *n;
}

Args parse_args(int argc, char** argv) {
  Args a;
  std::string data, scratch;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i], value;
    if (opt == "--help") {
      std::cout << kHelp;
      std::exit(0);
    }
    if (opt == "--version") {
      std::cout << "quobs-board " << recording::game_version() << '\n';
      std::exit(0);
    }
    if (size_t eq = opt.find('='); opt.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = opt.substr(eq + 1);
      opt = opt.substr(0, eq);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      throw recording::UsageError(opt.rfind("--", 0) == 0 ? opt + " needs a value"
                                                          : "unknown argument '" + opt + "'");
    }
    if (opt == "--host")
      a.board.host = value;
    else if (opt == "--port")
      a.board.port = number_arg<int>(opt, value, 0, 65535);
    else if (opt == "--db")
      a.db = value;
    else if (opt == "--data")
      data = value;
    else if (opt == "--site")
      a.board.site_dir = value;
    else if (opt == "--scratch")
      scratch = value;
    else if (opt == "--workers")
      a.board.workers = number_arg<size_t>(opt, value, 1, 1024);
    else if (opt == "--queue")
      a.board.queue = number_arg<size_t>(opt, value, 0, 100000);
    else if (opt == "--rate")
      a.board.rate = number_arg<double>(opt, value, 0, 1e6);
    else if (opt == "--burst")
      a.board.burst = number_arg<double>(opt, value, 0, 1e6);
    else if (opt == "--trust-proxy")
      a.board.trusted_proxies.push_back(value);
    else if (opt == "--max-game-minutes")
      a.board.limits.max_game_ms = number_arg<double>(opt, value, 0.01, 24 * 60) * 60000;
    else if (opt == "--max-replay-seconds")
      a.board.limits.max_cpu_ms = number_arg<double>(opt, value, 0.01, 3600) * 1000;
    else
      throw recording::UsageError("unknown option '" + opt + "'");
  }
  if (data.empty()) {
    fs::path exe = recording::executable_dir(argv[0]);
    data = recording::folder_has_file(exe / "data", std::string(data_files::menus))
               ? (exe / "data").string()
               : recording::installed_data_dir(exe).string();
  }
  if (!recording::folder_has_file(data, std::string(data_files::menus)))
    throw recording::UsageError("no game data in '" + data + "' (--data DIR names the folder)");
  a.board.data_dir = fs::absolute(data);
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
  Args args;
  try {
    args = parse_args(argc, argv);
  } catch (const recording::UsageError& e) {
    std::cerr << "quobs-board: " << e.what() << '\n';
    return 2;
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
