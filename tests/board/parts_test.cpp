// The board's parts on their own: the client's address behind proxies,
// bounded inflation, the site's files, and a board in this process whose
// replays cannot run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "board/board_support.hpp"
#include "board/gzip.hpp"
#include "board/message.hpp"
#include "board/options.hpp"
#include "board/replay_pool.hpp"
#include "board/server.hpp"
#include "board/storage.hpp"
#include "engine/data_files.hpp"
#include "recording/user_input.hpp"

namespace quobs::testing {
namespace {

namespace fs = std::filesystem;

TEST(ClientAddress, IsTheLastHopNoTrustedProxyWrote) {
  const std::vector<std::string> proxies = {"127.0.0.1", "10.0.0.2"};
  struct Case {
    const char* what;
    std::string peer;
    // One element for each header line; a line may itself hold several hops parted by commas.
    std::vector<std::string_view> forwarded;
    std::string client;
  };
  const std::vector<Case> cases = {
      {"no proxy: the connection's", "203.0.113.9", {"198.51.100.1"}, "203.0.113.9"},
      {"a proxy with nothing forwarded", "127.0.0.1", {}, "127.0.0.1"},
      {"one hop", "127.0.0.1", {"198.51.100.1"}, "198.51.100.1"},
      {"the client's own claim before it", "127.0.0.1", {"6.6.6.6, 198.51.100.1"}, "198.51.100.1"},
      {"a second line added by another proxy",
       "127.0.0.1",
       {"6.6.6.6", "198.51.100.1, 10.0.0.2"},
       "198.51.100.1"},
      {"blanks and IPv6", "127.0.0.1", {" 2001:db8::1 ,10.0.0.2 "}, "2001:db8::1"},
      {"every hop ours", "127.0.0.1", {"10.0.0.2"}, "10.0.0.2"},
      {"a last hop that is no address", "127.0.0.1", {"198.51.100.1, junk"}, "127.0.0.1"},
      {"junk the client wrote", "127.0.0.1", {"junk, 198.51.100.1"}, "198.51.100.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(board::client_address(c.peer, c.forwarded, proxies), c.client);
  }
}

// The limit counts inflated bytes, over all gzip members together. The text is 100007 bytes, so a
// limit of 100007 takes it whole and 100006 is too_large, while "two members" needs 100008 for the
// added "!".
TEST(Gunzip, InflatesWithinItsBoundOnly) {
  const std::string text = std::string(100000, 'q') + "the end";
  const std::string packed = board::gzip(text);
  struct Case {
    const char* what;
    std::string in;
    size_t limit;
    board::Inflated result;
    std::string out;
  };
  // A gzip member ends in an 8-byte trailer with its checksum and length. Cutting off 5 bytes
  // leaves 3 of them, so "cut short" must be refused even though the compressed data before the
  // trailer is complete.
  const std::vector<Case> cases = {
      {"whole", packed, text.size(), board::Inflated::ok, text},
      {"two members", packed + board::gzip("!"), text.size() + 1, board::Inflated::ok, text + "!"},
      {"one byte past the bound", packed, text.size() - 1, board::Inflated::too_large, ""},
      {"cut short", packed.substr(0, packed.size() - 5), text.size(), board::Inflated::corrupt, ""},
      {"something after it", packed + "x", text.size(), board::Inflated::corrupt, ""},
      {"not gzip", text, text.size(), board::Inflated::corrupt, ""},
      {"nothing", "", 10, board::Inflated::corrupt, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(board::gunzip(c.in, c.limit, out), c.result);
    // The expected text counts only for ok; the empty strings in the other cases make no claim
    // about what a refused input leaves in out.
    if (c.result == board::Inflated::ok) {
      EXPECT_EQ(out, c.out);
    }
    // Holds for refused inputs too: output written before the failure may remain, but not more
    // than the limit.
    EXPECT_LE(out.size(), c.limit);
  }
}

TEST(BoardCommand, TakesItsOptionsAndNamesAMistake) {
  const board::BoardCommand c = board::parse_board_command(
      {"--port", "0", "--burst=3", "--trust-proxy", "10.0.0.1", "--trust-proxy", "10.0.0.2",
       "--max-game-minutes", "20", "--body-memory", "64", "--db", "postgresql://q@h/q"});
  // Port 0 is taken, and 65536, one past the largest port, is among the mistakes below.
  EXPECT_EQ(c.board.port, 0);
  EXPECT_EQ(c.board.burst, 3);
  EXPECT_EQ(c.board.trusted_proxies, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
  // Minutes become milliseconds, 20 to 1200000, and the body memory below is given in MiB, 64 to
  // 67108864 bytes.
  EXPECT_EQ(c.board.limits.max_game_ms, 20 * 60000);
  EXPECT_EQ(c.board.body_memory, size_t{64} << 20);
  EXPECT_EQ(c.db, "postgresql://q@h/q");
  EXPECT_TRUE(board::parse_board_command({"-h"}).help);
  // The longest recording taken holds the longest game with the pointer
  // moving every pass.
  EXPECT_GE(board::max_recording_bytes(c.board.limits), size_t{20 * 60 * 70 * 40});

  // Besides values out of range and unknown names, these cover a flag given a value, a stray word,
  // an option whose value is missing and one whose value is empty.
  const std::vector<std::vector<std::string>> mistakes = {
      {"--port", "65536"}, {"--workers", "0"}, {"--rate", "-1"}, {"--nope"},
      {"--help=yes"},      {"stray"},          {"--db"},         {"--site", ""},
  };
  for (const auto& args : mistakes) {
    SCOPED_TRACE(args[0]);
    EXPECT_THROW(board::parse_board_command(args), recording::UsageError);
  }
}

TEST(ReplayPool, SaysHowLongTheQueueTakesFromTheTimesOfItsJobs) {
  board::ReplayPool pool(1, 10);
  std::atomic<int> done{0};
  // The estimate rests on the times of finished jobs, so three of at least 40 ms are run to the
  // end before it is asked for.
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(pool.submit([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      ++done;
    }));
  while (done < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // A job that holds the worker, and five behind it.
  std::promise<void> release;
  // A shared_future can be copied into the job, where a plain future could only be moved. The
  // promise is declared after the pool, so if an ASSERT returns early it is destroyed first, which
  // makes the future ready and lets the waiting job end.
  std::shared_future<void> held = release.get_future().share();
  ASSERT_TRUE(pool.submit([held] { held.wait(); }));
  const double one_ahead = pool.drain_seconds();
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.submit([] {}));
  const double six_ahead = pool.drain_seconds();
  release.set_value();
  // Each job ahead, and the new one, at the 40 ms or more the jobs took.
  EXPECT_GE(one_ahead, 2 * 0.04);
  // Six ahead are the held job and the five queued behind it; with the new one that is 7 * 0.04 =
  // 0.28 s.
  EXPECT_GE(six_ahead, 7 * 0.04);
  EXPECT_GT(six_ahead, one_ahead);
}

// ---- a board in this process ---------------------------------------------

TEST(LocalBoard, AReplayThatCannotRunIsNoVerdict) {
  struct Case {
    const char* what;
    // Runs on the finished board, after its start has succeeded.
    std::function<void(LocalBoard&)> break_it;
    // Changes the options the board is made with. The scratch folder case names a path beneath
    // /proc/version, which is a file, so no folder can be made there, even by root.
    std::function<void(board::BoardOptions&)> adjust;
  };
  const std::vector<Case> cases = {
      {"a data file gone under the server (the game stops on its error screen)",
       [](LocalBoard& b) { fs::remove(b.data / std::string(data_files::archive)); },
       {}},
      {"no scratch folder to be had",
       {},
       [](board::BoardOptions& o) { o.scratch_dir = "/proc/version/replays"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LocalBoard b(c.adjust);
    // Calling an empty std::function throws, and the second case leaves this one empty.
    if (c.break_it) c.break_it(b);
    const std::string answer = b.board->handle_raw(post_bytes(won_wave().text));
    EXPECT_EQ(status_of(answer), 503) << answer;
    EXPECT_NE(answer.find("Retry-After: "), std::string::npos);
    const std::string table = b.board->handle_raw("GET /api/table HTTP/1.1\r\nHost: x\r\n\r\n");
    // The refused game must leave no entry behind, so the same recording can be sent again later.
    EXPECT_NE(table.find("\"total\":0"), std::string::npos) << table;
    EXPECT_NE(b.log.str().find("replay: "), std::string::npos) << b.log.str();
  }
}

// ---- the site ------------------------------------------------------------

TEST(LocalBoard, TheSiteSendsTheCompressedCopyTheBrowserTakes) {
  ScratchDir site("quobs-site");
  site.write("index.html", "<!doctype html><title>q</title>");
  site.write("index.html.gz", board::gzip("<!doctype html><title>q</title>"));
  // Not real brotli: the checks read only the status and headers and decode no body.
  site.write("index.html.br", "brotli bytes");
  site.write("quobs.wasm", "wasm");
  site.write("quobs.wasm.gz", board::gzip("wasm"));
  site.write("icon.png", "png");
  LocalBoard b([&](board::BoardOptions& o) { o.site_dir = site.path(); });
  // Each field passed in must end in its own CRLF, as only the blank line that closes the head is
  // added here.
  auto get = [&](const std::string& target, const std::string& fields = "") {
    return b.board->handle_raw("GET " + target + " HTTP/1.1\r\nHost: x\r\n" + fields + "\r\n");
  };
  struct Case {
    const char* what;
    std::string target, fields;
    int status;
    // A nullptr here is checked as the header being absent, while a nullptr type leaves
    // Content-Type unchecked.
    const char* encoding;  // nullptr: none
    const char* type;
  };
  const std::vector<Case> cases = {
      {"brotli first", "/", "Accept-Encoding: gzip, deflate, br\r\n", 200, "br", "text/html"},
      {"gzip when brotli is not taken", "/index.html", "Accept-Encoding: gzip, br;q=0\r\n", 200,
       "gzip", "text/html"},
      {"the file itself without Accept-Encoding", "/index.html", "", 200, nullptr, "text/html"},
      {"gzip for the wasm", "/quobs.wasm", "Accept-Encoding: br, gzip\r\n", 200, "gzip",
       "application/wasm"},
      {"a picture as it is", "/icon.png", "Accept-Encoding: gzip\r\n", 200, nullptr, "image/png"},
      {"a NUL in the name", "/index.html%00.png", "", 400, nullptr, nullptr},
      {"out of the folder", "/../index.html", "", 404, nullptr, nullptr},
      {"a hidden name", "/.git/config", "", 404, nullptr, nullptr},
      {"no such file", "/nothing.js", "", 404, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string a = get(c.target, c.fields);
    EXPECT_EQ(status_of(a), c.status) << a;
    const bool encoded = a.find("Content-Encoding: ") != std::string::npos;
    EXPECT_EQ(encoded, c.encoding != nullptr) << a;
    if (c.encoding) {
      EXPECT_NE(a.find(std::string("Content-Encoding: ") + c.encoding), a.npos);
    }
    if (c.type) {
      EXPECT_NE(a.find(std::string("Content-Type: ") + c.type), a.npos) << a;
    }
    // The picture is left out because it has no compressed copy beside it.
    if (c.status == 200 && c.target != "/icon.png") {
      EXPECT_NE(a.find("Vary: Accept-Encoding"), a.npos);
      EXPECT_NE(a.find("Cache-Control: no-cache"), a.npos);
    }
  }
  // Asked again with its tag: not sent again.
  const std::string first = get("/index.html", "Accept-Encoding: gzip\r\n");
  const size_t at = first.find("ETag: ");
  ASSERT_NE(at, std::string::npos);
  // Skips the 6 characters of "ETag: " and stops before the line's CRLF, keeping the tag's quotes,
  // since If-None-Match must repeat it exactly.
  const std::string tag = first.substr(at + 6, first.find("\r\n", at) - at - 6);
  EXPECT_EQ(
      status_of(get("/index.html", "Accept-Encoding: gzip\r\nIf-None-Match: " + tag + "\r\n")),
      304);
  // Without Accept-Encoding the plain file is chosen, so the gzip copy's tag must not match it; a
  // 304 here would let a cache take one form for the other.
  EXPECT_EQ(status_of(get("/index.html", "If-None-Match: " + tag + "\r\n")), 200)
      << "another encoding is another tag";
  const std::string post =
      b.board->handle_raw("POST /index.html HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
  EXPECT_EQ(status_of(post), 405);
  EXPECT_NE(post.find("Allow: GET, HEAD"), std::string::npos);
}

}  // namespace
}  // namespace quobs::testing
