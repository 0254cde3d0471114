#include "board/board_support.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/command/options.hpp"
#include "engine/data_files.hpp"
#include "menus/high_scores.hpp"
#include "recording/format.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"
#include "state/menu_table.hpp"
#include "support/autopilot.hpp"
#include "support/game_folder.hpp"
#include "support/scratch_dir.hpp"

extern char** environ;

namespace fs = std::filesystem;

namespace quobs::testing {

namespace {

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// Runs a program to its end; its exit status, or -1.
int run(const std::vector<std::string>& argv, const fs::path& out_file = "/dev/null") {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

Answer answer_of(const httplib::Result& r) {
  Answer a;
  if (!r) return a;
  a.status = r->status;
  a.text = r->body;
  for (const auto& [k, v] : r->headers) a.headers[k] = v;
  a.body = json::parse(r->body, nullptr, false);
  if (a.body.is_discarded()) a.body = nullptr;
  return a;
}

// ---- the PostgreSQL server of the tests --------------------------------

// Started on first use in a scratch folder, on a Unix socket only, owned
// by the postgres user when the tests run as root (the server refuses
// root); stopped when the test program ends.
class PostgresServer {
 public:
  static PostgresServer& get() {
    static PostgresServer server;
    return server;
  }

  // A new empty database, by its connection URI.
  std::string new_database() {
    std::lock_guard lock(mutex_);
    const std::string name = "board_test_" + std::to_string(++databases_);
    PGconn* c = PQconnectdb(uri("postgres").c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      std::string why = PQerrorMessage(c);
      PQfinish(c);
      throw std::runtime_error("cannot reach the test PostgreSQL server: " + why);
    }
    // The name is made here, never from outside input.
    PGresult* r = PQexec(c, ("CREATE DATABASE " + name).c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    std::string why = PQresultErrorMessage(r);
    PQclear(r);
    PQfinish(c);
    if (!ok) throw std::runtime_error("cannot make a test database: " + why);
    return uri(name);
  }

  ~PostgresServer() {
    if (started_)
      as_owner({bin_ + "/pg_ctl", "-D", (dir_ / "data").string(), "-m", "immediate", "-w", "stop"});
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

 private:
  PostgresServer() {
    bin_ = find_bin();
    char tmpl[] = "/tmp/quobs-pg-XXXXXX";
    if (!::mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    try {
      start();
    } catch (...) {
      std::error_code ec;
      fs::remove_all(dir_, ec);
      throw;
    }
  }

  void start() {
    port_ = 20000 + static_cast<int>(::getpid() % 20000);
    if (::geteuid() == 0) {
      if (run({"chown", "postgres:postgres", dir_.string()}) != 0)
        throw std::runtime_error("cannot give " + dir_.string() + " to the postgres user");
    }
    const fs::path log = dir_ / "init.log";
    if (as_owner({bin_ + "/initdb", "-D", (dir_ / "data").string(), "-U", "postgres",
                  "--auth=trust", "-E", "UTF8", "--no-sync"},
                 log) != 0)
      throw std::runtime_error("initdb failed: " + read_text(log));
    const std::string options = "-p " + std::to_string(port_) + " -k " + dir_.string() +
                                " -c listen_addresses='' -c fsync=on -c max_connections=200";
    if (as_owner({bin_ + "/pg_ctl", "-D", (dir_ / "data").string(), "-o", options, "-l",
                  (dir_ / "server.log").string(), "-w", "start"},
                 dir_ / "start.log") != 0)
      throw std::runtime_error("PostgreSQL did not start: " + read_text(dir_ / "start.log") +
                               read_text(dir_ / "server.log"));
    started_ = true;
  }

  static std::string find_bin() {
    std::string best;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
      if (fs::exists(e.path() / "bin/initdb") && e.path().string() > best) best = e.path();
    if (best.empty())
      throw std::runtime_error(
          "no PostgreSQL server found in /usr/lib/postgresql (install the Debian package "
          "postgresql: ./quobs deps)");
    return best + "/bin";
  }

  int as_owner(std::vector<std::string> argv, const fs::path& out = "/dev/null") {
    if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return run(argv, out);
  }

  std::string uri(const std::string& db) const {
    return "postgresql:///" + db + "?host=" + dir_.string() + "&port=" + std::to_string(port_) +
           "&user=postgres";
  }

  std::string bin_;
  fs::path dir_;
  int port_ = 0;
  bool started_ = false;
  int databases_ = 0;
  std::mutex mutex_;
};

}  // namespace

Answer post(int port, const std::string& path, const std::string& body) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60);
  return answer_of(c.Post(path.c_str(), body, "text/plain"));
}

Answer get(int port, const std::string& path) {
  httplib::Client c("127.0.0.1", port);
  c.set_read_timeout(60);
  return answer_of(c.Get(path.c_str()));
}

BoardProcess::BoardProcess(const std::string& db, const std::vector<std::string>& args) {
  // The replays' tables in memory where the machine allows, as the
  // server keeps them by default.
  std::error_code ec;
  std::string tmpl = fs::is_directory("/dev/shm", ec) ? "/dev/shm/quobs-board-replays-XXXXXX"
                                                      : (dir_ / "replays-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed: " + tmpl);
  replays_ = tmpl;
  std::vector<std::string> argv = {
      QUOBS_BOARD, "--port",         "0", "--db", db, "--data", data_dir().string(),
      "--scratch", replays_.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargs;
  for (const std::string& a : argv) cargs.push_back(const_cast<char*>(a.c_str()));
  cargs.push_back(nullptr);
  const std::string log_file = (dir_ / "log").string();
  int out[2];
  if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
  const pid_t parent = ::getpid();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The server goes with the test program, even when that one crashes.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    int err = ::open(log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (err >= 0) ::dup2(err, 2);
    ::execv(cargs[0], cargs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The first line names the address: "quobs-board: serving on http://127.0.0.1:PORT/".
  std::string line;
  char ch;
  while (::read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
  ::close(out[0]);
  size_t colon = line.rfind(':');
  if (line.find("serving on") == std::string::npos || colon == std::string::npos)
    throw std::runtime_error("quobs-board did not start: " + line + "\n" + log());
  port_ = std::stoi(line.substr(colon + 1));
}

BoardProcess::~BoardProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::error_code ec;
  fs::remove_all(replays_, ec);
}

void BoardProcess::kill9() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string BoardProcess::log() const { return read_text(dir_ / "log"); }

Database::Database(const std::string& kind) {
  if (kind == "postgresql")
    where_ = PostgresServer::get().new_database();
  else
    where_ = (dir_ / "board.sqlite").string();
}

fs::path data_dir() { return QUOBS_DATA_DIR; }

std::string data_digest() {
  static const std::string digest = recording::data_digest(pc::Dos(data_dir(), data_dir()));
  return digest;
}

namespace {

Recorded record_won_wave(const std::string& name) {
  ScratchDir dir("quobs-board-play");
  copy_game_data(data_dir(), dir.path());
  Driver d(dir.path(), 1);
  play_won_wave(d, name);
  Recorded r;
  r.score = decode_high_scores(d.machine().dos().read_file(data_files::high_scores))[0].score;
  r.text = recording::seed_line(1) + "\n" +
           recording::game_line(recording::game_version(), data_digest()) + "\n" +
           recording::table_line({}) + "\n" + d.script() + "# end " +
           recording::script_time(d.now_ms() / 1000.0) + "\n";
  return r;
}

}  // namespace

void play_won_wave(Driver& d, const std::string& name) {
  auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("the test player did not play out: ") + what);
  };
  if (!d.start()) fail("start");
  d.run_for(0.3);
  // The waves menu, "begin", the briefing's start line.
  if (!d.choose(5) || !d.choose(1) || !d.choose(6)) fail("menus");
  if (d.g().session.game_mode != MODE_WAVES) fail("no wave");
  if (!d.play([](Game& g) { return g.session.game_mode != MODE_WAVES; }, 600)) fail("play");
  if (d.g().session.wave_outcome != WaveOutcome::won) fail("the wave was lost");
  // The outcome page's way back to the main menu, then quit: the score
  // goes into the table with the name typed.
  if (!d.choose(7)) fail("outcome");
  d.press("esc");
  d.pass();
  if (d.g().menu.menu_id != menus::quit) fail("quit menu");
  if (!d.choose(1, typed(name))) fail("name");
  d.run_for(1);
}

const Recorded& won_wave(const std::string& name) {
  static std::mutex mutex;
  static std::map<std::string, Recorded> made;
  std::lock_guard lock(mutex);
  auto it = made.find(name);
  if (it == made.end()) it = made.emplace(name, record_won_wave(name)).first;
  return it->second;
}

std::string with_name(const std::string& recording, const std::string& typed_name,
                      const std::string& name) {
  if (typed_name.size() != name.size()) throw std::logic_error("names of another length");
  std::vector<std::string> lines;
  std::stringstream in(recording);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto key_of = [](char c) { return c == ' ' ? std::string("space") : std::string(1, c); };
  // The run of key lines that typed the name.
  for (size_t i = 0; i + typed_name.size() <= lines.size(); ++i) {
    bool match = true;
    for (size_t k = 0; k < typed_name.size() && match; ++k) {
      const std::string& l = lines[i + k];
      const std::string tail = " key " + key_of(typed_name[k]);
      match = l.size() > tail.size() && l.compare(l.size() - tail.size(), tail.size(), tail) == 0;
    }
    if (!match) continue;
    for (size_t k = 0; k < name.size(); ++k) {
      std::string& l = lines[i + k];
      l = l.substr(0, l.find(" key ")) + " key " + key_of(name[k]);
    }
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
  }
  throw std::logic_error("the recording does not type '" + typed_name + "'");
}

std::vector<std::pair<std::string, int32_t>> replayed_entries(const std::string& recording) {
  ScratchDir dir("quobs-board-check");
  copy_game_data(data_dir(), dir.path());
  recording::Recording r = recording::parse_recording(recording);
  const fs::path table = dir / std::string(data_files::high_scores);
  if (!r.table.empty()) write_file(table, std::string(r.table.begin(), r.table.end()));
  write_file(dir / "game.rec", recording);
  const std::string until = std::to_string(r.end_ms);
  const std::string cd = "cd '" + dir.str() + "' && exec '" + QUOBS_GAME +
                         "' --headless --input game.rec --until-ms " + until;
  run({"sh", "-c", cd});
  std::vector<std::pair<std::string, int32_t>> out;
  if (!fs::exists(table)) return out;
  std::string bytes = read_text(table);
  HighScoreTable before = decode_high_scores(r.table);
  HighScoreTable after = decode_high_scores(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  std::vector<bool> used(before.size());
  for (const HighScoreEntry& e : after) {
    bool old = false;
    for (size_t i = 0; i < before.size() && !old; ++i)
      if (!used[i] && before[i].name == e.name && before[i].score == e.score) used[i] = old = true;
    if (old) continue;
    std::string name(e.name.begin(), e.name.end());
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    out.emplace_back(name, e.score);
  }
  return out;
}

}  // namespace quobs::testing
