#include "board/server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "board/utc.hpp"
#include "recording/format.hpp"
#include "recording/user_input.hpp"
#include "recording/version.hpp"

namespace fs = std::filesystem;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace quobs::board {

namespace {

// ---- the replay workers ------------------------------------------------

// A fixed number of threads replaying recordings from a bounded queue;
// a recording that finds the queue full is turned away at once.
class ReplayPool {
 public:
  ReplayPool(size_t workers, size_t capacity) : capacity_(capacity) {
    for (size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  ~ReplayPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : threads_) t.join();
  }

  // The replay's future, or nothing when the queue is full.
  std::optional<std::future<Replay>> submit(std::function<Replay()> job) {
    std::packaged_task<Replay()> task(std::move(job));
    auto future = task.get_future();
    {
      std::lock_guard lock(mutex_);
      if (jobs_.size() >= capacity_) return std::nullopt;
      jobs_.push_back(std::move(task));
    }
    wake_.notify_one();
    return future;
  }

  size_t workers() const { return threads_.size(); }
  size_t capacity() const { return capacity_; }
  size_t waiting() {
    std::lock_guard lock(mutex_);
    return jobs_.size();
  }
  size_t running() {
    std::lock_guard lock(mutex_);
    return running_;
  }
  // The mean wall time of the replays so far, in seconds.
  double mean_seconds() {
    std::lock_guard lock(mutex_);
    return done_ ? total_seconds_ / static_cast<double>(done_) : 0.1;
  }

 private:
  void work() {
    for (;;) {
      std::packaged_task<Replay()> task;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;
        task = std::move(jobs_.front());
        jobs_.pop_front();
        ++running_;
      }
      auto t0 = Clock::now();
      task();
      double s = std::chrono::duration<double>(Clock::now() - t0).count();
      std::lock_guard lock(mutex_);
      --running_;
      ++done_;
      total_seconds_ += s;
    }
  }

  size_t capacity_;
  std::vector<std::thread> threads_;
  std::deque<std::packaged_task<Replay()>> jobs_;
  size_t running_ = 0, done_ = 0;
  double total_seconds_ = 0;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
};

// ---- the rate limit ----------------------------------------------------

// A token bucket per address: `burst` recordings at once, refilled at
// `rate` a second.
class RateLimit {
 public:
  RateLimit(double rate, double burst) : rate_(rate), burst_(burst) {}

  // True when the address may send one now; else `retry_after` says in
  // how many seconds it may.
  bool take(const std::string& address, double& retry_after) {
    if (burst_ <= 0) return true;
    const auto now = Clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > kMaxAddresses) forget_full(now);
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
    Bucket& b = it->second;
    refill(b, now);
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return true;
    }
    retry_after = rate_ > 0 ? (1 - b.tokens) / rate_ : 3600;
    return false;
  }

 private:
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  static constexpr size_t kMaxAddresses = 100000;

  void refill(Bucket& b, Clock::time_point now) {
    double s = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst_, b.tokens + s * rate_);
    b.at = now;
  }
  // Buckets that have filled up again are the same as new ones.
  void forget_full(Clock::time_point now) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second, now);
      it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
    }
  }

  double rate_, burst_;
  std::map<std::string, Bucket> buckets_;
  std::mutex mutex_;
};

// ---- answers -----------------------------------------------------------

void send_json(httplib::Response& res, int status, const json& body) {
  res.status = status;
  // A path or name from a request may hold bytes that are not UTF-8;
  // they come back as U+FFFD rather than stopping the answer.
  res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
}

void send_error(httplib::Response& res, int status, std::string_view code,
                const std::string& message) {
  send_json(res, status, json{{"error", code}, {"message", message}});
}

json entry_json(const StoredEntry& s) {
  return json{{"id", s.id},
              {"rank", s.rank},
              {"name", s.entry.name},
              {"score", s.entry.score},
              {"start_wave", s.entry.start_wave},
              {"reached_wave", s.entry.reached_wave},
              {"length_ms", s.entry.length_ms},
              {"date", s.date}};
}

double round_ms(double ms) { return std::round(ms * 10.0) / 10.0; }

// What each request took, for its log line: set when routing starts, read
// when the answer has gone (the same thread does both).
struct RequestTiming {
  Clock::time_point start;
  bool started = false;
  double replay_ms = -1;
};
thread_local RequestTiming t_timing;

// The server, with the listen queue long enough for many clients arriving
// at once.
class HttpServer : public httplib::Server {
 public:
  bool bind_address(const std::string& host, int port, int& bound) {
    if (port == 0) {
      bound = bind_to_any_port(host);
      if (bound < 0) return false;
    } else {
      if (!bind_to_port(host, port)) return false;
      bound = port;
    }
    ::listen(svr_sock_, 1024);
    return true;
  }
  // A request read from `stream` as from a connection.
  void process(httplib::Stream& stream) {
    bool closed = false;
    process_request(stream, true, closed, [](httplib::Request&) {});
  }
};

// A connection made of two strings, for handle_raw.
class StringStream : public httplib::Stream {
 public:
  explicit StringStream(const std::string& in) : in_(in) {}
  bool is_readable() const override { return true; }
  bool is_writable() const override { return true; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, in_.size() - pos_);
    std::copy_n(in_.data() + pos_, n, ptr);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    out.append(ptr, size);
    return static_cast<ssize_t>(size);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 1;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 2;
  }
  socket_t socket() const override { return -1; }
  std::string out;

 private:
  const std::string& in_;
  size_t pos_ = 0;
};

// Text from a request as it may go on the log: one line, printable
// ASCII, other bytes as \xNN, at most `limit` bytes of it.
std::string printable(std::string_view text, size_t limit) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (text.size() > limit) out += "...";
  return out;
}

}  // namespace

class Board::Impl {
 public:
  Impl(BoardOptions o, std::unique_ptr<Storage> s, std::ostream& log)
      : opts_(std::move(o)),
        storage_(std::move(s)),
        log_(log),
        pool_(opts_.workers ? opts_.workers : std::max(1u, std::thread::hardware_concurrency()),
              opts_.queue),
        rate_(opts_.rate, opts_.burst),
        version_(recording::game_version()),
        digest_(recording::data_digest(pc::Dos(opts_.data_dir, opts_.data_dir))) {
    const size_t threads = pool_.workers() + pool_.capacity() + 16;
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_payload_max_length(kMaxRecordingBytes);
    http_.set_keep_alive_max_count(10000);
    http_.set_read_timeout(10);
    http_.set_write_timeout(10);
    routes();
  }

  HttpServer http_;
  const BoardOptions& options() const { return opts_; }

  void serve() { http_.listen_after_bind(); }

 private:
  void routes() {
    if (!opts_.site_dir.empty()) {
      http_.set_mount_point("/", opts_.site_dir.string());
      http_.set_file_extension_and_mimetype_mapping("wasm", "application/wasm");
      http_.set_file_extension_and_mimetype_mapping("data", "application/octet-stream");
    }
    http_.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
      t_timing = RequestTiming{Clock::now(), true, -1};
      return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.Post("/api/runs",
               [this](const httplib::Request& req, httplib::Response& res) { post_run(req, res); });
    http_.Get("/api/table",
              [this](const httplib::Request& req, httplib::Response& res) { table(req, res); });
    http_.Get(R"(/api/runs/(\d{1,18}))",
              [this](const httplib::Request& req, httplib::Response& res) { run(req, res); });
    http_.Get(R"(/api/runs/(\d{1,18})/recording)",
              [this](const httplib::Request& req, httplib::Response& res) { recording(req, res); });
    http_.Get("/api/health",
              [this](const httplib::Request&, httplib::Response& res) { health(res); });
    http_.set_exception_handler(
        [this](const httplib::Request&, httplib::Response& res, const std::exception_ptr& ep) {
          std::string what = "unknown error";
          try {
            std::rethrow_exception(ep);
          } catch (const std::exception& e) {
            what = e.what();
          } catch (...) {
          }
          bool storage = false;
          try {
            std::rethrow_exception(ep);
          } catch (const StorageError&) {
            storage = true;
          } catch (...) {
          }
          note("error: " + what);
          send_error(res, 500, storage ? "storage" : "internal",
                     storage ? "the table could not be read or written; nothing was stored"
                             : "the server failed; nothing was stored");
        });
    // Answers the library makes itself (no such path, a body too large, a
    // request it cannot read) in the same JSON form as the others.
    http_.set_error_handler(httplib::Server::HandlerWithResponse(
        [](const httplib::Request& req, httplib::Response& res) {
          if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
          if (res.status == 413)
            send_error(res, 413, "too_large",
                       "a recording is at most " + std::to_string(kMaxRecordingBytes) + " bytes");
          else if (res.status == 404)
            send_error(res, 404, "not_found", "nothing at " + req.path);
          else if (res.status == 405)
            send_error(res, 405, "bad_request", req.method + " is not taken here");
          else
            send_error(res, res.status, "bad_request", "the request could not be read");
          return httplib::Server::HandlerResponse::Handled;
        }));
    http_.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      log_request(req, res);
    });
  }

  std::string client_of(const httplib::Request& req) const {
    if (std::find(opts_.trusted_proxies.begin(), opts_.trusted_proxies.end(), req.remote_addr) !=
            opts_.trusted_proxies.end() &&
        req.has_header("X-Forwarded-For")) {
      // The proxy appends the address it saw last.
      std::string chain = req.get_header_value("X-Forwarded-For");
      size_t comma = chain.rfind(',');
      std::string last = comma == std::string::npos ? chain : chain.substr(comma + 1);
      last.erase(0, last.find_first_not_of(' '));
      last.erase(last.find_last_not_of(' ') + 1);
      if (!last.empty()) return last;
    }
    return req.remote_addr;
  }

  void post_run(const httplib::Request& req, httplib::Response& res) {
    double retry = 0;
    if (!rate_.take(client_of(req), retry)) {
      res.set_header("Retry-After", std::to_string(static_cast<int64_t>(std::ceil(retry))));
      return send_error(res, 429, "rate_limited",
                        "too many recordings from this address; try again later");
    }
    if (req.body.size() > kMaxRecordingBytes)
      return send_error(res, 413, "too_large",
                        "a recording is at most " + std::to_string(kMaxRecordingBytes) + " bytes");
    recording::Recording r;
    try {
      r = recording::parse_recording(req.body);
    } catch (const recording::RecordingError& e) {
      return send_error(res, 400, "not_a_recording", e.what());
    }
    if (!r.has_game_line)
      return send_error(res, 409, "other_version",
                        "the recording does not say which game version made it; this server "
                        "replays quobs " +
                            version_);
    if (r.version != version_)
      return send_error(res, 409, "other_version",
                        "made with quobs " + r.version + "; this server replays quobs " + version_);
    if (r.data_digest != digest_)
      return send_error(res, 409, "other_data",
                        "made with other data files than the ones this server plays");
    if (r.end_ms > opts_.limits.max_game_ms)
      return send_error(res, 413, "too_long",
                        "the game is longer than the " +
                            std::to_string(static_cast<int64_t>(opts_.limits.max_game_ms / 60000)) +
                            " minutes this server replays");

    auto future = pool_.submit(
        [this, &r] { return replay(r, opts_.data_dir, opts_.scratch_dir, opts_.limits); });
    if (!future) {
      const double wait = std::ceil(static_cast<double>(pool_.waiting() + 1) *
                                    pool_.mean_seconds() / static_cast<double>(pool_.workers()));
      res.set_header("Retry-After", std::to_string(std::max<int64_t>(1, std::llround(wait))));
      return send_error(res, 503, "busy", "too many recordings waiting to be replayed");
    }
    Replay played;
    try {
      played = future->get();
    } catch (const TooLong& e) {
      return send_error(res, 413, "too_long", e.what());
    }
    t_timing.replay_ms = played.cpu_ms;

    if (played.entries.empty()) {
      const Entry& e = played.earned;
      return send_json(res, 200,
                       json{{"stored", false},
                            {"score", e.score},
                            {"start_wave", e.start_wave},
                            {"reached_wave", e.reached_wave},
                            {"length_ms", e.length_ms},
                            {"replay_ms", round_ms(played.cpu_ms)},
                            {"reason", "the game wrote no entry to its high-score table"}});
    }
    NewRun run;
    run.game_digest = recording::game_digest(r);
    run.recording = req.body;
    run.version = r.version;
    run.data_digest = r.data_digest;
    run.seed = r.seed;
    run.recording_ms = static_cast<int64_t>(r.end_ms);
    run.replay_ms = round_ms(played.cpu_ms);
    run.entries = played.entries;
    for (const Entry& e : run.entries)
      run.entry_digests.push_back(recording::game_digest_until(r, e.at_ms));
    AddedRun added = storage_->add_run(run);
    if (added.entries.empty()) throw StorageError("a stored run without entries");
    json body = entry_json(added.entries.front());
    body["stored"] = true;
    if (added.duplicate) body["duplicate"] = true;
    json all = json::array();
    for (const StoredEntry& s : added.entries) all.push_back(entry_json(s));
    body["entries"] = all;
    body["replay_ms"] = round_ms(played.cpu_ms);
    if (!added.duplicate)
      res.set_header("Location", "/api/runs/" + std::to_string(added.entries.front().id));
    send_json(res, added.duplicate ? 200 : 201, body);
  }

  void table(const httplib::Request& req, httplib::Response& res) {
    int64_t limit = 100;
    if (req.has_param("limit")) {
      auto n = recording::parse_number<int64_t>(req.get_param_value("limit"));
      if (!n || *n < 1 || *n > 1000)
        return send_error(res, 400, "bad_request", "limit is a number from 1 to 1000");
      limit = *n;
    }
    json entries = json::array();
    for (const StoredEntry& s : storage_->best(limit)) entries.push_back(entry_json(s));
    send_json(res, 200, json{{"entries", entries}, {"total", storage_->entry_count()}});
  }

  static std::optional<int64_t> id_of(const httplib::Request& req) {
    return recording::parse_number<int64_t>(req.matches[1].str());
  }

  void run(const httplib::Request& req, httplib::Response& res) {
    auto id = id_of(req);
    auto found = id ? storage_->entry(*id) : std::nullopt;
    if (!found) return send_error(res, 404, "not_found", "no entry " + req.matches[1].str());
    json body = entry_json(found->stored);
    body["seed"] = found->seed;
    body["version"] = found->version;
    body["recording_ms"] = found->recording_ms;
    body["replay_ms"] = found->replay_ms;
    body["recording"] = "/api/runs/" + std::to_string(found->stored.id) + "/recording";
    send_json(res, 200, body);
  }

  void recording(const httplib::Request& req, httplib::Response& res) {
    auto id = id_of(req);
    auto found = id ? storage_->recording(*id) : std::nullopt;
    if (!found) return send_error(res, 404, "not_found", "no entry " + req.matches[1].str());
    res.status = 200;
    res.set_content(*found, "text/plain");
  }

  void health(httplib::Response& res) {
    json body{{"version", version_},
              {"data", digest_},
              {"storage", storage_->kind()},
              {"workers", pool_.workers()},
              {"queue",
               {{"waiting", pool_.waiting()},
                {"running", pool_.running()},
                {"capacity", pool_.capacity()}}}};
    try {
      body["entries"] = storage_->entry_count();
      body["status"] = "ok";
      send_json(res, 200, body);
    } catch (const StorageError& e) {
      note("health: " + std::string(e.what()));
      body["status"] = "storage";
      send_json(res, 503, body);
    }
  }

  void log_request(const httplib::Request& req, const httplib::Response& res) {
    char line[160];
    const double ms =
        t_timing.started
            ? std::chrono::duration<double, std::milli>(Clock::now() - t_timing.start).count()
            : 0.0;
    std::string replay =
        t_timing.replay_ms >= 0
            ? (std::snprintf(line, sizeof line, "%.1fms", t_timing.replay_ms), line)
            : std::string("-");
    std::snprintf(line, sizeof line, "%d %.1fms replay %s", res.status, ms, replay.c_str());
    t_timing = RequestTiming{};
    note(req.remote_addr + " " + printable(req.method, 16) + " " + printable(req.path, 200) + " " +
         line);
  }

  // One line on the log, whole.
  void note(const std::string& text) {
    std::lock_guard lock(log_mutex_);
    log_ << utc_stamp() << " quobs-board: " << text << '\n' << std::flush;
  }

  BoardOptions opts_;
  std::unique_ptr<Storage> storage_;
  std::ostream& log_;
  std::mutex log_mutex_;
  ReplayPool pool_;
  RateLimit rate_;
  std::string version_;
  std::string digest_;
};

Board::Board(BoardOptions options, std::unique_ptr<Storage> storage, std::ostream& log)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(storage), log)) {}

Board::~Board() = default;

int Board::bind() {
  int port = 0;
  if (!impl_->http_.bind_address(impl_->options().host, impl_->options().port, port))
    throw std::runtime_error("cannot listen on that address");
  return port;
}

void Board::serve() { impl_->serve(); }
void Board::stop() { impl_->http_.stop(); }

std::string Board::handle_raw(const std::string& request) {
  StringStream stream(request);
  impl_->http_.process(stream);
  return stream.out;
}

}  // namespace quobs::board
