#include "app/command/board.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/command/options.hpp"
#include "app/command/recorder.hpp"
#include "app/command/table_entry.hpp"
#include "pc/keyboard.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::app {
namespace {

namespace fs = std::filesystem;

TEST(BoardUrl, TakesPlainWebAddressesOnly) {
  struct Case {
    const char* url;
    bool good;
    const char* origin;
    const char* path;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8090", true, "http://127.0.0.1:8090", ""},
      {"HTTPS://scores.example.org/", true, "https://scores.example.org", ""},
      {"https://example.org/quobs/", true, "https://example.org", "/quobs"},
      {"http://[::1]:8090/a", true, "http://[::1]:8090", "/a"},
      {"ftp://example.org", false, "", ""},
      {"example.org", false, "", ""},
      {"http://", false, "", ""},
      {"http://:80", false, "", ""},
      {"http://me:secret@example.org", false, "", ""},
      {"http://example.org:0", false, "", ""},
      {"http://example.org:99999", false, "", ""},
      {"http://example.org:x", false, "", ""},
      {"http://exa mple.org", false, "", ""},
      {"http://example.org/?top=10", false, "", ""},
      {"http://example.org/#table", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::optional<BoardUrl> u = parse_board_url(c.url);
    ASSERT_EQ(u.has_value(), c.good);
    if (!u) continue;
    EXPECT_EQ(u->address.origin, c.origin);
    EXPECT_EQ(u->address.path, c.path);
  }
}

TEST(BoardUrl, ABadOneIsAUsageErrorOnTheCommandLineAndInTheFile) {
  Options o;
  apply_arguments(o, {"--board", "http://127.0.0.1:8090/"});
  EXPECT_EQ(o.board_url, "http://127.0.0.1:8090/");
  EXPECT_THROW(apply_arguments(o, {"--board", "127.0.0.1:8090"}), UsageError);
  Options c;
  apply_config(c, "board = https://example.org/quobs\n", "zavid.conf");
  EXPECT_EQ(c.board_url, "https://example.org/quobs");
  try {
    apply_config(c, "# the table\nboard = telnet://example.org\n", "zavid.conf");
    FAIL() << "a bad board line was taken";
  } catch (const UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("zavid.conf:2:"), std::string::npos) << e.what();
  }
  EXPECT_THROW(load_options({"--headless", "--board", "http://127.0.0.1:1"}, {}), UsageError);
}

TEST(BoardAnswer, EveryAnswerInPlainWordsAndWhetherTheGameWaits) {
  struct Case {
    int status;
    const char* body;
    bool stored, keep;
    const char* words;
  };
  const Case cases[] = {
      {201, R"({"id":4,"rank":3,"name":"Ada","score":1250,"stored":true})", true, false,
       "'Ada', 1250 points, is 3rd on the online table"},
      {200, R"({"id":4,"rank":1,"name":"Ada","score":1250,"duplicate":true})", true, false,
       "(it was sent before)"},
      {200, R"({"stored":false,"score":0,"reason":"no wave game"})", false, false,
       "earned no place there (0 points: no wave game)"},
      {409, R"({"error":"other_data","message":"other data files"})", false, false,
       "another version of the game or other data files"},
      {413, R"({"error":"too_large"})", false, false, "too long"},
      {400, "not json at all", false, false, "could not read it"},
      {429, R"({"error":"rate_limited"})", false, true, "in 30 seconds"},
      {503, R"({"error":"busy"})", false, true, "busy"},
      {500, R"({"error":"storage"})", false, true, "status 500"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    BoardAnswer a = read_board_answer(c.status, c.body, c.status == 429 ? "30" : "");
    EXPECT_EQ(a.stored, c.stored);
    EXPECT_EQ(a.keep, c.keep);
    EXPECT_NE(a.message.find(c.words), std::string::npos) << a.message;
    EXPECT_FALSE(a.title.empty());
  }
}

// An online table of a few lines on 127.0.0.1: it takes every recording
// under /site/api/runs and answers with a rank.
class FakeBoard {
 public:
  FakeBoard() {
    server_.Post("/site/api/runs", [this](const httplib::Request& req, httplib::Response& res) {
      received.push_back(req.body);
      res.status = 201;
      res.set_content(
          R"({"id":1,"rank":)" + std::to_string(received.size()) + R"(,"name":"Ada","score":50})",
          "application/json");
    });
    server_.Get("/site/api/runs/1/recording", [](const httplib::Request&, httplib::Response& res) {
      res.set_content("# seed 7\n0 key space\n", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~FakeBoard() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/site/"; }
  std::vector<std::string> received;

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(BoardClient, SendsUnderTheTablesPathAndFetchesARecording) {
  FakeBoard fake;
  BoardAnswer a = send_to_board(*parse_board_url(fake.url()), "# seed 1\n# end 5\n");
  EXPECT_TRUE(a.stored) << a.message;
  EXPECT_NE(a.message.find("1st"), std::string::npos) << a.message;
  ASSERT_EQ(fake.received.size(), 1u);
  EXPECT_EQ(fake.received[0], "# seed 1\n# end 5\n");
  EXPECT_EQ(fetch_text(fake.url() + "api/runs/1/recording"), "# seed 7\n0 key space\n");
  EXPECT_THROW(fetch_text(fake.url() + "api/runs/2/recording"), std::runtime_error);
}

TEST(BoardClient, ATableThatCannotBeReachedKeepsTheGame) {
  // A port nothing listens on: bound, then closed.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);
  int port = ntohs(addr.sin_port);
  BoardAnswer a =
      send_to_board(*parse_board_url("http://127.0.0.1:" + std::to_string(port)), "# seed 1\n");
  EXPECT_FALSE(a.stored);
  EXPECT_TRUE(a.keep);
  EXPECT_NE(a.message.find("cannot be reached"), std::string::npos) << a.message;
}

// Games go out oldest first; one the table does not answer waits in the
// folder with those after it, and the next run's sender sends them at once.
TEST(BoardSender, AGameNotAnsweredWaitsInTheFolderForTheNextRun) {
  testing::ScratchDir dir("board");
  fs::path outbox = dir.path() / "unsent";
  std::vector<std::string> tried, reports;
  auto report = [&](const BoardAnswer& a) { reports.push_back(a.message); };
  {
    BoardSender down(
        Outbox(outbox),
        [&](const std::string& r) {
          tried.push_back(r);
          return read_board_answer(503, "{}", "");
        },
        report);
    down.send("first\n");
    down.send("second\n");
    down.wait_idle();
  }
  // Each try stopped at the first game: the second waited behind it.
  ASSERT_FALSE(tried.empty());
  for (const std::string& t : tried) EXPECT_EQ(t, "first\n");
  EXPECT_EQ(Outbox(outbox).waiting().size(), 2u);

  tried.clear();
  {
    BoardSender up(
        Outbox(outbox),
        [&](const std::string& r) {
          tried.push_back(r);
          // The table refuses the second for good: it is not kept either.
          return r == "first\n" ? read_board_answer(201, R"({"rank":1,"score":50})", "")
                                : read_board_answer(409, "{}", "");
        },
        report);
    up.wait_idle();
  }
  EXPECT_EQ(tried, (std::vector<std::string>{"first\n", "second\n"}));
  EXPECT_TRUE(Outbox(outbox).waiting().empty());
  EXPECT_NE(reports.back().find("refused"), std::string::npos);
}

HighScoreEntry entry(const char* name, int32_t score) {
  HighScoreEntry e;
  e.name.fill(' ');
  for (size_t i = 0; name[i] && i < e.name.size(); ++i) e.name[i] = static_cast<uint8_t>(name[i]);
  e.score = score;
  return e;
}

TEST(TableEntry, TheNewEntryIsWhereTheTablesDiffer) {
  HighScoreTable before{};
  before[0] = entry("Ada", 500);
  before[1] = entry("Bob", 300);
  HighScoreTable after = before;
  after[1] = entry("Ada", 500);  // an equal score goes below the one there
  after[2] = entry("Bob", 300);
  std::optional<TableEntry> e = new_entry(before, after);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Ada");
  EXPECT_EQ(e->score, 500);
  EXPECT_EQ(e->rank, 2);
  EXPECT_FALSE(new_entry(before, before));
  HighScoreTable empty_name = before;
  empty_name[0] = entry("", 900);
  e = new_entry(before, empty_name);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "");
  EXPECT_EQ(e->rank, 1);
}

TEST(GameRecorder, AnEndedCopyLeavesTheRecordingGoing) {
  std::string written;
  GameRecorder r("# seed 9\n", [&](std::string_view t) { written += std::string(t) + "|"; });
  pc::ScriptEvent e;
  e.time = 1.5;
  e.kind = pc::ScriptEvent::Kind::key;
  e.key = pc::keys::enter;
  r.add(e);
  std::string sent = r.ended_at(2.0);
  r.add(e);
  r.end(3.0);
  EXPECT_EQ(sent, "# seed 9\n1499.999999 key enter\n# end 1999.999999\n");
  EXPECT_EQ(written, "# seed 9\n|1499.999999 key enter|1499.999999 key enter|# end 2999.999999|");
}

}  // namespace
}  // namespace quobs::app
