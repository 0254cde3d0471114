// A PostgreSQL server of a test program's (or a benchmark's) own: made in
// a scratch folder on first use, reachable on a Unix socket only, stopped
// and removed when the program ends.
#pragma once

#include <fcntl.h>
#include <libpq-fe.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"

extern char** environ;

namespace quobs::testing {

// Runs a program to its end; its exit status, or -1.
inline int run_program(const std::vector<std::string>& argv,
                       const std::filesystem::path& out_file = "/dev/null") {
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
    const std::string name = "quobs_" + std::to_string(++databases_);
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
    std::filesystem::remove_all(dir_, ec);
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
      std::filesystem::remove_all(dir_, ec);
      throw;
    }
  }

  void start() {
    port_ = 20000 + static_cast<int>(::getpid() % 20000);
    if (::geteuid() == 0) {
      if (run_program({"chown", "postgres:postgres", dir_.string()}) != 0)
        throw std::runtime_error("cannot give " + dir_.string() + " to the postgres user");
    }
    const std::filesystem::path log = dir_ / "init.log";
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
    for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec))
      if (std::filesystem::exists(e.path() / "bin/initdb") && e.path().string() > best)
        best = e.path();
    if (best.empty())
      throw std::runtime_error(
          "no PostgreSQL server found in /usr/lib/postgresql (install the Debian package "
          "postgresql: ./quobs deps)");
    return best + "/bin";
  }

  int as_owner(std::vector<std::string> argv, const std::filesystem::path& out = "/dev/null") {
    if (::geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "postgres", "--"});
    return run_program(argv, out);
  }

  std::string uri(const std::string& db) const {
    return "postgresql:///" + db + "?host=" + dir_.string() + "&port=" + std::to_string(port_) +
           "&user=postgres";
  }

  std::string bin_;
  std::filesystem::path dir_;
  int port_ = 0;
  bool started_ = false;
  int databases_ = 0;
  std::mutex mutex_;
};

}  // namespace quobs::testing
