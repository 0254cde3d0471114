#include "app/command/board.hpp"

#include <fcntl.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/command/options.hpp"
#include "compression/gzip.hpp"
#include "recording/script.hpp"
#include "recording/user_input.hpp"

namespace fs = std::filesystem;

namespace quobs::app {

namespace {

// The client's time limits within the whole deadline: a table that does
// not answer lets the game wait in the outbox rather than hold anything up
// for long.
constexpr auto kConnectTime = std::chrono::seconds(3);
constexpr auto kWriteTime = std::chrono::seconds(10);
// How often an exchange looks at its deadline and its stop flag.
constexpr auto kWatchEvery = std::chrono::milliseconds(20);
// A request's body goes in pieces of this size, each counted as the
// client takes it.
constexpr size_t kSendPiece = 4096;

// `sending`: the exchange sends a body, and with a floor rate waits for
// the answer's head until its deadline, however long the table takes.
void set_timeout(httplib::Client& client, const Deadline& d, bool sending = false) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  using std::chrono::milliseconds;
  auto split = [](milliseconds t) {
    auto us = duration_cast<microseconds>(std::max(t, milliseconds(1))).count();
    return std::pair<time_t, time_t>(static_cast<time_t>(us / 1000000),
                                     static_cast<time_t>(us % 1000000));
  };
  // A connection being made cannot be stopped: it ends by the deadline.
  // Reads and writes are stopped at the deadline, their own limits only
  // end them sooner when the server goes quiet. With a floor rate the
  // exchange itself ends a quiet body, saying so; the client's own limit
  // is only behind it.
  const auto margin = d.total + std::chrono::seconds(1);
  const milliseconds quiet = d.quiet + std::chrono::seconds(1);
  const milliseconds read = !d.min_rate ? std::min<milliseconds>(d.quiet, margin)
                            : sending   ? margin
                                        : quiet;
  auto [cs, cu] = split(std::min<milliseconds>(kConnectTime, d.total));
  auto [rs, ru] = split(read);
  auto [ws, wu] = split(d.min_rate ? quiet : std::min<milliseconds>(kWriteTime, margin));
  client.set_connection_timeout(cs, cu);
  client.set_read_timeout(rs, ru);
  client.set_write_timeout(ws, wu);
}

httplib::Client client_for(const WebAddress& a, const Deadline& deadline) {
  httplib::Client client(a.origin);
  set_timeout(client, deadline);
  // A redirect is an answer like any other: a recording is never sent on
  // to an address the player did not give.
  client.set_follow_location(false);
  return client;
}

// Two digits are tested before one, as 11 to 13 take "th": 111 has v = 11 and stays "111th", while
// 121 has v = 21 and becomes "121st".
std::string ordinal(long n) {
  long v = n % 100;
  const char* s = "th";
  if (v < 11 || v > 13) {
    if (n % 10 == 1) s = "st";
    if (n % 10 == 2) s = "nd";
    if (n % 10 == 3) s = "rd";
  }
  return std::to_string(n) + s;
}

// "64 MiB" for a whole number of MiB, "N bytes" otherwise.
std::string size_words(uintmax_t bytes) {
  if (bytes >= (uintmax_t{1} << 20) && bytes % (uintmax_t{1} << 20) == 0)
    return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// "N seconds", or milliseconds below one.
std::string time_words(std::chrono::milliseconds t) {
  if (t.count() % 1000 == 0) {
    long s = static_cast<long>(t.count() / 1000);
    return std::to_string(s) + (s == 1 ? " second" : " seconds");
  }
  return std::to_string(t.count()) + " ms";
}

// "12.3 seconds".
std::string seconds_words(std::chrono::milliseconds t) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f seconds", static_cast<double>(t.count()) / 1000);
  return text;
}

// One exchange whose answer's body is read with a bound, within a deadline.
struct BoundedAnswer {
  httplib::Error error = httplib::Error::Success;  // Success: an answer came
  bool too_large = false;           // the body is longer than the limit: cut off, or never read
  bool late = false;                // no whole answer by the deadline
  bool quiet = false;               // the body stopped coming for the deadline's quiet time
  bool stopped = false;             // ended by the stop flag
  WebAnswer answer;                 // status 0 until the answer's head has come
  size_t received = 0;              // bytes of the body as they came
  size_t sent = 0;                  // bytes of the request's body the client took
  size_t to_send = 0;               // of so many
  std::optional<uintmax_t> length;  // the body's Content-Length, when it gave one
  std::chrono::milliseconds took{0};
};

// Every value of the answer's head line `name`, joined by ", ".
std::string header_values(const httplib::Response& r, const char* name) {
  std::string all;
  for (size_t i = 0, n = r.get_header_value_count(name); i < n; ++i)
    all += (i ? ", " : "") + r.get_header_value(name, i);
  return all;
}

// `as_sent`: the client does not inflate the body (set_decompress(false)),
// so that the limit and the deadline count the bytes as they come.
BoundedAnswer exchange(httplib::Client& client, httplib::Request req, size_t limit,
                       const Deadline& deadline, bool as_sent = false) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  BoundedAnswer out;
  std::atomic<bool> late{false}, quiet{false}, stopped{false};
  // What the client's thread has read and sent, for the watching thread:
  // the bytes of the answer's body so far, those of the request's body the
  // client has taken, when the last of either (or the head) came, and when
  // the request's last piece went.
  std::atomic<size_t> received{0}, sent{0};
  // Since `start`; 0 while nothing is awaited: before the request's first
  // piece, and from its last piece to the answer's head.
  std::atomic<Clock::rep> heard{0};
  std::atomic<Clock::rep> all_sent{0};
  auto now = [start] { return std::max<Clock::rep>(1, (Clock::now() - start).count()); };
  auto hear = [&heard, &now] { heard = now(); };
  auto over = [&] {
    if (deadline.stop && deadline.stop->load()) stopped = true;
    const Clock::duration since = Clock::now() - start;
    Clock::duration allowed = deadline.total;
    if (deadline.min_rate) {
      allowed += std::chrono::duration_cast<Clock::duration>(
          std::chrono::duration<double>(static_cast<double>(received.load() + sent.load()) /
                                        static_cast<double>(deadline.min_rate)));
      // Once the body has gone, the answer has the whole grace again: the
      // table may still be reading what the link holds, then replaying.
      if (const Clock::rep done = all_sent.load())
        allowed = std::max(allowed, Clock::duration(done) + deadline.total);
      const Clock::rep last = heard.load();
      if (last && since - Clock::duration(last) >= deadline.quiet) quiet = true;
    }
    if (since >= allowed) late = true;
    return stopped || late || quiet;
  };
  auto head = [&out](const httplib::Response& r) {
    out.answer.status = r.status;
    out.answer.content_type = r.get_header_value("Content-Type");
    out.answer.content_encoding = header_values(r, "Content-Encoding");
    out.answer.retry_after = r.get_header_value("Retry-After");
    out.answer.location = r.get_header_value("Location");
  };
  req.response_handler = [&out, &over, &head, &hear, limit, as_sent](const httplib::Response& r) {
    head(r);
    hear();
    if (over()) return false;
    // A length given for the body as it is sent is refused here, before any
    // of it is read. A body the client inflates is counted as it comes out
    // below.
    const std::string& encoding = out.answer.content_encoding;
    if (r.has_header("Content-Length") && (as_sent || encoding.empty() || encoding == "identity")) {
      std::string text = r.get_header_value("Content-Length");
      uintmax_t length = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
      if (ec == std::errc() && end == text.data() + text.size()) out.length = length;
      if (ec == std::errc::result_out_of_range || (out.length && length > limit)) {
        out.too_large = true;
        return false;
      }
    }
    return true;
  };
  req.content_receiver = [&out, &over, &hear, &received, limit](const char* data, size_t n,
                                                                uint64_t, uint64_t) {
    received += n;
    hear();
    if (over()) return false;
    if (n > limit - out.answer.body.size()) {
      out.too_large = true;
      return false;  // the client stops reading and closes the connection
    }
    out.answer.body.append(data, n);
    return true;
  };
  // The body goes in pieces, so that the deadline grows as the client
  // takes them and a stop ends it between two. From the last piece to the
  // answer's head nothing needs to come.
  out.to_send = req.body.size();
  if (!req.body.empty()) {
    auto body = std::make_shared<const std::string>(std::move(req.body));
    req.body.clear();
    req.set_header("Content-Length", std::to_string(body->size()));
    req.content_length_ = body->size();
    req.content_provider_ = [body, &over, &sent, &heard, &all_sent, &now](
                                size_t offset, size_t length, httplib::DataSink& sink) {
      if (over()) return false;
      const size_t n = std::min(length, kSendPiece);
      if (!sink.write(body->data() + offset, n)) return false;
      sent += n;
      if (offset + n < body->size()) {
        heard = now();
      } else {
        heard = 0;
        all_sent = now();
      }
      return true;
    };
  }
  // The client's own time limits are per read and write: a server sending
  // one byte at a time would hold it for ever. This thread ends the
  // exchange at the deadline or the stop flag, stopping the client again
  // each time it looks, since a connection made after one stop would go on.
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
  std::thread watch([&] {
    std::unique_lock<std::mutex> lock(mutex);
    while (!done) {
      if (over()) client.stop();
      cv.wait_for(lock, kWatchEvery);
    }
  });
  httplib::Result res = client.send(req);
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  cv.notify_all();
  watch.join();
  out.received = received;
  out.sent = sent;
  out.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
  if (res) {
    head(*res);  // a whole answer, however close to the deadline it came
    return out;
  }
  over();  // a connection not made by the deadline is late too
  out.stopped = stopped;
  out.quiet = quiet && !out.stopped;
  out.late = late && !out.stopped && !out.quiet;
  if (!out.too_large && !out.late && !out.quiet && !out.stopped) out.error = res.error();
  return out;
}

// The content type without its parameters, in lower case.
std::string media_type(std::string_view content_type) {
  std::string type(content_type.substr(0, content_type.find(';')));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
  std::transform(type.begin(), type.end(), type.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return type;
}

// A query parameter's value: every byte but the unreserved ones as %XX.
std::string query_value(std::string_view v) {
  std::string out;
  for (unsigned char c : v) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    }
  }
  return out;
}

// A result in words, as its table ranks it: points, per cent saved, time.
// A daily table ranks as the day's mode does: `measure` names that mode's
// table when it is known, else the daily's value is a bare number.
std::string value_words(std::string_view table, double value, std::string_view measure = {}) {
  char text[64];
  if (table.rfind("daily ", 0) == 0) {
    if (!measure.empty() && measure.rfind("daily ", 0) != 0) return value_words(measure, value);
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }
  if (table.rfind("challenge ", 0) == 0) {
    std::snprintf(text, sizeof text, "%.0f%% saved", value);
  } else if (table.rfind("time trial ", 0) == 0) {
    if (value < 0) return "lost to the clock";
    std::snprintf(text, sizeof text, "%.1f seconds", value);
  } else {
    std::snprintf(text, sizeof text, "%.0f points", value);
  }
  return text;
}

}  // namespace

std::string table_words(std::string_view table) {
  auto after = [&](std::string_view head) { return std::string(table.substr(head.size())); };
  if (table == "waves") return "the wave game";
  if (table.rfind("challenge ", 0) == 0)
    return "the challenge of " + after("challenge ") + " quobs";
  if (table.rfind("time trial ", 0) == 0)
    return "the time trial to " + after("time trial ") + " quobs home";
  if (table.rfind("daily ", 0) == 0) return "the daily game of " + after("daily ");
  return plain_text(table, 40);
}

std::string DailyGame::words() const {
  if (mode == "challenge" || mode == "time trial") return table_words(target);
  return "a wave game from the first wave";
}

DailyGame read_daily(std::string_view body) {
  nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  auto text = [&](const char* key) {
    if (!j.is_object() || !j.contains(key) || !j[key].is_string())
      throw std::runtime_error(std::string("the online table's answer names no ") + key);
    return plain_text(j[key].get<std::string>(), 40);
  };
  DailyGame d;
  d.date = text("date");
  d.table = text("table");
  d.mode = text("mode");
  d.target = text("target");
  d.ends = text("ends");
  if (!j.contains("seed") || !j["seed"].is_number_unsigned() ||
      j["seed"].get<uint64_t>() > UINT32_MAX)
    throw std::runtime_error("the online table's answer names no seed");
  d.seed = static_cast<uint32_t>(j["seed"].get<uint64_t>());
  return d;
}

DailyGame fetch_daily(const BoardUrl& board, const Deadline& deadline) {
  const std::string url = board.address.origin + board.address.path + "/api/daily";
  std::string body;
  try {
    body = fetch_text(url, kBoardAnswerLimitBytes, "answer", deadline);
  } catch (const recording::UsageError& e) {
    throw std::runtime_error(e.what());
  }
  return read_daily(body);
}

std::vector<std::string> place_lines_of(std::string_view body, long long entry,
                                        std::string_view measure) {
  nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  std::vector<std::string> lines;
  if (!j.is_object() || !j.contains("entries") || !j["entries"].is_array()) return lines;
  std::string table = j.contains("table") && j["table"].is_string() ? j["table"].get<std::string>()
                                                                    : std::string("waves");
  std::string head = "the online table of " + table_words(table);
  if (j.contains("total") && j["total"].is_number_integer()) {
    const long long total = j["total"].get<long long>();
    head += ", " + std::to_string(total) + (total == 1 ? " game" : " games");
  }
  lines.push_back(head + ":");
  for (const nlohmann::json& e : j["entries"]) {
    if (!e.is_object() || !e.contains("rank") || !e["rank"].is_number_integer()) continue;
    const bool yours =
        e.contains("id") && e["id"].is_number_integer() && e["id"].get<long long>() == entry;
    std::string name = e.contains("name") && e["name"].is_string()
                           ? plain_text(e["name"].get<std::string>(), 40)
                           : std::string();
    const nlohmann::json& v = e.contains("value") && e["value"].is_number() ? e["value"]
                              : e.contains("score")                         ? e["score"]
                                                                            : nlohmann::json(0);
    char line[160];
    std::snprintf(line, sizeof line, "%s %5lld  %-12s  %s%s", yours ? ">" : " ",
                  e["rank"].get<long long>(), name.c_str(),
                  value_words(table, v.is_number() ? v.get<double>() : 0, measure).c_str(),
                  yours ? "  <- your game" : "");
    lines.push_back(line);
  }
  if (lines.size() == 1) lines.clear();
  return lines;
}

std::vector<std::string> place_lines(const BoardUrl& board, long long entry,
                                     std::string_view measure, const Deadline& deadline) {
  const std::string url = board.address.origin + board.address.path +
                          "/api/table?around=" + std::to_string(entry) + "&limit=7";
  try {
    return place_lines_of(fetch_text(url, kBoardAnswerLimitBytes, "answer", deadline), entry,
                          measure);
  } catch (const std::exception&) {
    // The place is a courtesy: the game is on the table whatever it says.
    return {};
  }
}

std::string board_key(const fs::path& file) {
  auto valid = [](std::string_view k) {
    return k.size() == 64 && std::all_of(k.begin(), k.end(), [](unsigned char c) {
             return std::isdigit(c) || (c >= 'a' && c <= 'f');
           });
  };
  std::error_code ec;
  if (fs::exists(file, ec)) {
    std::ifstream in(file, std::ios::binary);
    std::string k;
    std::getline(in, k);
    while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back()))) k.pop_back();
    std::transform(k.begin(), k.end(), k.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!in && !in.eof()) throw std::runtime_error("cannot read " + file.string());
    if (!valid(k))
      throw std::runtime_error(file.string() +
                               " holds no key (64 hex digits); move it away and a "
                               "new key is made, under which names you sent before are not yours");
    return k;
  }
  unsigned char bytes[32];
  size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("the system gives no random numbers for a key");
    got += static_cast<size_t>(n);
  }
  std::string k;
  for (unsigned char b : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", b);
    k += hex;
  }
  fs::create_directories(file.parent_path(), ec);
  // Made whole beside it, then renamed: a key is never half written, and
  // readable by its owner alone from the start.
  fs::path temp = file;
  temp += ".new";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    throw std::runtime_error("cannot write " + temp.string() + ": " + std::strerror(errno));
  std::string line = k + "\n";
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    fs::remove(temp, ec);
    throw std::runtime_error("cannot write " + temp.string());
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("cannot write " + file.string());
  }
  return k;
}

std::string plain_text(std::string_view text, size_t limit) {
  if (text.size() <= limit) return recording::escaped_for_terminal(text);
  // Cut before a character rather than inside one.
  size_t cut = limit;
  while (cut > 0 && limit - cut < 3 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80)
    --cut;
  return recording::escaped_for_terminal(text.substr(0, cut)) + "...";
}

BoardAnswer read_board_answer(const WebAnswer& answer) {
  const int status = answer.status;
  BoardAnswer a;
  nlohmann::json j;
  if (media_type(answer.content_type) == "application/json")
    j = nlohmann::json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
  auto has_text = [&](const char* key) {
    return j.is_object() && j.contains(key) && j[key].is_string();
  };
  auto text = [&](const char* key, size_t limit) {
    return has_text(key) ? plain_text(j[key].get<std::string>(), limit) : std::string();
  };
  auto number = [&](const char* key) -> std::optional<long> {
    if (j.is_object() && j.contains(key) && j[key].is_number_integer()) return j[key].get<long>();
    return std::nullopt;
  };
  auto flag = [&](const char* key) -> std::optional<bool> {
    if (j.is_object() && j.contains(key) && j[key].is_boolean()) return j[key].get<bool>();
    return std::nullopt;
  };
  auto keep = [&](std::string words, const char* title) {
    a.keep = true;
    a.message = std::move(words) + "; the game waits and goes again with the next one";
    a.title = title;
  };
  if (status >= 300 && status < 400) {
    const std::string to = answer.location.empty() ? std::string("nowhere said")
                                                   : "'" + plain_text(answer.location) + "'";
    keep("the online table's address answered with a redirect (status " + std::to_string(status) +
             ", to " + to + "), which is not followed: check the table's address",
         "online table moved, game kept");
    return a;
  }
  // The table answers every game sent with a JSON object: with a rank and
  // "stored" when it took the game, "stored": false and the score when the
  // game earned no entry, "error" when it refused it or cannot take it now.
  const std::optional<bool> stored = flag("stored");
  const bool table_answer =
      j.is_object() && ((status == 200 || status == 201) ? (stored == true && number("rank")) ||
                                                               (stored == false && number("score"))
                                                         : has_text("error"));
  if (!table_answer) {
    std::string type = media_type(answer.content_type);
    keep("the answer (status " + std::to_string(status) + ", " +
             (type.empty() ? std::string("no type") : plain_text(type, 80)) +
             ") is not the online table's: a network's sign-in page or another server?",
         "online table not reached, game kept");
    return a;
  }
  std::string why = text("message", 200);
  if (why.empty()) why = text("error", 80);

  if (stored == true) {
    a.stored = true;
    // A recording holds every game of the run up to the one just played:
    // its entry is the last result's, when the table says which.
    const nlohmann::json* e = &j;
    if (j.contains("results") && j["results"].is_array() && !j["results"].empty()) {
      const nlohmann::json& last = j["results"].back();
      if (last.is_object() && last.contains("entry") && last["entry"].is_object() &&
          last["entry"].contains("rank") && last["entry"]["rank"].is_number_integer())
        e = &last["entry"];
    }
    auto field = [&](const char* key) -> const nlohmann::json* {
      return e->contains(key) ? &(*e)[key] : nullptr;
    };
    const nlohmann::json* n = field("name");
    std::string name = n && n->is_string() ? plain_text(n->get<std::string>(), 40) : std::string();
    long rank = (*e)["rank"].get<long>();
    const nlohmann::json* t = field("table");
    a.table = t && t->is_string() ? plain_text(t->get<std::string>(), 40) : std::string("waves");
    const nlohmann::json* v = field("value");
    if (!v || !v->is_number()) v = field("score");
    const double value = v && v->is_number() ? v->get<double>() : 0;
    const nlohmann::json* id = field("id");
    if (id && id->is_number_integer()) a.entry = id->get<long long>();
    const nlohmann::json* f = field("flagged");
    const bool flagged = (f && f->is_boolean() && f->get<bool>()) || flag("flagged") == true;
    a.message = (name.empty() ? std::string("your game") : "'" + name + "'") + ", " +
                value_words(a.table, value) + ", is " + ordinal(rank) + " on the online table" +
                (a.table == "waves" ? std::string() : " (" + table_words(a.table) + ")") +
                (flag("duplicate") == true ? " (it was sent before)" : "");
    a.title = "online table: " + ordinal(rank) + " place";
    if (flagged) {
      a.message =
          "the online table keeps your game but lists it nowhere until its operator has "
          "looked at it: its input looks like no person's play";
      a.title = "online table: game held for a look";
      a.entry.reset();
    }
    return a;
  }
  if (stored == false) {
    long score = *number("score");
    std::string reason = text("reason", 200);
    a.message = "the online table played the game again and it earned no place there (" +
                std::to_string(score) + " points" +
                (reason.empty() ? std::string() : ": " + reason) + ")";
    a.title = "no place on the online table";
    return a;
  }
  auto refused = [&](const std::string& words) {
    a.message = "the online table refused the game: " + words;
    a.title = "online table refused the game";
  };
  const std::string said = why.empty() ? std::string() : " (" + why + ")";
  switch (status) {
    case 400:
      refused("it could not read it" + said);
      break;
    case 409:
      if (text("error", 80) == "name_taken")
        refused("another player keeps the name" +
                (has_text("name") ? " '" + text("name", 40) + "'" : std::string()) +
                " on this table; choose another name, or copy board.key from the configuration "
                "folder of the computer you first sent it from");
      else
        refused("it runs another version of the game or other data files" + said);
      break;
    case 413:
      refused("the game is too long for it" + said);
      break;
    case 429:
    case 503: {
      std::string later = answer.retry_after.empty()
                              ? std::string("later")
                              : "in " + plain_text(answer.retry_after, 20) + " seconds";
      a.keep = true;
      a.message = std::string("the online table is ") +
                  (status == 429 ? "taking no more games from here just now" : "busy") +
                  "; the game waits and goes again with the next one (or try " + later + ")";
      a.title = "online table busy, game kept";
      break;
    }
    default:
      if (status >= 500 || status == 404 || status == 408) {
        keep("the online table failed (status " + std::to_string(status) +
                 (why.empty() ? std::string() : ": " + why) + ")",
             "online table failed, game kept");
      } else {
        refused("status " + std::to_string(status) + (why.empty() ? std::string() : ": " + why));
      }
  }
  return a;
}

BoardAnswer send_to_board(const BoardUrl& board, const std::string& recording,
                          const Deadline& deadline, const Sender& sender) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point until = Clock::now() + deadline.total;
  httplib::Client client = client_for(board.address, deadline);
  auto post = [&](bool compressed) {
    httplib::Request req;
    req.method = "POST";
    req.path = board.address.path + "/api/runs";
    if (!sender.name.empty()) req.path += "?name=" + query_value(sender.name);
    req.set_header("Content-Type", "text/plain");
    if (!sender.key.empty()) req.set_header("X-Quobs-Key", sender.key);
    if (compressed) {
      req.set_header("Content-Encoding", "gzip");
      req.body = compression::gzip(recording);
    } else {
      req.body = recording;
    }
    // A flat deadline is for both tries; one that grows with the body
    // starts again with the plain one.
    Deadline left = deadline;
    if (!deadline.min_rate)
      left.total = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    set_timeout(client, left, true);
    return exchange(client, std::move(req), kBoardAnswerLimitBytes, left);
  };
  BoundedAnswer res = post(true);
  // A table that cannot read a compressed body says so with 415; it is
  // sent the recording as it is.
  if (res.answer.status == 415 && !res.late && !res.quiet && !res.stopped && !res.too_large)
    res = post(false);
  BoardAnswer a;
  if (res.stopped || res.late || res.quiet) {
    a.keep = true;
    const std::string at = "the online table at " + board.text;
    const std::string again = "; the game waits and goes again with the next one";
    const std::string so_far =
        std::to_string(res.sent) + " of " + std::to_string(res.to_send) + " bytes";
    if (res.stopped) {
      a.message = at +
                  " was still answering when the game closed; the game waits and goes at "
                  "the next start";
    } else if (res.quiet && res.sent < res.to_send) {
      a.message = at + " took none of the game for " + time_words(deadline.quiet) + " (" + so_far +
                  " taken)" + again;
    } else if (res.quiet) {
      a.message = at + " stopped answering: nothing for " + time_words(deadline.quiet) + again;
    } else if (deadline.min_rate && res.sent < res.to_send) {
      a.message = "the game went to " + at + " slower than " + std::to_string(deadline.min_rate) +
                  " bytes a second (" + so_far + " in " + seconds_words(res.took) +
                  "): the link or the table is too slow" + again;
    } else {
      a.message = at + " gave no whole answer within " + time_words(deadline.total) +
                  (deadline.min_rate ? " of taking the game" : "") + again;
    }
    a.title = "online table too slow, game kept";
    return a;
  }
  if (res.too_large) {
    a.keep = true;
    a.message = "the online table at " + board.text + " gave an answer larger than " +
                size_words(kBoardAnswerLimitBytes) +
                (res.answer.status ? " (status " + std::to_string(res.answer.status) + ")"
                                   : std::string()) +
                "; the game waits and goes again with the next one";
    a.title = "online table failed, game kept";
    return a;
  }
  if (res.error != httplib::Error::Success) {
    a.keep = true;
    a.message = "the online table at " + board.text + " cannot be reached (" +
                httplib::to_string(res.error) + "); the game waits and goes with the next one";
    a.title = "online table unreachable, game kept";
    return a;
  }
  return read_board_answer(res.answer);
}

std::string fetch_text(std::string_view url, size_t limit, std::string_view what,
                       const Deadline& deadline) {
  std::optional<WebAddress> a = parse_web_address(url);
  if (!a) throw std::runtime_error("'" + std::string(url) + "' is not an http or https address");
  httplib::Client client = client_for(*a, deadline);
  // A compressed body is inflated below, with the bound the plain one has.
  client.set_decompress(false);
  httplib::Request req;
  req.method = "GET";
  req.path = a->path.empty() ? std::string("/") : a->path;
  req.set_header("Accept-Encoding", "gzip");
  BoundedAnswer res = exchange(client, std::move(req), limit, deadline, true);
  const std::string cannot = "cannot fetch " + std::string(url) + ": ";
  const std::string too_large =
      std::string(what) + " '" + std::string(url) + "' is larger than " + size_words(limit);
  const std::string so_far = std::to_string(res.received) +
                             (res.length ? " of " + std::to_string(*res.length) : std::string()) +
                             " bytes";
  if (res.stopped) throw std::runtime_error(cannot + "stopped before the whole answer came");
  if (res.quiet)
    throw std::runtime_error(cannot + "the answer stopped coming: nothing for " +
                             time_words(deadline.quiet) + " after " + so_far);
  if (res.late && deadline.min_rate && res.answer.status != 0) {
    throw std::runtime_error(cannot + "the answer came slower than " +
                             std::to_string(deadline.min_rate) + " bytes a second (" + so_far +
                             " in " + seconds_words(res.took) +
                             "): the link or the server is too slow");
  }
  if (res.late)
    throw std::runtime_error(cannot + "no whole answer within " + time_words(deadline.total));
  const int status = res.answer.status;
  if (status >= 300 && status < 400)
    throw std::runtime_error(cannot + "the server answered " + std::to_string(status) +
                             " (a redirect to '" + plain_text(res.answer.location) +
                             "', not followed: give that address if it is right)");
  if (status != 0 && status != 200)
    throw std::runtime_error(cannot + "the server answered " + std::to_string(status));
  if (res.too_large) throw recording::UsageError(too_large);
  if (res.error != httplib::Error::Success)
    throw std::runtime_error(cannot + httplib::to_string(res.error));
  // A network's sign-in page stands in for what was asked for.
  if (media_type(res.answer.content_type) == "text/html")
    throw std::runtime_error(cannot + "the answer is a web page (text/html), not a " +
                             std::string(what) + ": a network's sign-in page?");
  std::string encoding = res.answer.content_encoding;
  std::transform(encoding.begin(), encoding.end(), encoding.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (encoding == "gzip" || encoding == "x-gzip") {
    std::string plain;
    switch (compression::gunzip(res.answer.body, limit, plain)) {
      case compression::Inflated::ok:
        return plain;
      case compression::Inflated::too_large:
        throw recording::UsageError(too_large);
      case compression::Inflated::corrupt:
        throw std::runtime_error(cannot +
                                 "the answer says it is gzip-compressed, but it is not "
                                 "whole gzip data");
    }
  }
  if (!encoding.empty() && encoding != "identity")
    throw std::runtime_error(cannot +
                             "the answer is in an encoding this game cannot read "
                             "(Content-Encoding: " +
                             plain_text(res.answer.content_encoding, 60) + ")");
  return res.answer.body;
}

fs::path config_folder_file(const fs::path& config_file, std::string_view name) {
  if (config_file.empty() || !config_file.is_absolute()) return {};
  return config_file.parent_path() / name;
}

Outbox::Kept Outbox::keep(const std::string& recording) {
  Kept kept;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // Names sort in the order the games were kept.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[64];
  // Zero-padding to 20 digits makes text order the same as time order. serial_ tells apart games
  // kept in the same microsecond and starts again at 0000 after 9999.
  std::snprintf(
      name, sizeof name, "%020lld-%04u.rec",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
      serial_++ % 10000);
  fs::path file = dir_ / name;
  fs::path temp = file;
  // waiting() takes names ending in .rec alone, so the sending thread cannot pick up a
  // half-written file; the rename then makes it appear whole.
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << recording;
    // A full disk may show only when the buffer is written out, so the flush has to come before
    // the test.
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return kept;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    return kept;
  }
  kept.written = true;
  // The new file is named as the one to spare because a clock set back could make its name sort
  // before older games.
  kept.dropped = trim(file);
  return kept;
}

std::vector<fs::path> Outbox::trim(const fs::path& spare) {
  std::vector<fs::path> files = waiting();
  std::vector<fs::path> dropped;
  if (files.empty()) return dropped;
  // The game spared counts first; the others from the newest back, so that
  // what passes a limit is the oldest.
  const fs::path& kept_first = spare.empty() ? files.back() : spare;
  std::error_code ec;
  uintmax_t size = fs::file_size(kept_first, ec);
  uintmax_t bytes = ec ? 0 : size;
  size_t games = 1;
  std::vector<bool> drop(files.size(), false);
  // With a byte limit of 32 and sizes 1, 20, 10 and 5 from oldest to newest, 5 and 10 make 15; 20
  // does not fit in the 17 left, so it goes, and the 1 goes with it although it would fit.
  for (size_t i = files.size(); i-- > 0;) {
    if (files[i] == kept_first) continue;
    size = fs::file_size(files[i], ec);
    // The sending thread removes files without the mutex, so one may vanish after the listing; it
    // then counts as 0 bytes.
    if (ec) size = 0;
    // The min keeps the unsigned subtraction from wrapping when the spared game alone is over the
    // limit: 40 MiB held against 32 leaves room for 0 bytes, not a huge number.
    if (games + 1 > limits_.games || size > limits_.bytes - std::min(bytes, limits_.bytes)) {
      drop[i] = true;
      // Once one is dropped for its bytes, every older one goes too: the
      // folder keeps the newest games, with no holes among them.
      for (size_t j = 0; j < i; ++j) drop[j] = files[j] != kept_first;
      break;
    }
    ++games;
    bytes += size;
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (!drop[i]) continue;
    // One the sending thread has just sent and removed is not dropped.
    if (fs::remove(files[i], ec)) dropped.push_back(files[i]);
  }
  return dropped;
}

std::string dropped_words(const Outbox& outbox, const std::vector<fs::path>& dropped) {
  std::string names;
  if (dropped.size() <= 3) {
    for (const fs::path& f : dropped) names += (names.empty() ? "" : ", ") + f.filename().string();
  } else {
    // A range can stand for the names because trim() returns them oldest first.
    names = dropped.front().filename().string() + " to " + dropped.back().filename().string();
  }
  const std::string count = dropped.size() == 1
                                ? std::string("the oldest game")
                                : "the " + std::to_string(dropped.size()) + " oldest games";
  return "dropped " + count + " waiting for the online table (" + names + ") from " +
         outbox.dir().string() + ", which keeps at most the newest " +
         std::to_string(outbox.limits().games) + " games and " + size_words(outbox.limits().bytes);
}

std::vector<fs::path> Outbox::waiting() const {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".rec" && it->is_regular_file(ec)) files.push_back(it->path());
  std::sort(files.begin(), files.end());
  return files;
}

// What the sending thread shares with its owner. The thread holds it too,
// so that a thread left to end on its own (BoardSender::stop) never uses
// what is gone.
struct BoardSender::State {
  State(Outbox o, Send s, Report r)
      : outbox(std::move(o)), send(std::move(s)), report(std::move(r)) {}
  Outbox outbox;
  Send send;
  Report report;
  std::mutex mutex;
  std::condition_variable wake, idle, ended_cv;
  unsigned asked = 1, done = 0;  // rounds asked for and finished
  bool ended = false;            // run() has returned
  bool sending = false;          // a game is with the table
  std::atomic<bool> stopping{false};
  // Held while a report is made, and to end them: no report after stop().
  std::mutex report_mutex;
  bool reports_off = false;

  void tell(const BoardAnswer& a) {
    std::lock_guard<std::mutex> lock(report_mutex);
    if (!reports_off) report(a);
  }
  BoardAnswer dropped_report(const std::vector<fs::path>& dropped) const {
    BoardAnswer a;
    a.message = dropped_words(outbox, dropped);
    a.title = "online table: oldest unsent games dropped";
    return a;
  }
  void run();
  // A game that cannot be read back goes to NAME.damaged beside it.
  void set_aside(const fs::path& file, const std::string& why) {
    fs::path aside = file;
    aside += ".damaged";
    std::error_code ec;
    fs::rename(file, aside, ec);
    BoardAnswer a;
    a.message = "a game waiting for the online table cannot be read (" + why + "): set aside as " +
                aside.string();
    a.title = "online table: a waiting game is damaged";
    tell(a);
  }
};

BoardSender::BoardSender(Outbox outbox, Send send, Report report)
    : state_(std::make_shared<State>(std::move(outbox), std::move(send), std::move(report))) {
  thread_ = std::thread([state = state_] { state->run(); });
}

BoardSender::~BoardSender() { stop(kStopWait); }

bool BoardSender::stop(std::chrono::milliseconds wait) {
  if (!thread_.joinable()) return true;
  State& s = *state_;
  bool ended;
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    s.stopping = true;
    s.wake.notify_all();
    // The thread reports the game it was sending, cut short or answered.
    ended = s.ended_cv.wait_for(lock, wait, [&s] { return s.ended; });
    if (!ended && s.sending) {
      BoardAnswer a;
      a.keep = true;
      a.message = "the game being sent to the online table when the game closed waits in " +
                  s.outbox.dir().string() + " and goes at the next start";
      a.title = "online table: game kept";
      s.tell(a);
    }
  }
  {
    std::lock_guard<std::mutex> off(s.report_mutex);
    s.reports_off = true;
  }
  if (ended) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return ended;
}

void BoardSender::send(const std::string& recording) {
  State& s = *state_;
  // Kept plain when it cannot be compressed: plain games are read too.
  std::string packed;
  try {
    packed = compression::gzip(recording);
  } catch (const std::exception&) {
    packed = recording;
  }
  std::lock_guard<std::mutex> lock(s.mutex);
  Outbox::Kept kept = s.outbox.keep(packed);
  if (!kept.written) {
    BoardAnswer a;
    a.message = "cannot keep the game for the online table in " + s.outbox.dir().string();
    a.title = "online table: game not kept";
    s.tell(a);
  }
  if (!kept.dropped.empty()) s.tell(s.dropped_report(kept.dropped));
  ++s.asked;
  s.wake.notify_all();
}

void BoardSender::wait_idle() {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.idle.wait(lock, [&s] { return s.done == s.asked || s.ended; });
}

void BoardSender::State::run() {
  std::unique_lock<std::mutex> lock(mutex);
  // A folder left from before may hold more than its limits.
  std::vector<fs::path> dropped = outbox.trim();
  if (!dropped.empty()) tell(dropped_report(dropped));
  for (;;) {
    wake.wait(lock, [this] { return stopping || done != asked; });
    if (stopping) break;
    unsigned round = asked;
    std::vector<fs::path> files = outbox.waiting();
    lock.unlock();
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream bytes;
      bytes << in.rdbuf();
      if (!in) continue;
      std::string text = bytes.str();
      if (compression::starts_as_gzip(text)) {
        std::string plain;
        switch (compression::gunzip(text, recording::kScriptLimitBytes, plain)) {
          case compression::Inflated::ok:
            text = std::move(plain);
            break;
          case compression::Inflated::too_large:
            set_aside(file, "it holds more than " + size_words(recording::kScriptLimitBytes));
            continue;
          case compression::Inflated::corrupt:
            set_aside(file, "it is not whole gzip data");
            continue;
        }
      }
      {
        std::lock_guard<std::mutex> busy(mutex);
        sending = true;
      }
      BoardAnswer a;
      try {
        a = send(text, stopping);
      } catch (const std::exception& e) {
        // Nothing of this thread may end the game.
        a.keep = true;
        a.message = std::string("cannot send the game to the online table (") + e.what() +
                    "); it waits and goes again with the next one";
        a.title = "online table: game kept";
      }
      {
        std::lock_guard<std::mutex> busy(mutex);
        sending = false;
      }
      std::error_code ec;
      if (!a.keep) fs::remove(file, ec);
      tell(a);
      // The rest would meet the same; they go next time. A game cut short
      // by stop() was not answered: it stays.
      if (a.keep || stopping) break;
    }
    lock.lock();
    done = round;
    idle.notify_all();
  }
  ended = true;
  idle.notify_all();
  ended_cv.notify_all();
}

}  // namespace quobs::app
