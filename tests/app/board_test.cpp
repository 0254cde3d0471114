#include "app/command/board.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "app/command/options.hpp"
#include "compression/gzip.hpp"
#include "pc/keyboard.hpp"
#include "recording/game_recorder.hpp"
#include "recording/table_entry.hpp"
#include "support/dribbling_table.hpp"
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
  EXPECT_THROW(apply_arguments(o, {"--board", "127.0.0.1:8090"}), recording::UsageError);
  Options c;
  apply_config(c, "board = https://example.org/quobs\n", "zavid.conf");
  EXPECT_EQ(c.board_url, "https://example.org/quobs");
  try {
    apply_config(c, "# the table\nboard = telnet://example.org\n", "zavid.conf");
    FAIL() << "a bad board line was taken";
  } catch (const recording::UsageError& e) {
    EXPECT_NE(std::string(e.what()).find("zavid.conf:2:"), std::string::npos) << e.what();
  }
  EXPECT_THROW(load_options({"--headless", "--board", "http://127.0.0.1:1"}, {}),
               recording::UsageError);
}

WebAnswer json_answer(int status, std::string body, std::string retry_after = "") {
  WebAnswer a;
  a.status = status;
  a.content_type = "application/json";
  a.body = std::move(body);
  a.retry_after = std::move(retry_after);
  return a;
}

TEST(BoardAnswer, EveryAnswerInPlainWordsAndWhetherTheGameWaits) {
  struct Case {
    int status;
    const char* type;
    const char* body;
    bool stored, keep;
    const char* words;
  };
  const char* json = "application/json";
  const Case cases[] = {
      {201, json, R"({"id":4,"rank":3,"name":"Ada","score":1250,"stored":true})", true, false,
       "'Ada', 1250 points, is 3rd on the online table"},
      {200, "Application/JSON; charset=utf-8",
       R"({"id":4,"rank":1,"name":"Ada","score":1250,"stored":true,"duplicate":true})", true, false,
       "(it was sent before)"},
      {200, json, R"({"stored":false,"score":0,"reason":"no wave game"})", false, false,
       "earned no place there (0 points: no wave game)"},
      {409, json, R"({"error":"other_data","message":"other data files"})", false, false,
       "another version of the game or other data files"},
      // A run's recording holds its earlier games too: the words are the
      // last result's, in that table's units.
      {201, json,
       R"({"id":4,"rank":2,"name":"Ada","score":1250,"table":"waves","stored":true,
           "results":[{"table":"waves","value":1250,"stored":true,
                       "entry":{"id":4,"rank":2,"name":"Ada","table":"waves","value":1250}},
                      {"table":"challenge 25","value":84,"stored":true,
                       "entry":{"id":5,"rank":7,"name":"Ada","table":"challenge 25","value":84}}]})",
       true, false, "'Ada', 84% saved, is 7th on the online table (the challenge of 25 quobs)"},
      {201, json,
       R"({"id":6,"rank":1,"name":"Bo","stored":true,"results":[{"table":"time trial 10",
           "value":41.25,"stored":true,"entry":{"id":6,"rank":1,"name":"Bo","table":"time trial 10",
           "value":41.25}}]})",
       true, false,
       "'Bo', 41.2 seconds, is 1st on the online table (the time trial to 10 quobs home)"},
      {201, json, R"({"id":8,"rank":1,"name":"Cy","score":90,"stored":true,"flagged":true})", true,
       false, "lists it nowhere until its operator has looked at it"},
      {409, json, R"({"error":"name_taken","name":"Ada"})", false, false,
       "another player keeps the name 'Ada' on this table"},
      {413, json, R"({"error":"too_large"})", false, false, "too long"},
      {400, json, R"({"error":"not_a_recording"})", false, false, "could not read it"},
      {429, json, R"({"error":"rate_limited"})", false, true, "in 30 seconds"},
      {503, json, R"({"error":"busy"})", false, true, "busy"},
      {500, json, R"({"error":"storage"})", false, true, "status 500"},
      // What is not the table's own answer is never final: a network's
      // sign-in page, a proxy's error page, JSON of another kind.
      {200, "text/html", "<html>Sign in to the hotel's Wi-Fi</html>", false, true,
       "(status 200, text/html) is not the online table's"},
      {200, json, R"({"rank":1,"score":50})", false, true, "is not the online table's"},
      {201, json, R"({"stored":true,"score":50})", false, true, "is not the online table's"},
      {200, json, R"({"stored":false})", false, true, "is not the online table's"},
      {200, json, R"(["stored",true])", false, true, "is not the online table's"},
      {200, json, "{\"stored\":true,\"rank\":1", false, true, "is not the online table's"},
      {200, "", R"({"stored":true,"rank":1,"score":50})", false, true, "(status 200, no type)"},
      {413, "text/html", "<html>413 Request Entity Too Large</html>", false, true,
       "is not the online table's"},
      {400, "text/plain", "not json at all", false, true, "is not the online table's"},
      {409, json, R"({"message":"no error field"})", false, true, "is not the online table's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    WebAnswer w = json_answer(c.status, c.body, c.status == 429 ? "30" : "");
    w.content_type = c.type;
    BoardAnswer a = read_board_answer(w);
    EXPECT_EQ(a.stored, c.stored);
    EXPECT_EQ(a.keep, c.keep);
    EXPECT_NE(a.message.find(c.words), std::string::npos) << a.message;
    EXPECT_FALSE(a.title.empty());
  }
}

TEST(BoardAnswer, NamesTheEntryOfTheGameJustSentForItsPlace) {
  WebAnswer w = json_answer(201, R"({"id":4,"rank":2,"name":"Ada","score":1250,"stored":true,
      "results":[{"table":"waves","value":1250,"stored":true},
                 {"table":"daily 2027-01-03","value":84,"stored":true,
                  "entry":{"id":9,"rank":3,"name":"Ada","table":"daily 2027-01-03","value":84}}]})");
  BoardAnswer a = read_board_answer(w);
  ASSERT_TRUE(a.entry);
  EXPECT_EQ(*a.entry, 9);
  EXPECT_EQ(a.table, "daily 2027-01-03");
  // A flagged game is in no list: it has no place to show.
  a = read_board_answer(
      json_answer(201, R"({"id":4,"rank":2,"name":"Ada","score":1,"stored":true,"flagged":true})"));
  EXPECT_FALSE(a.entry);
}

TEST(BoardPlace, TheEntriesAroundTheGameWithItMarked) {
  const std::string around = R"({"table":"challenge 25","total":40,"focus":12,"entries":[
      {"id":11,"rank":6,"name":"Zed","value":88,"score":88},
      {"id":12,"rank":7,"name":"Ada\u001b[2J","value":84,"score":84},
      {"id":13,"rank":8,"name":"Bo","value":80,"score":80}]})";
  std::vector<std::string> lines = place_lines_of(around, 12);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "the online table of the challenge of 25 quobs, 40 games:");
  EXPECT_NE(lines[1].find("6  Zed"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[1].find("your game"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2].rfind(">", 0), 0u) << lines[2];
  EXPECT_NE(lines[2].find("84% saved  <- your game"), std::string::npos) << lines[2];
  // A name's control characters never reach the terminal.
  EXPECT_EQ(lines[2].find('\x1b'), std::string::npos) << lines[2];
  // A daily table counts in the units of the day's mode.
  std::vector<std::string> day = place_lines_of(
      R"({"table":"daily 2027-01-03","entries":[{"id":3,"rank":1,"name":"Ada","value":41.5}]})", 3,
      "time trial 10");
  ASSERT_EQ(day.size(), 2u);
  EXPECT_NE(day[1].find("41.5 seconds"), std::string::npos) << day[1];
  for (const char* junk : {"", "[]", R"({"entries":"no"})", R"({"entries":[]})", "<html>"})
    EXPECT_TRUE(place_lines_of(junk, 1).empty()) << junk;
}

TEST(BoardDaily, ReadsTheDaysGameAndRefusesAnAnswerWithoutOne) {
  DailyGame d = read_daily(R"({"date":"2027-01-03","table":"daily 2027-01-03","mode":"challenge",
      "target":"challenge 25","seed":4000000000,"ends":"2027-01-04T00:00:00Z","grace_minutes":60})");
  EXPECT_EQ(d.seed, 4000000000u);
  EXPECT_EQ(d.table, "daily 2027-01-03");
  EXPECT_EQ(d.words(), "the challenge of 25 quobs");
  d.mode = "waves";
  d.target = "waves";
  EXPECT_EQ(d.words(), "a wave game from the first wave");
  for (const char* bad : {R"({"error":"no_daily"})", "<html></html>",
                          R"({"date":"2027-01-03","table":"t","mode":"waves","target":"waves",
                              "ends":"e","seed":4294967296})",
                          R"({"date":"2027-01-03","table":"t","mode":"waves","target":"waves",
                              "ends":"e","seed":-1})"})
    EXPECT_THROW(read_daily(bad), std::runtime_error) << bad;
}

TEST(BoardKey, MadeOnceWithModeSixHundredAndReadAfter) {
  testing::ScratchDir dir("board-key");
  const fs::path file = dir.path() / "zavid" / "board.key";
  const std::string made = board_key(file);
  EXPECT_EQ(made.size(), 64u);
  EXPECT_EQ(made.find_first_not_of("0123456789abcdef"), std::string::npos) << made;
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(board_key(file), made);
  // Another file, another key.
  EXPECT_NE(board_key(dir.path() / "other.key"), made);
  // A key copied from another computer is read as it is, its case aside.
  std::string upper = made;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  std::ofstream(dir.path() / "copied.key") << upper << "\n";
  EXPECT_EQ(board_key(dir.path() / "copied.key"), made);
  // A file that holds no key is never taken for one, nor replaced.
  std::ofstream(dir.path() / "junk.key") << "not a key\n";
  EXPECT_THROW(board_key(dir.path() / "junk.key"), std::runtime_error);
  std::ifstream junk(dir.path() / "junk.key");
  std::string kept;
  std::getline(junk, kept);
  EXPECT_EQ(kept, "not a key");
}

// The key and the options kept go beside zavid.conf, and nowhere when
// there is no configuration folder: never into the folder the game was
// started from.
TEST(BoardKey, KeptInTheConfigurationFolderOrNowhere) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;  // "": nothing is kept
  };
  const Case cases[] = {
      {"/xdg", "/home/ada", "/xdg/zavid/"},
      {nullptr, "/home/ada", "/home/ada/.config/zavid/"},
      {"relative", "/home/ada", "/home/ada/.config/zavid/"},
      {nullptr, nullptr, ""},
      {"", "", ""},
      {"relative", nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.xdg ? c.xdg : "(unset)") + " " + (c.home ? c.home : "(unset)"));
    const fs::path config = config_file_path(c.xdg, c.home);
    for (const char* name : {"board.key", "options"}) {
      const fs::path file = config_folder_file(config, name);
      EXPECT_EQ(file.string(), *c.folder ? std::string(c.folder) + name : std::string());
    }
  }
}

TEST(BoardAnswer, ARedirectIsNotFollowedAndTheGameWaits) {
  for (int status : {301, 302, 303, 307, 308}) {
    SCOPED_TRACE(status);
    WebAnswer w = json_answer(status, R"({"stored":true,"rank":1,"score":50})");
    w.location = "http://192.168.1.1/\x1b[2Jcollect";
    BoardAnswer a = read_board_answer(w);
    EXPECT_FALSE(a.stored);
    EXPECT_TRUE(a.keep);
    EXPECT_NE(a.message.find("not followed"), std::string::npos) << a.message;
    EXPECT_NE(a.message.find("'http://192.168.1.1/\\x1b[2Jcollect'"), std::string::npos)
        << a.message;
  }
}

// Whatever the table puts in its words reaches the terminal as plain text.
TEST(BoardAnswer, TextFromTheTableIsMadeSafeForATerminal) {
  BoardAnswer a = read_board_answer(json_answer(
      201,
      R"({"stored":true,"rank":2,"score":9,"name":"\u001b]0;owned\u0007Ada\u001b[2J\r\n\u202e"})"));
  EXPECT_TRUE(a.stored);
  EXPECT_EQ(a.message.find('\x1b'), std::string::npos);
  EXPECT_NE(a.message.find("'\\x1b]0;owned\\x07Ada\\x1b[2J\\x0d\\x0a\\xe2\\x80\\xae'"),
            std::string::npos)
      << a.message;
  a = read_board_answer(json_answer(
      200, R"({"stored":false,"score":0,"reason":")" + std::string(5000, 'x') + R"("})"));
  EXPECT_LT(a.message.size(), 400u) << "a long reason is cut short";
  a = read_board_answer(json_answer(409, R"({"error":"x","message":"\u009b31mred"})"));
  EXPECT_NE(a.message.find("(\\xc2\\x9b31mred)"), std::string::npos) << a.message;
}

// The escapes themselves are CommandLine.UsageLinesShowControlBytesEscaped's.
TEST(PlainText, CutsLongTextBetweenCharacters) {
  const std::tuple<std::string, size_t, std::string> cases[] = {
      {"abc", 3, "abc"},
      {"abcdef", 3, "abc..."},
      {"ab\xc3\xa9", 3, "ab..."},                          // not inside the two bytes of an e
      {"\xe6\x97\xa5\xe6\x9c\xac", 4, "\xe6\x97\xa5..."},  // nor inside a CJK character
      {"\x1b\x1b\x1b", 2, "\\x1b\\x1b..."},
  };
  for (const auto& [in, limit, out] : cases) {
    SCOPED_TRACE(out);
    EXPECT_EQ(plain_text(in, limit), out);
  }
}

// An online table of a few lines on 127.0.0.1: it takes every recording
// under /site/api/runs and answers with a rank. Beside it, what a client
// may meet on the way: /plain takes no compressed body, /portal is a
// network's sign-in page, /moved sends everything on to /site.
class FakeBoard {
 public:
  FakeBoard() {
    auto take = [this](const httplib::Request& req, httplib::Response& res) {
      // The server inflates a compressed body before it gets here.
      received.push_back(req.body);
      encodings.push_back(req.get_header_value("Content-Encoding"));
      keys.push_back(req.get_header_value("X-Quobs-Key"));
      names.push_back(req.has_param("name") ? req.get_param_value("name") : "(none)");
      sent_bytes.push_back(std::stoul("0" + req.get_header_value("Content-Length")));
      res.status = 201;
      res.set_content(R"({"id":1,"rank":)" + std::to_string(received.size()) +
                          R"(,"name":"Ada","score":50,"stored":true})",
                      "application/json");
    };
    server_.Post("/site/api/runs", take);
    server_.Post("/plain/api/runs", [take](const httplib::Request& req, httplib::Response& res) {
      if (!req.has_header("Content-Encoding")) return take(req, res);
      res.status = 415;
      res.set_content(R"({"error":"encoding"})", "application/json");
    });
    auto portal = [](const httplib::Request&, httplib::Response& res) {
      res.set_content("<html><form>Sign in</form></html>", "text/html; charset=utf-8");
    };
    server_.Post("/portal/api/runs", portal);
    server_.Get("/portal/recording", portal);
    auto moved = [this](const httplib::Request& req, httplib::Response& res) {
      res.status = req.method == "POST" ? 307 : 302;
      res.set_header("Location",
                     url() + (req.method == "POST" ? "api/runs" : "api/runs/1/recording"));
      res.set_content(R"({"stored":true,"rank":1,"score":50})", "application/json");
    };
    server_.Post("/moved/api/runs", moved);
    server_.Get("/moved/recording", moved);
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
  std::string root() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string url() const { return root() + "/site/"; }
  std::vector<std::string> received, encodings, keys, names;
  std::vector<size_t> sent_bytes;  // as they came, compressed or not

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
  EXPECT_EQ(fake.encodings[0], "gzip");
  EXPECT_EQ(fetch_text(fake.url() + "api/runs/1/recording", 100, "recording"),
            "# seed 7\n0 key space\n");
  EXPECT_THROW(fetch_text(fake.url() + "api/runs/2/recording", 100, "recording"),
               std::runtime_error);
}

TEST(BoardClient, SendsThePlayersKeyAndTheNameForGamesThatAskNone) {
  FakeBoard fake;
  const std::string key(64, 'a');
  send_to_board(*parse_board_url(fake.url()), "# seed 1\n# end 5\n", {},
                {.key = key, .name = "Zoë & Co"});
  send_to_board(*parse_board_url(fake.url()), "# seed 1\n# end 5\n");
  ASSERT_EQ(fake.keys.size(), 2u);
  EXPECT_EQ(fake.keys[0], key);
  EXPECT_EQ(fake.names[0], "Zoë & Co");
  EXPECT_EQ(fake.keys[1], "");
  EXPECT_EQ(fake.names[1], "(none)");
}

TEST(BoardClient, OnlyTheTablesOwnAnswerTakesTheGameAway) {
  struct Case {
    const char* path;
    bool stored, keep;
    const char* words;
    std::vector<std::string> encodings;  // of the games /site and /plain took
  };
  const Case cases[] = {
      {"/plain", true, false, "1st on the online table", {""}},
      {"/portal", false, true, "(status 200, text/html) is not the online table's", {}},
      {"/moved", false, true, "(status 307, to 'http://127.0.0.1:", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FakeBoard fake;
    const std::string recording = "# seed 1\n" + std::string(3000, '#') + "\n# end 5\n";
    BoardAnswer a = send_to_board(*parse_board_url(fake.root() + c.path), recording);
    EXPECT_EQ(a.stored, c.stored) << a.message;
    EXPECT_EQ(a.keep, c.keep) << a.message;
    EXPECT_NE(a.message.find(c.words), std::string::npos) << a.message;
    EXPECT_EQ(fake.encodings, c.encodings);
    for (const std::string& r : fake.received) EXPECT_EQ(r, recording);
  }
  FakeBoard fake;
  const std::pair<const char*, const char*> fetches[] = {
      {"/moved/recording", "answered 302 (a redirect to 'http://127.0.0.1:"},
      {"/portal/recording", "the answer is a web page (text/html), not a recording"},
  };
  for (const auto& [path, words] : fetches) {
    SCOPED_TRACE(path);
    try {
      fetch_text(fake.root() + path, 100, "recording");
      ADD_FAILURE() << "taken";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(words), std::string::npos) << e.what();
    }
  }
}

TEST(BoardClient, CompressesWhatItSends) {
  std::string recording = "# seed 1\n";
  for (int i = 0; i < 20000; ++i)
    recording += std::to_string(i * 14.285714) + " mouse " + std::to_string(i % 320) + " " +
                 std::to_string(i % 200) + " 0\n";
  FakeBoard fake;
  EXPECT_TRUE(send_to_board(*parse_board_url(fake.url()), recording).stored);
  ASSERT_EQ(fake.received.size(), 1u);
  EXPECT_EQ(fake.received[0], recording);
  EXPECT_LT(fake.sent_bytes[0], recording.size() / 3);
}

// A server sending a byte now and then holds a client for no longer than
// its whole deadline, in the head or in the body, sending or fetching.
TEST(BoardClient, ADribblingServerEndsAtTheDeadline) {
  using Clock = std::chrono::steady_clock;
  Deadline deadline;
  deadline.total = std::chrono::milliseconds(300);
  for (bool head_at_once : {false, true}) {
    SCOPED_TRACE(head_at_once ? "the body dribbles" : "the head dribbles");
    {
      testing::DribblingTable server(head_at_once);
      const Clock::time_point start = Clock::now();
      BoardAnswer a = send_to_board(*parse_board_url(server.url()), "# seed 1\n", deadline);
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
      EXPECT_TRUE(a.keep);
      EXPECT_FALSE(a.stored);
      EXPECT_NE(a.message.find("gave no whole answer within 300 ms"), std::string::npos)
          << a.message;
    }
    {
      testing::DribblingTable server(head_at_once);
      const Clock::time_point start = Clock::now();
      try {
        fetch_text(server.url() + "/api/runs/1/recording", 1000, "recording", deadline);
        ADD_FAILURE() << "a dribbled answer was taken";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("no whole answer within 300 ms"), std::string::npos)
            << e.what();
      }
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
  }
}

// The window closing stops the game being sent at once, whatever the
// table does, with the table's full deadline: the game stays in the
// folder for the next start, said once, and nothing is reported after
// stop().
TEST(BoardSender, StopsAGameInFlightAtOnceAndKeepsIt) {
  using Clock = std::chrono::steady_clock;
  testing::ScratchDir dir("board");
  fs::path box = dir.path() / "unsent";
  testing::DribblingTable server(false);
  const BoardUrl url = *parse_board_url(server.url());
  std::mutex mutex;
  std::vector<std::string> reports;
  BoardSender sender(
      Outbox(box),
      [&url](const std::string& r, const std::atomic<bool>& stop) {
        Deadline d;
        d.stop = &stop;
        return send_to_board(url, r, d);
      },
      [&](const BoardAnswer& a) {
        std::lock_guard<std::mutex> lock(mutex);
        reports.push_back(a.message);
      });
  sender.send("# seed 1\n# end 5\n");
  ASSERT_TRUE(server.wait_connected());
  const Clock::time_point start = Clock::now();
  EXPECT_TRUE(sender.stop(BoardSender::kStopWait));
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Outbox(box).waiting().size(), 1u);
  std::lock_guard<std::mutex> lock(mutex);
  ASSERT_EQ(reports.size(), 1u) << ::testing::PrintToString(reports);
  EXPECT_NE(reports[0].find("was still answering when the game closed; the game waits"),
            std::string::npos)
      << reports[0];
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
        [&](const std::string& r, const std::atomic<bool>&) {
          tried.push_back(r);
          // A send that throws is a game not answered, too.
          if (tried.size() == 1) throw std::runtime_error("out of memory");
          return read_board_answer(json_answer(503, R"({"error":"busy"})"));
        },
        report);
    down.wait_idle();
    down.send("first\n");
    down.send("second\n");
    down.wait_idle();
  }
  // Each try stopped at the first game: the second waited behind it.
  ASSERT_FALSE(tried.empty());
  for (const std::string& t : tried) EXPECT_EQ(t, "first\n");
  EXPECT_EQ(Outbox(outbox).waiting().size(), 2u);
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.front().find("cannot send the game to the online table (out of memory)"),
            std::string::npos)
      << reports.front();

  tried.clear();
  {
    BoardSender up(
        Outbox(outbox),
        [&](const std::string& r, const std::atomic<bool>&) {
          tried.push_back(r);
          // The table refuses the second for good: it is not kept either.
          return r == "first\n"
                     ? read_board_answer(json_answer(201, R"({"stored":true,"rank":1,"score":50})"))
                     : read_board_answer(json_answer(409, R"({"error":"other_data"})"));
        },
        report);
    up.wait_idle();
  }
  EXPECT_EQ(tried, (std::vector<std::string>{"first\n", "second\n"}));
  EXPECT_TRUE(Outbox(outbox).waiting().empty());
  EXPECT_NE(reports.back().find("refused"), std::string::npos);
}

// A send stuck where it cannot be cut short (a name lookup, a connection
// being made) is left to end on its own: stop() returns in time, says the
// game waits, and nothing is reported after it, even when the table then
// takes the game.
TEST(BoardSender, ASendThatCannotBeCutShortIsLeftToEndOnItsOwn) {
  using Clock = std::chrono::steady_clock;
  testing::ScratchDir dir("board");
  fs::path box = dir.path() / "unsent";
  struct Shared {
    std::mutex mutex;
    std::condition_variable cv;
    bool entered = false, open = false;
    std::vector<std::string> reports;
  };
  auto shared = std::make_shared<Shared>();
  {
    BoardSender sender(
        Outbox(box),
        [shared](const std::string&, const std::atomic<bool>&) {
          std::unique_lock<std::mutex> lock(shared->mutex);
          shared->entered = true;
          shared->cv.notify_all();
          shared->cv.wait(lock, [&] { return shared->open; });
          return read_board_answer(json_answer(201, R"({"stored":true,"rank":1,"score":5})"));
        },
        [shared](const BoardAnswer& a) {
          std::lock_guard<std::mutex> lock(shared->mutex);
          shared->reports.push_back(a.message);
        });
    sender.send("# seed 1\n");
    {
      std::unique_lock<std::mutex> lock(shared->mutex);
      ASSERT_TRUE(
          shared->cv.wait_for(lock, std::chrono::seconds(10), [&] { return shared->entered; }));
    }
    const Clock::time_point start = Clock::now();
    EXPECT_FALSE(sender.stop(std::chrono::milliseconds(100)));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));
  }
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    ASSERT_EQ(shared->reports.size(), 1u) << ::testing::PrintToString(shared->reports);
    EXPECT_NE(shared->reports[0].find("when the game closed waits in " + box.string()),
              std::string::npos)
        << shared->reports[0];
    shared->open = true;
  }
  shared->cv.notify_all();
  // The table took it: the thread, left alone, takes it out of the folder.
  for (int i = 0; i < 500 && !Outbox(box).waiting().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Outbox(box).waiting().empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::lock_guard<std::mutex> lock(shared->mutex);
  EXPECT_EQ(shared->reports.size(), 1u) << "a report after stop()";
}

// Games are kept compressed; a plain one left by an earlier version goes as
// it is, and one that cannot be read back is set aside rather than holding
// up those after it.
TEST(BoardSender, KeepsGamesCompressedAndReadsPlainOnesAndSetsDamagedOnesAside) {
  testing::ScratchDir dir("board");
  fs::path box = dir.path() / "unsent";
  fs::create_directories(box);
  const char* plain = "00000000001000000000-0000.rec";
  const char* damaged = "00000000002000000000-0000.rec";
  std::ofstream(box / plain) << "# seed 1\nold game\n";
  std::ofstream(box / damaged) << compression::gzip("# seed 2\n").substr(0, 12);
  std::vector<std::string> tried, reports;
  bool up = false;
  {
    BoardSender sender(
        Outbox(box),
        [&](const std::string& r, const std::atomic<bool>&) {
          tried.push_back(r);
          return up ? read_board_answer(json_answer(201, R"({"stored":true,"rank":1,"score":5})"))
                    : read_board_answer(json_answer(503, R"({"error":"busy"})"));
        },
        [&](const BoardAnswer& a) { reports.push_back(a.message); });
    sender.wait_idle();
    sender.send("# seed 3\nnew game\n");
    sender.wait_idle();
    std::vector<fs::path> left = Outbox(box).waiting();
    ASSERT_EQ(left.size(), 3u);
    EXPECT_TRUE(compression::starts_as_gzip(testing::read_text(left[2])));
    up = true;
    sender.send("# seed 4\nnewer game\n");
    sender.wait_idle();
  }
  EXPECT_EQ(tried.back(), "# seed 4\nnewer game\n");
  EXPECT_EQ(std::count(tried.begin(), tried.end(), "# seed 1\nold game\n"), 3);
  EXPECT_EQ(std::count(tried.begin(), tried.end(), "# seed 3\nnew game\n"), 1);
  EXPECT_TRUE(Outbox(box).waiting().empty());
  EXPECT_TRUE(fs::exists(box / (std::string(damaged) + ".damaged")));
  const std::string aside = "set aside as " + (box / damaged).string() + ".damaged";
  EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                          [&](const std::string& r) { return r.find(aside) != std::string::npos; }),
            1)
      << ::testing::PrintToString(reports);
}

// A folder of games waiting, named as the sender names them (the time kept,
// so they sort oldest first); each case keeps one more game.
TEST(Outbox, DropsTheOldestPastItsLimitsButNeverTheGameJustKept) {
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, size_t>> waiting;  // name, bytes
    size_t new_bytes;
    std::vector<const char*> dropped;  // oldest first
  };
  const char* a = "00000000001000000000-0000.rec";
  const char* b = "00000000002000000000-0000.rec";
  const char* c = "00000000003000000000-0000.rec";
  // Kept with the clock set far ahead, then put back: they sort after the
  // game kept now.
  const char* later = "99999999999000000000-0000.rec";
  const OutboxLimits limits{3, 100};
  const Case cases[] = {
      {"within both", {{a, 10}, {b, 10}}, 10, {}},
      {"one game too many", {{a, 10}, {b, 10}, {c, 10}}, 10, {a}},
      {"bytes: the oldest that no longer fit, and all before them",
       {{a, 10}, {b, 40}, {c, 40}},
       30,
       {a, b}},
      {"exactly at the bytes", {{b, 35}, {c, 35}}, 30, {}},
      {"the new game alone is over the bytes", {{b, 10}, {c, 10}}, 150, {b, c}},
      {"the clock went back", {{a, 10}, {b, 10}, {later, 10}}, 10, {a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    testing::ScratchDir dir("outbox");
    fs::path box = dir.path() / "unsent";
    fs::create_directories(box);
    for (const auto& [name, bytes] : k.waiting)
      std::ofstream(box / name) << std::string(bytes, 'x');
    std::ofstream(box / "00000000000000000001-0000.rec.new") << "half written";

    Outbox outbox(box, limits);
    const std::string game(k.new_bytes, 'n');
    Outbox::Kept kept = outbox.keep(game);
    ASSERT_TRUE(kept.written);
    std::vector<std::string> dropped;
    for (const fs::path& f : kept.dropped) dropped.push_back(f.filename().string());
    EXPECT_EQ(dropped, std::vector<std::string>(k.dropped.begin(), k.dropped.end()));

    std::vector<fs::path> left = outbox.waiting();
    EXPECT_EQ(left.size(), k.waiting.size() + 1 - k.dropped.size());
    size_t new_ones = 0;
    for (const fs::path& f : left) {
      std::ifstream in(f, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      new_ones += text == game;
      for (const char* gone : k.dropped) EXPECT_NE(f.filename(), gone);
    }
    EXPECT_EQ(new_ones, 1u) << "the game just kept is not in the folder";
    EXPECT_TRUE(fs::exists(box / "00000000000000000001-0000.rec.new"));
  }
}

// A folder left by a run without limits is cut down as the sender starts,
// and each game kept past the limits drops the oldest: one line each, naming
// the games dropped.
TEST(BoardSender, SaysWhichWaitingGamesItDropped) {
  testing::ScratchDir dir("board");
  fs::path box = dir.path() / "unsent";
  fs::create_directories(box);
  const char* names[] = {"00000000001000000000-0000.rec", "00000000002000000000-0000.rec",
                         "00000000003000000000-0000.rec", "00000000004000000000-0000.rec",
                         "00000000005000000000-0000.rec", "00000000006000000000-0000.rec"};
  for (const char* n : names) std::ofstream(box / n) << "old game " << n << '\n';
  std::vector<std::string> reports;
  {
    BoardSender sender(
        Outbox(box, OutboxLimits{2, 1 << 20}),
        [](const std::string&, const std::atomic<bool>&) {
          return read_board_answer(json_answer(503, R"({"error":"busy"})"));
        },
        [&](const BoardAnswer& a) { reports.push_back(a.message); });
    sender.wait_idle();
    sender.send("new game\n");
    sender.wait_idle();
  }
  std::vector<std::string> drops;
  for (const std::string& r : reports)
    if (r.rfind("dropped", 0) == 0) drops.push_back(r);
  ASSERT_EQ(drops.size(), 2u) << ::testing::PrintToString(reports);
  EXPECT_NE(drops[0].find("the 4 oldest games waiting for the online table (" +
                          std::string(names[0]) + " to " + names[3] + ")"),
            std::string::npos)
      << drops[0];
  EXPECT_NE(drops[0].find("newest 2 games and 1 MiB"), std::string::npos) << drops[0];
  EXPECT_NE(
      drops[1].find("the oldest game waiting for the online table (" + std::string(names[4]) + ")"),
      std::string::npos)
      << drops[1];
  std::vector<fs::path> left = Outbox(box).waiting();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].filename(), names[5]);
}

// A server on 127.0.0.1 with bodies longer than the client takes:
// /length/N sends N bytes with a Content-Length, /chunked/N sends them in
// chunks, and /slow/N and /endless stream while counting what they manage
// to send (the client closing the connection stops them). Their type is
// one the server never compresses, so that what they count is what goes.
class LongBodies {
 public:
  static constexpr const char* kType = "application/octet-stream";
  LongBodies() {
    server_.Get(R"(/length/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      res.set_content(std::string(std::stoul(req.matches[1]), 'x'), kType);
    });
    server_.Get(R"(/chunked/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      size_t total = std::stoul(req.matches[1]);
      res.set_chunked_content_provider(kType, [total](size_t offset, httplib::DataSink& sink) {
        if (offset >= total) {
          sink.done();
          return true;
        }
        std::string piece(std::min<size_t>(1000, total - offset), 'x');
        return sink.write(piece.data(), piece.size());
      });
    });
    // A long body with its length: the first few bytes, then nothing until
    // the test lets it go on.
    server_.Get("/slow", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(
          kLong, kType, [this](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset == kFirst) {
              std::unique_lock<std::mutex> lock(mutex_);
              go_on_.wait_for(lock, std::chrono::seconds(10), [this] { return released_; });
            }
            return stream(offset, kLong, offset < kFirst ? kFirst : kPiece, sink);
          });
    });
    server_.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider(kType, [this](size_t offset, httplib::DataSink& sink) {
        return stream(offset, kLong, kPiece, sink);
      });
    });
    server_.Post("/chatty/api/runs", [](const httplib::Request&, httplib::Response& res) {
      res.status = 201;
      res.set_chunked_content_provider("application/json",
                                       [](size_t offset, httplib::DataSink& sink) {
                                         if (offset > (size_t{2} << 20)) {
                                           sink.done();
                                           return true;
                                         }
                                         std::string piece(kPiece, ' ');
                                         return sink.write(piece.data(), piece.size());
                                       });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LongBodies() {
    release();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    go_on_.notify_all();
  }
  // Until a streaming body has ended (sent whole, or its connection gone).
  bool wait_ended() {
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_cv_.wait_for(lock, std::chrono::seconds(20), [this] { return ended_; });
  }
  static constexpr size_t kLong = size_t{256} << 20, kFirst = 4096, kPiece = 65536;
  std::atomic<size_t> sent{0};
  std::atomic<bool> sent_whole{false};

 private:
  bool stream(size_t offset, size_t total, size_t piece, httplib::DataSink& sink) {
    bool more = offset < total;
    if (more) {
      std::string bytes(std::min(piece, total - offset), 'x');
      more = sink.write(bytes.data(), bytes.size());
      if (more) sent += bytes.size();
      if (more && offset + bytes.size() == total) sent_whole = true;
    } else {
      sink.done();
    }
    if (!more || sent_whole) {
      std::lock_guard<std::mutex> lock(mutex_);
      ended_ = true;
      ended_cv_.notify_all();
    }
    return more || offset >= total;
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable go_on_, ended_cv_;
  bool released_ = false, ended_ = false;
};

TEST(BoardClient, ABodyPastTheLimitIsRefusedWithOrWithoutItsLength) {
  LongBodies server;
  constexpr size_t kLimit = 10000;
  const std::pair<std::string, bool> cases[] = {
      {"/length/0", true},      {"/length/10000", true},   {"/length/10001", false},
      {"/chunked/10000", true}, {"/chunked/10001", false}, {"/chunked/500000", false},
  };
  for (const auto& [path, taken] : cases) {
    SCOPED_TRACE(path);
    const std::string url = server.url(path);
    try {
      std::string body = fetch_text(url, kLimit, "recording");
      EXPECT_TRUE(taken);
      EXPECT_EQ(body.size(), std::stoul(path.substr(path.rfind('/') + 1)));
    } catch (const recording::UsageError& e) {
      EXPECT_FALSE(taken);
      EXPECT_EQ(std::string(e.what()), "recording '" + url + "' is larger than 10000 bytes");
    }
  }
}

// The client stops where it knows the body is too long: at the head when it
// says its length (the server has sent less than the limit then), at the
// limit otherwise; the server sees the connection closed long before the
// end of a body of 256 MiB.
TEST(BoardClient, AFetchStopsAsSoonAsTheBodyIsKnownToBeTooLong) {
  constexpr size_t kLimit = size_t{1} << 20;
  {
    LongBodies server;
    EXPECT_THROW(fetch_text(server.url("/slow"), kLimit, "recording"), recording::UsageError);
    EXPECT_LE(server.sent.load(), LongBodies::kFirst);
    server.release();
    ASSERT_TRUE(server.wait_ended());
    EXPECT_FALSE(server.sent_whole.load());
    EXPECT_LT(server.sent.load(), LongBodies::kLong / 4);
  }
  {
    LongBodies server;
    EXPECT_THROW(fetch_text(server.url("/endless"), kLimit, "recording"), recording::UsageError);
    ASSERT_TRUE(server.wait_ended());
    EXPECT_FALSE(server.sent_whole.load());
    EXPECT_GT(server.sent.load(), kLimit);
    EXPECT_LT(server.sent.load(), LongBodies::kLong / 4);
  }
  {
    // An answer to a game sent that goes on and on: the game waits.
    LongBodies server;
    BoardAnswer a = send_to_board(*parse_board_url(server.url("/chatty")), "# seed 1\n");
    EXPECT_TRUE(a.keep);
    EXPECT_FALSE(a.stored);
    EXPECT_NE(a.message.find("larger than 1 MiB (status 201)"), std::string::npos) << a.message;
  }
}

// A recording as the table keeps it: a few thousand lines of input.
std::string long_recording() {
  std::string r = "# seed 7\n";
  for (int i = 0; i < 3000; ++i)
    r += std::to_string(i * 14.285714) + " mouse " + std::to_string(i % 320) + " " +
         std::to_string(i % 200) + " 0\n";
  return r + "# end 60\n";
}

// A server on 127.0.0.1 whose GET PATH answers as `answers` says: the
// body and its Content-Encoding lines. Their type is one the server never
// compresses itself, but for /library, which it gzips when it is asked.
class EncodedAnswers {
 public:
  struct Answer {
    std::vector<std::string> encodings;
    std::string body;
  };
  explicit EncodedAnswers(std::vector<std::pair<std::string, Answer>> answers) {
    for (auto& [path, answer] : answers) {
      server_.Get(path, [this, answer](const httplib::Request& req, httplib::Response& res) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          accepted.push_back(req.get_header_value("Accept-Encoding"));
        }
        for (const std::string& e : answer.encodings) res.headers.emplace("Content-Encoding", e);
        res.set_content(answer.body, "application/octet-stream");
      });
    }
    server_.Get("/library", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(long_recording(), "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~EncodedAnswers() {
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<std::string> accepted;  // each request's Accept-Encoding

 private:
  httplib::Server server_;
  std::mutex mutex_;
  int port_ = 0;
  std::thread thread_;
};

// A recording sent compressed (the table's way with a client that takes
// gzip) is inflated to the same text, within the same bound as a plain
// one: a small body that inflates past it stops there with the words of a
// body too large. A plain answer (an older table, a static file) is taken
// as it is; an encoding the game cannot read, or gzip data that is not
// whole, is an error saying so.
TEST(BoardClient, AFetchTakesAGzipAnswerWithinTheBoundAndRefusesOtherEncodings) {
  const std::string recording = long_recording();
  const std::string packed = compression::gzip(recording);
  const size_t whole = recording.size();
  EncodedAnswers server({
      {"/gzip", {{"gzip"}, packed}},
      {"/x-gzip", {{"X-GZIP"}, packed}},
      {"/identity", {{"identity"}, recording}},
      {"/plain", {{}, recording}},
      {"/bomb", {{"gzip"}, compression::gzip(std::string(size_t{64} << 20, '\0'))}},
      {"/brotli", {{"br"}, packed}},
      {"/twice", {{"gzip", "gzip"}, compression::gzip(packed)}},
      {"/cut", {{"gzip"}, packed.substr(0, packed.size() / 2)}},
      {"/not-gzip", {{"gzip"}, recording}},
  });
  struct Case {
    const char* path;
    size_t limit;
    const char* error;  // nullptr: the recording comes whole
  };
  const std::string too_large = "is larger than";
  const Case cases[] = {
      {"/gzip", whole, nullptr},
      {"/x-gzip", whole, nullptr},
      {"/identity", whole, nullptr},
      {"/plain", whole, nullptr},
      {"/library", whole, nullptr},
      // The bound is on the text, not on the bytes that carried it.
      {"/gzip", whole - 1, "is larger than"},
      {"/bomb", size_t{1} << 20, "is larger than 1 MiB"},
      {"/brotli", whole, "an encoding this game cannot read (Content-Encoding: br)"},
      {"/twice", whole, "(Content-Encoding: gzip, gzip)"},
      {"/cut", whole, "it is not whole gzip data"},
      {"/not-gzip", whole, "it is not whole gzip data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " within " + std::to_string(c.limit));
    const std::string url = server.url(c.path);
    try {
      EXPECT_EQ(fetch_text(url, c.limit, "recording"), recording);
      EXPECT_EQ(c.error, nullptr);
    } catch (const recording::UsageError& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("recording '" + url + "' is larger than ", 0), 0u)
          << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    } catch (const std::runtime_error& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_EQ(std::string(c.error).find(too_large), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
  for (const std::string& a : server.accepted) EXPECT_EQ(a, "gzip");
}

// A server on 127.0.0.1 that sends GET /N/P/E, N bytes with their length,
// P bytes every E milliseconds, and GET /stall/N/L, N of L bytes at once
// and then nothing until it is destroyed. POST /R/api/runs reads a game at
// R bytes a second and answers it stored (R = 0: it reads nothing). Its
// small receive window and segments keep what the client's side of the
// connection holds to some 40 KB, so that the client takes a body about as
// fast as it is read.
class PacedBodies {
 public:
  PacedBodies() {
    server_.set_socket_options([](int fd) {
      int on = 1, window = 2048, segment = 536;
      ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
      ::setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof segment);
    });
    server_.Post(R"(/(\d+)/api/runs)", [this](const httplib::Request& req, httplib::Response& res,
                                              const httplib::ContentReader& read) {
      const double rate = std::stod(req.matches[1]);
      const auto start = std::chrono::steady_clock::now();
      std::string body;
      read([&](const char* data, size_t n) {
        body.append(data, n);
        if (rate == 0) return !wait(std::chrono::seconds(60));
        const auto due = start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(body.size() / rate));
        return !wait(std::chrono::duration_cast<std::chrono::milliseconds>(
            due - std::chrono::steady_clock::now()));
      });
      {
        std::lock_guard<std::mutex> lock(mutex_);
        taken.push_back(body);
      }
      res.status = 201;
      res.set_content(R"({"id":1,"rank":1,"name":"Ada","score":50,"stored":true})",
                      "application/json");
    });
    server_.Get(
        R"(/(\d+)/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
          const size_t total = std::stoul(req.matches[1]), piece = std::stoul(req.matches[2]);
          const std::chrono::milliseconds every(std::stoul(req.matches[3]));
          res.set_content_provider(
              total, "application/octet-stream",
              [this, total, piece, every](size_t offset, size_t, httplib::DataSink& sink) {
                if (offset > 0 && wait(every)) return false;
                std::string bytes(std::min(piece, total - offset), 'x');
                return sink.write(bytes.data(), bytes.size());
              });
        });
    server_.Get(
        R"(/stall/(\d+)/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
          const size_t first = std::stoul(req.matches[1]);
          res.set_content_provider(std::stoul(req.matches[2]), "application/octet-stream",
                                   [this, first](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset >= first) {
                                       wait(std::chrono::seconds(60));
                                       return false;
                                     }
                                     std::string bytes(first, 'x');
                                     return sink.write(bytes.data(), bytes.size());
                                   });
        });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PacedBodies() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // The games read whole, as inflated.
  std::vector<std::string> games() {
    std::lock_guard<std::mutex> lock(mutex_);
    return taken;
  }

 private:
  // True when the server is being destroyed.
  bool wait(std::chrono::milliseconds t) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, t, [this] { return stopping_; });
  }
  httplib::Server server_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::vector<std::string> taken;
  int port_ = 0;
  std::thread thread_;
};

// A fetch's deadline grows while the body keeps coming at the floor rate
// or faster: a long answer on a slow but steady link comes whole, well
// past the deadline it started with, while one that comes slower, or
// stops, is cut off soon, saying which.
TEST(BoardClient, AFetchGoesOnWhileTheBodyComesAtTheFloorRate) {
  using Clock = std::chrono::steady_clock;
  const Deadline deadline{.total = std::chrono::milliseconds(300),
                          .min_rate = 4096,
                          .quiet = std::chrono::milliseconds(600)};
  PacedBodies server;
  struct Case {
    const char* path;
    const char* error;  // nullptr: the whole body comes
  };
  const Case cases[] = {
      // 20 KB/s for 1.2 s.
      {"/24576/2048/100", nullptr},
      // 2.5 KB/s: 0.3 s + what came at 4 KB/s is passed within a second.
      {"/24576/256/100", "the answer came slower than 4096 bytes a second ("},
      // 16 KB at once buy 4 s at the floor rate, but nothing comes after them.
      {"/stall/16384/32768", "nothing for 600 ms after 16384 of 32768 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Clock::time_point start = Clock::now();
    try {
      const std::string body =
          fetch_text(server.url(c.path), size_t{1} << 20, "recording", deadline);
      EXPECT_EQ(c.error, nullptr);
      EXPECT_EQ(body, std::string(24576, 'x'));
      EXPECT_GT(Clock::now() - start, deadline.total * 3);
    } catch (const std::runtime_error& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    }
  }
  // The stop flag ends a fetch at once, whatever its deadline.
  std::atomic<bool> stop{false};
  Deadline stoppable = kFetchDeadline;
  stoppable.stop = &stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  const Clock::time_point start = Clock::now();
  EXPECT_THROW(
      fetch_text(server.url("/stall/16384/32768"), size_t{1} << 20, "recording", stoppable),
      std::runtime_error);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
  stopper.join();
}

// A game's deadline grows as the table takes it: a long one on a slow but
// steady uplink goes whole and is answered, well past the deadline it
// started with, while one taken slower than the floor, or not at all, is
// cut off, saying which, and kept. The stop flag ends a send at once.
TEST(BoardClient, ASendGoesOnWhileTheTableTakesTheGameAtTheFloorRate) {
  using Clock = std::chrono::steady_clock;
  // Bytes gzip cannot shrink, so that what the table reads is what went.
  std::mt19937 random(7);
  std::string game(196608, '\0');
  for (char& c : game) c = static_cast<char>(random());
  PacedBodies server;
  const Deadline steady{
      .total = std::chrono::milliseconds(300), .min_rate = 32768, .quiet = std::chrono::seconds(5)};
  Deadline stalled = steady;
  stalled.quiet = std::chrono::milliseconds(500);
  struct Case {
    const char* rate;  // the table's, in bytes a second
    const Deadline* deadline;
    const char* words;  // in the answer
    bool stored;
  };
  const Case cases[] = {
      // Three times the floor: about 2 s.
      {"98304", &steady, "1st on the online table", true},
      // A quarter of it: behind the deadline within a few seconds, with
      // most of the game still to go.
      {"8192", &steady, "slower than 32768 bytes a second (", false},
      {"0", &stalled, "took none of the game for 500 ms (", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Clock::time_point start = Clock::now();
    const BoardAnswer a =
        send_to_board(*parse_board_url(server.url("/") + c.rate), game, *c.deadline);
    const auto took = Clock::now() - start;
    EXPECT_EQ(a.stored, c.stored) << a.message;
    EXPECT_NE(a.keep, c.stored) << a.message;
    EXPECT_NE(a.message.find(c.words), std::string::npos) << a.message;
    if (c.stored) {
      EXPECT_GT(took, c.deadline->total * 3);
      ASSERT_FALSE(server.games().empty());
      EXPECT_TRUE(server.games().back() == game);
    } else {
      EXPECT_LT(took, std::chrono::seconds(15));
    }
  }
  EXPECT_EQ(server.games().size(), 1u);
  std::atomic<bool> stop{false};
  Deadline stoppable = kSendDeadline;
  stoppable.stop = &stop;
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    stop = true;
  });
  const Clock::time_point start = Clock::now();
  const BoardAnswer a = send_to_board(*parse_board_url(server.url("/0")), game, stoppable);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(a.keep);
  EXPECT_NE(a.message.find("was still answering when the game closed"), std::string::npos)
      << a.message;
  stopper.join();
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
  std::optional<recording::TableEntry> e = recording::new_entry(before, after);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "Ada");
  EXPECT_EQ(e->score, 500);
  EXPECT_EQ(e->rank, 2);
  EXPECT_FALSE(recording::new_entry(before, before));
  HighScoreTable empty_name = before;
  empty_name[0] = entry("", 900);
  e = recording::new_entry(before, empty_name);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->name, "");
  EXPECT_EQ(e->rank, 1);
}

TEST(GameRecorder, AnEndedCopyLeavesTheRecordingGoing) {
  std::string written;
  recording::GameRecorder r("# seed 9\n",
                            [&](std::string_view t) { written += std::string(t) + "|"; });
  hosts::ScriptEvent e;
  e.time = 1.5;
  e.kind = hosts::ScriptEvent::Kind::key;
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
