// quobs-board behind Debian's nginx with the settings README gives: games
// go through, and the rate limit counts each player's address, not the
// proxy's, whatever a player writes into X-Forwarded-For.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "board/board_support.hpp"
#include "board/gzip.hpp"
#include "board/wire.hpp"

namespace quobs::testing {
namespace {

namespace fs = std::filesystem;

// Binding to port 0 lets the kernel pick an unused port, and getsockname reads back which one it
// was. The socket is closed before returning, since nginx must bind the same number itself.
int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(fd);
  return ntohs(a.sin_port);
}

// nginx in a folder of its own, in front of the board on `board_port`.
class Nginx {
 public:
  // Returns only once a request has gone through nginx to the board and back, so a test can post
  // straight away; otherwise it throws with nginx's error log.
  explicit Nginx(int board_port) : port_(free_port()) {
    const std::string d = dir_.str();
    std::ofstream conf(dir_ / "nginx.conf");
    // Started as root, nginx would hand its workers to another account, which may have no access
    // to the scratch folder; this keeps them as root.
    conf << (::geteuid() == 0 ? "user root root;\n" : "") << "worker_processes 1;\n"
         << "error_log " << d << "/error.log;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log " << d << "/access.log;\n"
         << "  client_body_temp_path " << d << "/body;\n"
         << "  proxy_temp_path " << d << "/proxy;\n"
         << "  fastcgi_temp_path " << d << "/fastcgi;\n"
         << "  uwsgi_temp_path " << d << "/uwsgi;\n"
         << "  scgi_temp_path " << d << "/scgi;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_
         << ";\n"
         // README's settings, as they stand there.
         << "    client_max_body_size 21m;\n"
         << "    client_header_timeout 10s;\n"
         << "    client_body_timeout 60s;\n"
         << "    location / {\n"
         << "      proxy_pass http://127.0.0.1:" << board_port << ";\n"
         << "      proxy_http_version 1.1;\n"
         << "      proxy_set_header Connection \"\";\n"
         << "      proxy_set_header Host $host;\n"
         << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
         << "      proxy_read_timeout 90s;\n"
         << "    }\n"
         << "  }\n"
         << "}\n";
    // Closing flushes the settings to disk before the child reads them.
    conf.close();
    const std::string bin = fs::exists("/usr/sbin/nginx") ? "/usr/sbin/nginx" : "nginx";
    // With "daemon off" nginx stays in the forked process, so pid_ is the process that waitpid and
    // SIGTERM reach.
    const std::string global = "daemon off; pid " + d + "/nginx.pid;";
    pid_ = ::fork();
    // The child either becomes nginx or leaves through _exit, which skips the exit handlers and
    // buffers copied from the test. The death signal kills nginx if the test dies without running
    // the destructor.
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::execlp(bin.c_str(), bin.c_str(), "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), "-g",
               global.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Up when it answers.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      // WNOHANG gives 0 while nginx runs and its pid once it has exited, as on a refused setting
      // or a failed exec; more waiting would then be pointless.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) break;
      try {
        Wire w(port_);
        w.send(request("GET", "/api/health"));
        if (w.answer(2).status == 200) return;
      } catch (const std::exception&) {
      }
      // 200 tries with 25 ms between them make 5 s of pauses, besides the time the requests take.
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    throw std::runtime_error("nginx did not start (the Debian package nginx: ./quobs deps): " +
                             read_text(dir_ / "error.log"));
  }
  // Waiting after SIGTERM reaps the child, and has nginx gone before dir_, which holds its logs
  // and temporary files, is destroyed.
  ~Nginx() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  int port() const { return port_; }

 private:
  ScratchDir dir_{"quobs-nginx"};
  int port_;
  pid_t pid_ = -1;
};

RawAnswer post_from(int port, const std::string& from, const std::string& body,
                    std::vector<std::string> fields = {}) {
  fields.push_back("Content-Type: text/plain");
  Wire w(port, from);
  w.send(request("POST", "/api/runs", fields, body));
  return w.answer(60);
}

TEST(Nginx, GamesGoThroughAndEachPlayerHasARateOfTheirOwn) {
  Database db("sqlite");
  BoardProcess board(db.where(), {"--trust-proxy", "127.0.0.1", "--burst", "1", "--rate", "0.001"});
  Nginx nginx(board.port());
  const Recorded& game = won_wave("Ann");
  const int port = nginx.port();

  RawAnswer first = post_from(port, "127.0.0.2", game.text);
  ASSERT_EQ(first.status, 201) << first.body;
  // The same player again, however the forwarding is dressed up.
  EXPECT_EQ(post_from(port, "127.0.0.2", with_name(game.text, "Ann", "Bea")).status, 429);
  EXPECT_EQ(post_from(port, "127.0.0.2", with_name(game.text, "Ann", "Bea"),
                      {"X-Forwarded-For: 198.51.100.7"})
                .status,
            429);
  // Another player is not held back by the first, even claiming to be them.
  RawAnswer other =
      post_from(port, "127.0.0.3", another_game(with_name(game.text, "Ann", "Cat"), 1),
                {"X-Forwarded-For: 127.0.0.2"});
  EXPECT_EQ(other.status, 201) << other.body;
  // A compressed game comes through as it was sent.
  RawAnswer packed =
      post_from(port, "127.0.0.4", board::gzip(another_game(with_name(game.text, "Ann", "Dot"), 2)),
                {"Content-Encoding: gzip"});
  EXPECT_EQ(packed.status, 201) << packed.body;
  // Asked of the board directly: Ann, Cat and Dot are in, and the two refused posts as Bea left
  // nothing.
  Answer table = get(board.port(), "/api/table");
  EXPECT_EQ(table.body["total"], 3);
}

}  // namespace
}  // namespace quobs::testing
