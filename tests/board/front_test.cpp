// quobs-board's HTTP front against slow, hostile and careless clients: a
// real server on 127.0.0.1, raw connections from addresses of the
// loopback range.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <thread>

#include "board/board_support.hpp"
#include "board/gzip.hpp"
#include "board/storage.hpp"
#include "board/wire.hpp"
#include "pc/pc.hpp"
#include "recording/canonical.hpp"
#include "recording/script.hpp"

namespace quobs::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// Room for a thousand connections and their other ends, in this process
// and in the servers it starts.
void raise_descriptor_limit(rlim_t want) {
  rlimit r{};
  ::getrlimit(RLIMIT_NOFILE, &r);
  if (r.rlim_cur >= want) return;
  r.rlim_cur = std::min(want, r.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &r);
}

int threads_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return 0;
}

RawAnswer health_from(int port, const std::string& from, double& ms) {
  const auto t0 = Clock::now();
  Wire w(port, from);
  w.send(request("GET", "/api/health"));
  RawAnswer a = w.answer(5);
  ms = ms_since(t0);
  return a;
}

// ---- slow and endless clients -------------------------------------------

TEST(Front, AThousandSlowClientsLeaveTheTableAnswering) {
  raise_descriptor_limit(8192);
  Database db("sqlite");
  BoardProcess server(db.where(), {"--head-seconds", "2"});
  double first_ms = 0;
  ASSERT_EQ(health_from(server.port(), "127.0.0.1", first_ms).status, 200);  // serving whole
  const int threads = threads_of(server.pid());
  // Fifty connections from each of twenty addresses, each with a head
  // that never ends, a byte now and then.
  std::vector<std::unique_ptr<Wire>> slow;
  for (int i = 0; i < 1000; ++i) {
    slow.push_back(std::make_unique<Wire>(server.port(), "127.0.1." + std::to_string(1 + i / 50)));
    ASSERT_TRUE(slow.back()->send("GET /api/health HTTP/1.1\r\nHo"));
  }
  const auto opened = Clock::now();
  // Every probe answered, and in the time of a page's click: the middle
  // one of five (a machine busy with other work may hold up any one).
  std::vector<double> times;
  for (int sample = 0; sample < 5; ++sample) {
    for (auto& w : slow) w->send("s");
    double ms = 0;
    RawAnswer a = health_from(server.port(), "127.0.0.1", ms);
    EXPECT_EQ(a.status, 200);
    EXPECT_LT(ms, 1000) << "sample " << sample;
    times.push_back(ms);
  }
  std::sort(times.begin(), times.end());
  EXPECT_LT(times[2], 100);
  // Held by no thread of the server's.
  EXPECT_EQ(threads_of(server.pid()), threads);
  // However slowly the bytes come, a head gets its two seconds and no more.
  int closed = 0;
  for (auto& w : slow) closed += w->closed_within(std::max(0.0, 4000 - ms_since(opened)) / 1000);
  EXPECT_EQ(closed, 1000);
}

TEST(Front, OneAddressGetsItsShareOfConnections) {
  Database db("sqlite");
  BoardProcess server(db.where(), {"--connections-per-address", "8"});
  std::vector<std::unique_ptr<Wire>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<Wire>(server.port(), "127.0.2.1"));
    held.back()->send(request("GET", "/api/health"));
    ASSERT_EQ(held.back()->answer().status, 200);  // kept alive, idle
  }
  Wire ninth(server.port(), "127.0.2.1");
  ninth.send(request("GET", "/api/health"));
  RawAnswer refused = ninth.answer();
  EXPECT_EQ(refused.status, 429);
  EXPECT_FALSE(refused.field("retry-after").empty());
  double ms = 0;
  EXPECT_EQ(health_from(server.port(), "127.0.2.2", ms).status, 200);
  // The idle ones still answer.
  held[0]->send(request("GET", "/api/health"));
  EXPECT_EQ(held[0]->answer().status, 200);
}

TEST(Front, EndlessHeadsAndBodiesAreRefusedWithoutTheirMemory) {
  Database db("sqlite");
  BoardProcess server(db.where());
  std::string header_lines, chunks, bytes;
  for (int i = 0; i < 500; ++i) {
    header_lines += "X-Fill-" + std::to_string(i) + ": " + std::string(100, 'a') + "\r\n";
    chunks += "3e8\r\n" + std::string(1000, 'b') + "\r\n";
  }
  bytes.assign(1 << 20, 'c');
  struct Case {
    const char* what;
    std::string head, piece;
    int status;
  };
  const std::vector<Case> cases = {
      {"header lines without end", "GET /api/health HTTP/1.1\r\nHost: x\r\n", header_lines, 431},
      {"a chunked body without end",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", chunks, 413},
      {"a body of a gigabyte by its length",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 1073741824\r\n\r\n", bytes, 413},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wire w(server.port());
    const Wire::Streamed s = w.stream(c.head, c.piece, size_t{1} << 30, server.pid());
    EXPECT_EQ(s.answer.status, c.status);
    EXPECT_LT(s.sent, size_t{64} << 20) << "refused only after " << s.sent << " bytes";
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer's allocator keeps what is freed and pads what is
    // not: there the server's memory says nothing of its own bounds.)
    EXPECT_LT(s.rss_growth, 64L << 20);
#endif
  }
  double ms = 0;
  EXPECT_EQ(health_from(server.port(), "127.0.0.1", ms).status, 200);
}

// ---- requests as HTTP/1.1 reads them ------------------------------------

TEST(Front, RequestsAreReadAsHttp11SaysOrRefused) {
  Database db("sqlite");
  BoardProcess server(db.where());
  struct Case {
    const char* what;
    std::string bytes;
    int status;
    const char* allow;
  };
  std::string many_fields = "GET /api/health HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 101; ++i) many_fields += "X-" + std::to_string(i) + ": 1\r\n";
  const std::vector<Case> cases = {
      {"a length and chunked",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nTransfer-Encoding: "
       "chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
       400, nullptr},
      {"two lengths",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!",
       400, nullptr},
      {"a length with a sign",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nContent-Length: +5\r\n\r\nhello", 400, nullptr},
      {"chunked after another coding",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
       400, nullptr},
      {"chunked not last",
       "POST /api/runs HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", 400,
       nullptr},
      {"no Host", "GET /api/health HTTP/1.1\r\n\r\n", 400, nullptr},
      {"two Hosts", "GET /api/health HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400, nullptr},
      {"a hundred and one fields", many_fields + "\r\n", 431, nullptr},
      {"a body in brotli", request("POST", "/api/runs", {"Content-Encoding: br"}, "x"), 415,
       nullptr},
      {"a gzip body that is not gzip",
       request("POST", "/api/runs", {"Content-Encoding: gzip"}, "x"), 400, nullptr},
      {"PUT of a recording", request("PUT", "/api/runs", {}, "x"), 405, "POST"},
      {"DELETE of the table", request("DELETE", "/api/table"), 405, "GET, HEAD"},
      {"POST to the health", request("POST", "/api/health", {}, "x"), 405, "GET, HEAD"},
      {"no such route", request("GET", "/api/nothing"), 404, nullptr},
      {"no such entry", request("GET", "/api/runs/999"), 404, nullptr},
      {"a NUL in the path", request("GET", "/api/health%00.png"), 400, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wire w(server.port());
    w.send(c.bytes);
    RawAnswer a = w.answer();
    EXPECT_EQ(a.status, c.status) << a.body;
    if (c.allow) {
      EXPECT_EQ(a.field("allow"), c.allow);
    }
  }
}

TEST(Front, PipelinedRequestsAreAnsweredInOrder) {
  Database db("sqlite");
  BoardProcess server(db.where());
  Wire w(server.port());
  w.send(request("GET", "/api/health") + request("HEAD", "/api/table") +
         request("GET", "/api/runs/7") + request("GET", "/api/table?limit=1"));
  RawAnswer health = w.answer();
  EXPECT_EQ(health.status, 200);
  EXPECT_NE(health.body.find("\"status\""), std::string::npos);
  RawAnswer head = w.answer(10, true);
  EXPECT_EQ(head.status, 200);
  EXPECT_GT(std::stoi(head.field("content-length")), 0);
  EXPECT_TRUE(head.body.empty());
  EXPECT_EQ(w.answer().status, 404);
  RawAnswer table = w.answer();
  EXPECT_EQ(table.status, 200);
  EXPECT_NE(table.body.find("\"entries\""), std::string::npos);
  EXPECT_EQ(table.field("content-type"), "application/json");
}

// ---- recordings ----------------------------------------------------------

// The won wave with `minutes` more on the main menu before the quit, the
// pointer moving on every pass: as dense as the window and the page
// record a game (a line each pass the pointer moves).
std::string dense_game(const std::string& text, double minutes) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  size_t esc = 0;
  while (esc < lines.size() && lines[esc].find(" key esc") == std::string::npos) ++esc;
  if (esc == lines.size()) throw std::logic_error("no esc in the recording");
  std::string x = "160", y = "100";
  for (size_t i = 0; i < esc; ++i) {
    std::istringstream words(lines[i]);
    std::string t, kind;
    if (words >> t >> kind && kind == "mouse") words >> x >> y;
  }
  const double start = std::stod(lines[esc]);
  // A whole number of the screen's refreshes, so that every later input
  // meets the game at the same point of its frame as before.
  const double refresh_ms = pc::kRetracePeriod * 1000;
  const double span = std::round(minutes * 60000 / refresh_ms) * refresh_ms;
  // A script's time is a poll's time a nanosecond short (script_time).
  auto later = [&](const std::string& ms) {
    return recording::script_time((std::stod(ms) + 1e-6 + span) / 1000);
  };
  std::string out;
  for (size_t i = 0; i < esc; ++i) out += lines[i] + "\n";
  char buf[64];
  const int passes = static_cast<int>(span / refresh_ms) - 1;
  for (int k = 0; k < passes; ++k) {
    const double t = start + (k + 0.5) * refresh_ms;
    if (k + 1 == passes)
      std::snprintf(buf, sizeof buf, "%.6f mouse %s %s 0\n", t, x.c_str(), y.c_str());
    else
      std::snprintf(buf, sizeof buf, "%.6f mouse %d %d 0\n", t, 20 + (k * 7) % 280,
                    20 + (k * 3) % 160);
    out += buf;
  }
  // The rest of the game, as long after as the menu took.
  for (size_t i = esc; i < lines.size(); ++i) {
    const std::string& l = lines[i];
    if (l.rfind("# end ", 0) == 0) {
      out += "# end " + later(l.substr(6)) + "\n";
    } else if (!l.empty() && l[0] != '#') {
      const size_t space = l.find(' ');
      out += later(l.substr(0, space)) + l.substr(space) + "\n";
    } else {
      out += l + "\n";
    }
  }
  return out;
}

TEST(Front, ATwentyMinuteGameWithThePointerAlwaysMovingIsStored) {
  const Recorded& game = won_wave("Tam");
  const std::string dense = dense_game(game.text, 20);
  ASSERT_GT(dense.size(), size_t{2} << 20);
  Database db("sqlite");
  BoardProcess server(db.where());
  Answer a = post(server.port(), "/api/runs", dense);
  ASSERT_EQ(a.status, 201) << a.text;
  EXPECT_EQ(a.body["name"], "Tam");
  EXPECT_EQ(a.body["score"], game.score);
  EXPECT_GT(a.body["length_ms"].get<int64_t>(), 0);

  // Compressed, as the clients send it: a third of the bytes.
  const std::string other = dense_game(another_game(with_name(game.text, "Tam", "Uma"), 1), 20);
  Wire w(server.port());
  const std::string packed = board::gzip(other);
  EXPECT_LT(packed.size(), other.size() / 3);
  w.send(
      request("POST", "/api/runs", {"Content-Type: text/plain", "Content-Encoding: gzip"}, packed));
  RawAnswer b = w.answer(60);
  ASSERT_EQ(b.status, 201) << b.body;
  EXPECT_NE(b.body.find("\"Uma\""), std::string::npos);
}

TEST(Front, BodiesHeldAtOnceStayWithinTheirMemory) {
  const Recorded& game = won_wave("Vic");
  Database db("sqlite");
  BoardProcess server(db.where(), {"--body-memory", "1"});
  // A body past all the room there is, by its length or as it inflates.
  Answer big = post(server.port(), "/api/runs", dense_game(game.text, 20));
  EXPECT_EQ(big.status, 503) << big.text;
  EXPECT_EQ(big.body["error"], "busy");
  EXPECT_GE(std::stoi(big.headers["Retry-After"]), 1);
  Wire w(server.port());
  w.send(request("POST", "/api/runs", {"Content-Encoding: gzip"},
                 board::gzip(dense_game(with_name(game.text, "Vic", "Wes"), 20))));
  EXPECT_EQ(w.answer(30).status, 503);
  // One of the usual size goes in.
  EXPECT_EQ(post(server.port(), "/api/runs", game.text).status, 201);
}

// A client that asks for a large answer and never reads it holds the
// answer in the server's memory until its write deadline: such answers
// count against the body memory, so many of them cannot take it all.
TEST(Front, AnswersClientsNeverReadStayWithinTheBodyMemory) {
  ScratchDir site("quobs-site");
  // Larger than what the two ends' socket buffers take in.
  const std::string big(24u << 20, 'w');
  site.write("big.wasm", big);
  Database db("sqlite");
  BoardProcess server(db.where(), {"--site", site.path().string(), "--body-memory", "32"});
  Wire stalled(server.port(), "127.0.7.1");
  stalled.send(request("GET", "/big.wasm"));
  // The stalled answer holds its memory once the server has begun to write
  // it, which a loaded machine may take a while to reach: until then a
  // second one may still go whole.
  RawAnswer a;
  for (int tries = 0; tries < 25 && a.status != 503; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    Wire second(server.port(), "127.0.7.2");
    second.send(request("GET", "/big.wasm"));
    a = second.answer(10);
  }
  ASSERT_EQ(a.status, 503) << a.body.substr(0, 200);
  EXPECT_GE(std::stoi(a.field("retry-after")), 1);
  // Small answers still fit beside it; once it is read, the next one goes.
  double ms = 0;
  EXPECT_EQ(health_from(server.port(), "127.0.7.3", ms).status, 200);
  EXPECT_EQ(stalled.answer(30).body.size(), big.size());
  Wire third(server.port(), "127.0.7.4");
  third.send(request("GET", "/big.wasm"));
  EXPECT_EQ(third.answer(30).body.size(), big.size());
}

// ---- answers to slow readers ---------------------------------------------

// Bytes that show where a piece went missing or came twice.
std::string numbered_bytes(size_t n) {
  std::string out;
  out.reserve(n + 16);
  for (size_t i = 0; out.size() < n; ++i) out += std::to_string(i) + "\n";
  out.resize(n);
  return out;
}

// The server's log line for a request of `path` that says its answer was
// cut off, within `seconds`; empty when none came.
std::string cut_off_line(BoardProcess& server, const std::string& path, double seconds) {
  const auto t0 = Clock::now();
  do {
    std::istringstream lines(server.log());
    for (std::string line; std::getline(lines, line);)
      if (line.find(" " + path + " ") != std::string::npos &&
          line.find("cut off") != std::string::npos)
        return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (ms_since(t0) < seconds * 1000);
  return {};
}

// A large answer has the write time plus its size at the slowest rate
// taken: a reader above that rate gets it whole long after the write time,
// one below it falls behind and is cut off. (Readers with small buffers,
// so that the system's own buffers hide little of how they read.)
TEST(Front, ALargeAnswerGoesWholeToASlowReaderAndNotToOneBelowTheFloor) {
  ScratchDir site("quobs-site");
  const std::string big = numbered_bytes(12u << 20);
  site.write("big.wasm", big);
  site.write("also.wasm", big);
  Database db("sqlite");
  BoardProcess server(db.where(), {"--site", site.path().string(), "--write-seconds", "1",
                                   "--min-read-rate", std::to_string(2 << 20)});
  // Twice the floor: three seconds for what a flat second would cut.
  RawAnswer whole;
  double took = 0;
  std::thread honest([&] {
    Wire w(server.port(), "127.0.8.1", 64 << 10);
    const auto t0 = Clock::now();
    w.send(request("GET", "/big.wasm"));
    whole = w.answer(30, false, 4 << 20);
    took = ms_since(t0);
  });
  // An eighth of the floor: the whole would take 48 s.
  const auto asked = Clock::now();
  Wire trickle(server.port(), "127.0.8.2", 64 << 10);
  trickle.send(request("GET", "/also.wasm"));
  RawAnswer part;
  std::thread reader([&] { part = trickle.answer(30, false, 256 << 10); });
  const std::string cut = cut_off_line(server, "/also.wasm", 20);
  const double cut_ms = ms_since(asked);
  trickle.stop_reading();
  honest.join();
  reader.join();
  ASSERT_EQ(whole.status, 200);
  EXPECT_TRUE(whole.body == big) << "the answer came changed";
  EXPECT_GT(took, 2000) << "read faster than asked: it says nothing of the deadline";
  EXPECT_EQ(cut_off_line(server, "/big.wasm", 0), "");
  EXPECT_NE(cut.find("read too slowly"), std::string::npos) << server.log();
  EXPECT_LT(cut_ms, 15000);
  EXPECT_EQ(part.status, 0);
}

// A reader that takes nothing is cut off at the write time, and the memory
// of its answer is given back: another answer as large, which could not be
// held beside it, goes whole without the first one ever reading.
TEST(Front, AReaderThatStopsIsCutOffAndItsAnswerLetGo) {
  ScratchDir site("quobs-site");
  const std::string big = numbered_bytes(24u << 20);
  site.write("big.wasm", big);
  Database db("sqlite");
  BoardProcess server(
      db.where(), {"--site", site.path().string(), "--body-memory", "32", "--write-seconds", "4"});
  // The stalled answer stays held four seconds once it stalls: time enough
  // for the next ask to reach the server on a loaded machine.
  auto ask = [&](const std::string& from) {
    Wire w(server.port(), from);
    w.send(request("GET", "/big.wasm"));
    return w.answer(10);
  };
#ifdef __SANITIZE_ADDRESS__
  constexpr size_t kRounds = 1;  // (there the server's memory says nothing of its own)
#else
  constexpr size_t kRounds = 3;
#endif
  std::vector<long> resident;
  size_t stalls = 0;  // answers whose reader stopped after their head
  for (size_t round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string from = "127.0.9." + std::to_string(2 * round + 1);
    // Held from when its writing begins, which its head shows. (The last
    // round's answer may be held for a moment after it was read, and the
    // stalled one refused for it: ask again.) A second does not fit beside
    // it, unless the machine is so slow that the stalled one was cut off
    // before the second was answered: then it has closed, and the two are
    // tried again.
    std::unique_ptr<Wire> stalled;
    RawAnswer a;
    for (int attempt = 0; attempt < 5 && a.status != 503; ++attempt) {
      RawAnswer head;
      for (int tries = 0; tries < 50 && head.status != 200; ++tries) {
        if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stalled = std::make_unique<Wire>(server.port(), from, 64 << 10);
        stalled->send(request("GET", "/big.wasm"));
        head = stalled->answer(10, true);
      }
      ASSERT_EQ(head.status, 200);
      ++stalls;
      a = ask("127.0.9." + std::to_string(2 * round + 2));
      if (a.status != 503) {
        ASSERT_TRUE(stalled->closed_within(1)) << "a second answer went beside a held one";
      }
    }
    ASSERT_EQ(a.status, 503) << a.body.substr(0, 200);
    // Cut off: the second goes whole.
    const auto t0 = Clock::now();
    while (a.status != 200 && ms_since(t0) < 20000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      a = ask(from + "0");
    }
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body.size(), big.size());
    EXPECT_TRUE(stalled->closed_within(10));
    resident.push_back(resident_bytes(server.pid()));
  }
  // Each cut off for taking nothing, and said so.
  const std::string log = server.log();
  size_t cut = 0;
  for (size_t at = log.find("read too slowly"); at != std::string::npos;
       at = log.find("read too slowly", at + 1))
    ++cut;
  EXPECT_EQ(cut, stalls) << log;
#ifndef __SANITIZE_ADDRESS__
  // What a cut-off answer held is used again, not kept: once the
  // allocator has its room (the first round), later rounds take no more.
  EXPECT_LT(resident[2] - resident[1], 16L << 20);
#endif
}

// ---- bodies from slow senders -------------------------------------------

// The head of a POST of `body` to the table.
std::string post_head(const std::string& body, const std::vector<std::string>& fields = {}) {
  const std::string whole = request("POST", "/api/runs", fields, body);
  return whole.substr(0, whole.size() - body.size());
}

// A body has the request time plus its size at the slowest rate taken: a
// sender above that rate gets a game in long after the request time, one
// below it falls behind and is cut off, and is said to. A head keeps its
// own fixed time however its bytes come.
TEST(Front, ALongBodyComesWholeFromASlowSenderAndNotFromOneBelowTheFloor) {
  // Two minutes of a game, compressed, as the clients send it.
  const Recorded& game = won_wave("Yul");
  const std::string packed = board::gzip(dense_game(game.text, 2));
  const std::string trickled = board::gzip(dense_game(another_game(game.text, 1), 2));
  const std::vector<std::string> gzipped = {"Content-Encoding: gzip"};
  constexpr double kHead = 1, kRequest = 2;
  // The floor: the game in eight seconds.
  const double floor = static_cast<double>(packed.size()) / 8;
  Database db("sqlite");
  BoardProcess server(db.where(), {"--head-seconds", "1", "--request-seconds", "2",
                                   "--min-send-rate", std::to_string(floor)});
  // An eighth of the floor: the whole would take 64 s.
  Wire::Paced below;
  double below_took = 0;
  std::thread trickle([&] {
    Wire w(server.port(), "127.0.10.2");
    const auto t0 = Clock::now();
    w.send(post_head(trickled, gzipped));
    below = w.send_paced(trickled, floor / 8);
    below_took = ms_since(t0) / 1000;
  });
  // A head of 12 KiB over 16 s.
  std::string fill = "POST /api/runs HTTP/1.1\r\nHost: x\r\n";
  while (fill.size() < (12u << 10)) fill += "X-Fill: " + std::string(90, 'h') + "\r\n";
  Wire::Paced head;
  double head_took = 0;
  std::thread slow_head([&] {
    Wire w(server.port(), "127.0.10.3");
    const auto t0 = Clock::now();
    head = w.send_paced(fill + "\r\n", static_cast<double>(fill.size()) / 16);
    head_took = ms_since(t0) / 1000;
  });
  // Twice the floor: four seconds for what a flat request time would cut.
  // (A machine that holds the sender up for as long as the request time
  // cuts it off rightly: then it is tried again.)
  RawAnswer whole;
  double took = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    Wire w(server.port(), "127.0.10.1");
    const auto t0 = Clock::now();
    w.send(post_head(packed, gzipped));
    const Wire::Paced sent = w.send_paced(packed, 2 * floor);
    whole = w.answer(60);
    took = ms_since(t0) / 1000;
    if (whole.status == 201 || sent.longest_pause < kRequest / 2) break;
  }
  trickle.join();
  slow_head.join();
  ASSERT_EQ(whole.status, 201) << whole.body << server.log();
  EXPECT_NE(whole.body.find("\"Yul\""), std::string::npos) << whole.body;
  EXPECT_GT(took, 1.5 * kRequest) << "sent faster than asked: it says nothing of the deadline";

  EXPECT_TRUE(below.cut);
  EXPECT_LT(below.sent, trickled.size());
  EXPECT_GE(below_took, kRequest * 0.95);
  EXPECT_LT(below_took, 20) << "cut off only after " << below.sent << " bytes";
  EXPECT_NE(server.log().find("POST /api/runs body cut off after"), std::string::npos)
      << server.log();
  EXPECT_NE(server.log().find("sent too slowly"), std::string::npos) << server.log();

  EXPECT_TRUE(head.cut);
  EXPECT_GE(head_took, kHead * 0.95);
  EXPECT_LT(head_took, 8) << "a head cut off only after " << head.sent << " bytes";
  // Only the whole game went in.
  EXPECT_EQ(get(server.port(), "/api/table").body["total"], 1);
}

// A body that stops coming is cut off at the request time, however much
// of it came, and what it held is given back: a game that could not be
// held beside it goes in once it is cut off.
TEST(Front, ABodyThatStopsIsCutOffAndItsMemoryGivenBack) {
  const Recorded& game = won_wave("Abe");
  constexpr double kRequest = 3;
  Database db("sqlite");
  BoardProcess server(db.where(), {"--body-memory", "1", "--request-seconds", "3", "--burst", "0"});
  // Most of the room there is, all but its last byte sent.
  const std::string held((size_t{1} << 20) - game.text.size() / 2, 'x');
  auto ask = [&] {
    Wire w(server.port(), "127.0.11.2");
    w.send(request("POST", "/api/runs", {}, game.text));
    return w.answer(30);
  };
  std::unique_ptr<Wire> stalled;
  Clock::time_point stopped;
  RawAnswer a;
  // The stalled body holds its room once the server has read it, which a
  // loaded machine may take a while to reach; one so slow that the stalled
  // body was cut off before a game was refused beside it tries again.
  for (int attempt = 0; attempt < 5 && a.status != 503; ++attempt) {
    stalled = std::make_unique<Wire>(server.port(), "127.0.11.1");
    ASSERT_TRUE(stalled->send(post_head(held) + held.substr(1)));
    stopped = Clock::now();
    for (int tries = 0; tries < 20 && a.status != 503; ++tries) {
      if (tries > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (ms_since(stopped) > kRequest * 500) break;
      a = ask();
    }
  }
  ASSERT_EQ(a.status, 503) << a.body << server.log();
  ASSERT_TRUE(stalled->closed_within(kRequest + 20));
  EXPECT_GE(ms_since(stopped), kRequest * 1000 * 0.95);
  // (Given back as the connection goes, a moment after the client sees
  // it close.)
  const auto closed = Clock::now();
  do a = ask();
  while (a.status == 503 && ms_since(closed) < 2000);
  EXPECT_TRUE(a.status == 201 || a.status == 200) << a.status << " " << a.body;
  EXPECT_NE(a.body.find("\"Abe\""), std::string::npos) << a.body;
  EXPECT_NE(server.log().find("nothing came"), std::string::npos) << server.log();
}

// Recordings are kept compressed: a client that takes gzip gets the kept
// bytes as they are, any other the text; the two are the same recording.
// One kept as it came, before recordings were compressed, goes as it is.
TEST(Front, ARecordingGoesCompressedToAClientThatTakesGzip) {
  Database db("sqlite");
  {
    auto storage = board::open_storage(db.where());
    board::NewRun old;
    old.game_digest = "before compression";
    old.recording = "# the recording as it came\n";
    old.stored_as = "sent";
    old.version = "test";
    old.data_digest = "data";
    board::NewEntry e;
    e.table = "waves";
    e.entry.name = "Old";
    e.entry.key = "old";
    e.order = 10;
    e.value = 10;
    old.entries.push_back(e);
    storage->add_run(old);
  }
  BoardProcess server(db.where());
  const Recorded& game = won_wave("Xan");
  Answer stored = post(server.port(), "/api/runs", game.text);
  ASSERT_EQ(stored.status, 201) << stored.text;
  const std::string path = "/api/runs/" + stored.body["id"].dump() + "/recording";
  const std::string text = recording::canonical_recording(game.text);
  struct Case {
    const char* accept;
    bool gzipped;
  };
  const std::vector<Case> cases = {
      {nullptr, false},
      {"Accept-Encoding: gzip", true},
      {"Accept-Encoding: br, GZIP;q=0.5", true},
      {"Accept-Encoding: *", true},
      {"Accept-Encoding: gzip;q=0", false},
      {"Accept-Encoding: identity", false},
      {"Accept-Encoding: *;q=0, identity", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accept ? c.accept : "no Accept-Encoding");
    Wire w(server.port());
    w.send(request("GET", path,
                   c.accept ? std::vector<std::string>{c.accept} : std::vector<std::string>{}));
    RawAnswer a = w.answer();
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.field("vary"), "Accept-Encoding");
    EXPECT_EQ(a.field("content-encoding"), c.gzipped ? "gzip" : "");
    std::string plain = a.body;
    if (c.gzipped) {
      ASSERT_EQ(board::gunzip(a.body, 64u << 20, plain), board::Inflated::ok);
      EXPECT_LT(a.body.size(), plain.size() / 2);
    }
    EXPECT_EQ(plain, text);
  }
  const json table = get(server.port(), "/api/table").body;
  int64_t old_id = 0;
  for (const json& e : table["entries"])
    if (e["name"] == "Old") old_id = e["id"].get<int64_t>();
  ASSERT_NE(old_id, 0) << table.dump();
  Wire w(server.port());
  w.send(request("GET", "/api/runs/" + std::to_string(old_id) + "/recording",
                 {"Accept-Encoding: gzip"}));
  RawAnswer a = w.answer();
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.field("content-encoding"), "");
  EXPECT_EQ(a.body, "# the recording as it came\n");
}

TEST(Front, ASmallGzipBodyThatInflatesPastTheBoundIsRefusedAtOnce) {
  Database db("sqlite");
  BoardProcess server(db.where());
  // 256 MiB of one byte packs into a few hundred KiB.
  const std::string bomb = board::gzip(std::string(size_t{256} << 20, '0'));
  ASSERT_LT(bomb.size(), size_t{1} << 20);
  Wire w(server.port());
  w.send(request("POST", "/api/runs", {"Content-Encoding: gzip"}, bomb));
  const auto t0 = Clock::now();
  RawAnswer a = w.answer(30);
  EXPECT_EQ(a.status, 413) << a.body;
  EXPECT_LT(ms_since(t0), 5000);
  // Cut short, it is not gzip.
  Wire cut(server.port());
  cut.send(request("POST", "/api/runs", {"Content-Encoding: gzip"},
                   board::gzip(won_wave().text).substr(0, 200)));
  EXPECT_EQ(cut.answer().status, 400);
}

TEST(Front, TheSameBytesAtOnceAreReplayedOnce) {
  const std::string game = with_name(won_wave("Kim").text, "Kim", "Lou");
  Database db("sqlite");
  BoardProcess server(db.where(), {"--burst", "0"});
  constexpr int kSenders = 8;
  std::vector<Answer> answers(kSenders);
  std::vector<std::thread> senders;
  for (int i = 0; i < kSenders; ++i)
    senders.emplace_back([&, i] { answers[i] = post(server.port(), "/api/runs", game); });
  for (auto& t : senders) t.join();
  int created = 0;
  for (const Answer& a : answers) {
    ASSERT_TRUE(a.status == 201 || a.status == 200) << a.text;
    created += a.status == 201;
    EXPECT_EQ(a.body["id"], answers[0].body["id"]);
    EXPECT_EQ(a.body["name"], "Lou");
  }
  EXPECT_EQ(created, 1);
  // Once more, later: from the table.
  Answer again = post(server.port(), "/api/runs", game);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["duplicate"], true);
  EXPECT_EQ(again.body["id"], answers[0].body["id"]);
  // One replay for all nine: the log names a replay time for one POST only.
  std::string log;
  for (int i = 0; i < 200; ++i) {
    log = server.log();
    size_t posts = 0;
    for (size_t at = log.find("POST /api/runs"); at != std::string::npos;
         at = log.find("POST /api/runs", at + 1))
      ++posts;
    if (posts == kSenders + 1) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  size_t replays = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);)
    if (line.find("POST /api/runs") != std::string::npos &&
        line.find("replay -") == std::string::npos)
      ++replays;
  EXPECT_EQ(replays, 1u) << log;
}

// ---- faults of the server's own ------------------------------------------

TEST(Front, AServerOutOfDescriptorsAnswers503AndStoresNothing) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizers' own checks open a pipe to look at memory: without a
  // descriptor they report every virtual call as a fault.
  GTEST_SKIP() << "not under the sanitizers";
#endif
  Database db("sqlite");
  BoardProcess server(db.where(), {"--workers", "1"});
  // Room for one more descriptor: the connection's. The replay finds none.
  std::set<int> open;
  for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(server.pid()) + "/fd"))
    open.insert(std::stoi(e.path().filename().string()));
  int limit = 1;
  while (limit - static_cast<int>(std::distance(open.begin(), open.lower_bound(limit))) < 1)
    ++limit;
  rlimit before{};
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, nullptr, &before), 0);
  rlimit tight = before;
  tight.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
  Answer a = post(server.port(), "/api/runs", won_wave("Dee").text);
  ASSERT_EQ(::prlimit(server.pid(), RLIMIT_NOFILE, &before, nullptr), 0);
  ASSERT_EQ(a.status, 503) << a.text << server.log();
  EXPECT_GE(std::stoi(a.headers["Retry-After"]), 1);
  EXPECT_EQ(get(server.port(), "/api/table").body["total"], 0);
  // With descriptors again, the same game is replayed and stored.
  Answer b = post(server.port(), "/api/runs", won_wave("Dee").text);
  EXPECT_EQ(b.status, 201) << b.text;
  EXPECT_EQ(b.body["name"], "Dee");
}

}  // namespace
}  // namespace quobs::testing
