#include "app/command/board.hpp"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "app/command/options.hpp"

namespace fs = std::filesystem;

namespace quobs::app {

namespace {

// The client's time limits: a table that does not answer lets the game
// wait in the outbox rather than hold anything up for long.
constexpr time_t kConnectSeconds = 3;
constexpr time_t kReadSeconds = 10;
constexpr time_t kWriteSeconds = 10;

httplib::Client client_for(const WebAddress& a) {
  httplib::Client client(a.origin);
  client.set_connection_timeout(kConnectSeconds, 0);
  client.set_read_timeout(kReadSeconds, 0);
  client.set_write_timeout(kWriteSeconds, 0);
  client.set_follow_location(true);
  return client;
}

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

// One exchange whose answer's body is read with a bound.
struct BoundedAnswer {
  httplib::Error error = httplib::Error::Success;  // Success: an answer came
  bool too_large = false;  // the body is longer than the limit: cut off, or never read
  int status = 0;          // 0 until the answer's head has come
  std::string retry_after;
  std::string body;
};

BoundedAnswer exchange(httplib::Client& client, httplib::Request req, size_t limit) {
  BoundedAnswer out;
  req.response_handler = [&out, limit](const httplib::Response& r) {
    out.status = r.status;
    out.retry_after = r.get_header_value("Retry-After");
    // A length given for the body as it is sent is refused here, before any
    // of it is read. A compressed body is counted as it comes out below.
    std::string encoding = r.get_header_value("Content-Encoding");
    if (r.has_header("Content-Length") && (encoding.empty() || encoding == "identity")) {
      std::string text = r.get_header_value("Content-Length");
      uintmax_t length = 0;
      auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
      if (ec == std::errc::result_out_of_range ||
          (ec == std::errc() && end == text.data() + text.size() && length > limit)) {
        out.too_large = true;
        return false;
      }
    }
    return true;
  };
  req.content_receiver = [&out, limit](const char* data, size_t n, uint64_t, uint64_t) {
    if (n > limit - out.body.size()) {
      out.too_large = true;
      return false;  // the client stops reading and closes the connection
    }
    out.body.append(data, n);
    return true;
  };
  httplib::Result res = client.send(req);
  if (res) {
    out.status = res->status;
    out.retry_after = res->get_header_value("Retry-After");
  } else if (!out.too_large) {
    out.error = res.error();
  }
  return out;
}

}  // namespace

BoardAnswer read_board_answer(int status, std::string_view body, std::string_view retry_after) {
  nlohmann::json j = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
  if (!j.is_object()) j = nlohmann::json::object();
  auto text = [&](const char* key) {
    return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
  };
  auto number = [&](const char* key) -> std::optional<long> {
    if (j.contains(key) && j[key].is_number_integer()) return j[key].get<long>();
    return std::nullopt;
  };
  BoardAnswer a;
  std::string why = text("message");
  if (why.empty()) why = text("error");

  if ((status == 201 || status == 200) && number("rank")) {
    a.stored = true;
    std::string name = text("name");
    long score = number("score").value_or(0);
    long rank = *number("rank");
    a.message = (name.empty() ? std::string("your game") : "'" + name + "'") + ", " +
                std::to_string(score) + " points, is " + ordinal(rank) + " on the online table" +
                (j.value("duplicate", false) ? " (it was sent before)" : "");
    a.title = "online table: " + ordinal(rank) + " place";
    return a;
  }
  if (status == 200) {
    long score = number("score").value_or(0);
    a.message = "the online table played the game again and it earned no place there (" +
                std::to_string(score) + " points" +
                (text("reason").empty() ? std::string() : ": " + text("reason")) + ")";
    a.title = "no place on the online table";
    return a;
  }
  auto refused = [&](const std::string& words) {
    a.message = "the online table refused the game: " + words;
    a.title = "online table refused the game";
  };
  switch (status) {
    case 400:
      refused("it could not read it" + (why.empty() ? std::string() : " (" + why + ")"));
      break;
    case 409:
      refused("it runs another version of the game or other data files" +
              (why.empty() ? std::string() : " (" + why + ")"));
      break;
    case 413:
      refused("the game is too long for it" + (why.empty() ? std::string() : " (" + why + ")"));
      break;
    case 429:
    case 503: {
      a.keep = true;
      std::string later = retry_after.empty() ? std::string("later")
                                              : "in " + std::string(retry_after) + " seconds";
      a.message = std::string("the online table is ") +
                  (status == 429 ? "taking no more games from here just now" : "busy") +
                  "; the game waits and goes again with the next one (or try " + later + ")";
      a.title = "online table busy, game kept";
      break;
    }
    default:
      if (status >= 500 || status == 404 || status == 408) {
        a.keep = true;
        a.message = "the online table failed (status " + std::to_string(status) +
                    (why.empty() ? std::string() : ": " + why) +
                    "); the game waits and goes again with the next one";
        a.title = "online table failed, game kept";
      } else {
        refused("status " + std::to_string(status) + (why.empty() ? std::string() : ": " + why));
      }
  }
  return a;
}

BoardAnswer send_to_board(const BoardUrl& board, const std::string& recording) {
  httplib::Client client = client_for(board.address);
  httplib::Request req;
  req.method = "POST";
  req.path = board.address.path + "/api/runs";
  req.set_header("Content-Type", "text/plain");
  req.body = recording;
  BoundedAnswer res = exchange(client, std::move(req), kBoardAnswerLimitBytes);
  BoardAnswer a;
  if (res.too_large) {
    a.keep = true;
    a.message = "the online table at " + board.text + " gave an answer larger than " +
                size_words(kBoardAnswerLimitBytes) +
                (res.status ? " (status " + std::to_string(res.status) + ")" : std::string()) +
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
  return read_board_answer(res.status, res.body, res.retry_after);
}

std::string fetch_text(std::string_view url, size_t limit, std::string_view what) {
  std::optional<WebAddress> a = parse_web_address(url);
  if (!a) throw std::runtime_error("'" + std::string(url) + "' is not an http or https address");
  httplib::Client client = client_for(*a);
  httplib::Request req;
  req.method = "GET";
  req.path = a->path.empty() ? std::string("/") : a->path;
  BoundedAnswer res = exchange(client, std::move(req), limit);
  if (res.status != 0 && res.status != 200)
    throw std::runtime_error("cannot fetch " + std::string(url) + ": the server answered " +
                             std::to_string(res.status));
  if (res.too_large)
    throw recording::UsageError(std::string(what) + " '" + std::string(url) + "' is larger than " +
                                size_words(limit));
  if (res.error != httplib::Error::Success)
    throw std::runtime_error("cannot fetch " + std::string(url) + ": " +
                             httplib::to_string(res.error));
  return res.body;
}

Outbox::Kept Outbox::keep(const std::string& recording) {
  Kept kept;
  std::error_code ec;
  fs::create_directories(dir_, ec);
  // Names sort in the order the games were kept.
  auto now = std::chrono::system_clock::now().time_since_epoch();
  char name[64];
  std::snprintf(
      name, sizeof name, "%020lld-%04u.rec",
      static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()),
      serial_++ % 10000);
  fs::path file = dir_ / name;
  fs::path temp = file;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << recording;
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
  for (size_t i = files.size(); i-- > 0;) {
    if (files[i] == kept_first) continue;
    size = fs::file_size(files[i], ec);
    if (ec) size = 0;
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

BoardSender::BoardSender(Outbox outbox, Send send, Report report)
    : outbox_(std::move(outbox)), send_(std::move(send)), report_(std::move(report)) {
  thread_ = std::thread([this] { run(); });
}

BoardSender::~BoardSender() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void BoardSender::send(const std::string& recording) {
  std::lock_guard<std::mutex> lock(mutex_);
  Outbox::Kept kept = outbox_.keep(recording);
  if (!kept.written) {
    BoardAnswer a;
    a.message = "cannot keep the game for the online table in " + outbox_.dir().string();
    a.title = "online table: game not kept";
    report_(a);
  }
  if (!kept.dropped.empty()) report_(dropped_report(kept.dropped));
  ++asked_;
  wake_.notify_all();
}

void BoardSender::wait_idle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return done_ == asked_; });
}

BoardAnswer BoardSender::dropped_report(const std::vector<fs::path>& dropped) const {
  BoardAnswer a;
  a.message = dropped_words(outbox_, dropped);
  a.title = "online table: oldest unsent games dropped";
  return a;
}

void BoardSender::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  // A folder left from before may hold more than its limits.
  std::vector<fs::path> dropped = outbox_.trim();
  if (!dropped.empty()) report_(dropped_report(dropped));
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || done_ != asked_; });
    if (stopping_) return;
    unsigned round = asked_;
    std::vector<fs::path> files = outbox_.waiting();
    lock.unlock();
    for (const fs::path& file : files) {
      std::ifstream in(file, std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      if (!in) continue;
      BoardAnswer a = send_(text.str());
      report_(a);
      if (a.keep) break;  // the rest would meet the same; they go next time
      std::error_code ec;
      fs::remove(file, ec);
      std::lock_guard<std::mutex> check(mutex_);
      if (stopping_) break;
    }
    lock.lock();
    done_ = round;
    idle_.notify_all();
  }
}

}  // namespace quobs::app
