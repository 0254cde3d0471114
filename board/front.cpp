#include "board/front.hpp"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <ctime>
#include <future>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "board/gzip.hpp"

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace quobs::board {

namespace {

constexpr uint32_t kHeadBytes = 16 * 1024;
constexpr size_t kMaxFields = 100;
constexpr auto kLingerTime = std::chrono::seconds(2);
// Descriptors kept for the replays, the database and the site's files
// when the connections' limit follows the process's descriptor limit.
constexpr size_t kReservedDescriptors = 64;

using Parser = http::request_parser<http::string_body>;
using Message = http::response<http::string_body>;
using Serializer = http::response_serializer<http::string_body>;

Clock::duration seconds(double s) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
}

std::string text_of(beast::string_view v) { return std::string(v.data(), v.size()); }

std::string http_date() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// The answer to a request the library could not read: its status, or 0
// when the connection is simply closed (it went away, or took too long).
int status_of(const beast::error_code& ec) {
  if (ec == http::error::header_limit) return 431;
  if (ec == http::error::body_limit) return 413;
  if (ec == http::error::end_of_stream || ec == net::error::eof ||
      ec == net::error::connection_reset || ec == net::error::operation_aborted ||
      ec == beast::error::timeout || ec == http::error::partial_message)
    return 0;
  return 400;
}

// Who asked for what, as a log line begins: the client, the method and
// the path without its query.
std::string what_was_asked(const Request& req) {
  const std::string path = req.target.substr(0, req.target.find('?'));
  return req.client + " " + printable(req.method, 16) + " " + printable(path, 200);
}

Response protocol_error(int status) {
  const char* what = status == 431   ? "the request's head is too large"
                     : status == 413 ? "the request's body is too large"
                                     : "the request could not be read";
  Response res = error_answer(status, status == 413 ? "too_large" : "bad_request", what);
  res.close = true;
  return res;
}

// The request's head as the handlers see it.
Request head_of(const http::request<http::string_body>& m, const std::string& peer,
                const BoardOptions& o) {
  Request req;
  req.method = text_of(m.method_string());
  req.target = text_of(m.target());
  for (const auto& f : m) req.fields.push_back({text_of(f.name_string()), text_of(f.value())});
  req.peer = peer;
  req.client = client_address(peer, req.fields_named("X-Forwarded-For"), o.trusted_proxies);
  return req;
}

// What the front refuses from the head, before the handlers see it.
std::optional<Response> refusal_of_head(const Parser& p, const Request& req) {
  const auto& m = p.get();
  size_t fields = 0;
  for (auto it = m.begin(); it != m.end(); ++it) ++fields;
  if (fields > kMaxFields) return protocol_error(431);
  if (m.version() == 11 && m.find(http::field::host) == m.end()) return protocol_error(400);
  if (m.count(http::field::host) > 1) return protocol_error(400);
  // The library takes a chunked body when chunked is the last coding;
  // any other transfer coding is not ours to undo.
  for (std::string_view te : req.fields_named("Transfer-Encoding"))
    if (!same_name(te, "chunked")) return protocol_error(400);
  if (req.fields_named("Transfer-Encoding").size() > 1) return protocol_error(400);
  const auto codings = req.fields_named("Content-Encoding");
  if (codings.size() > 1 || (codings.size() == 1 && !same_name(codings[0], "gzip") &&
                             !same_name(codings[0], "identity"))) {
    Response res = error_answer(415, "bad_encoding", "a body is sent as it is or gzip-compressed");
    res.set("Accept-Encoding", "gzip");
    res.close = true;
    return res;
  }
  return std::nullopt;
}

// Undoes the body's Content-Encoding; a refusal when it cannot be.
std::optional<Response> decode_body(Request& req, size_t limit) {
  auto coding = req.field("Content-Encoding");
  if (!coding || !same_name(*coding, "gzip")) return std::nullopt;
  std::string plain;
  switch (gunzip(req.body, limit, plain)) {
    case Inflated::ok:
      req.body = std::move(plain);
      return std::nullopt;
    case Inflated::too_large:
      return error_answer(413, "too_large",
                          "a recording is at most " + std::to_string(limit) + " bytes");
    case Inflated::corrupt:
      break;
  }
  return error_answer(400, "bad_encoding", "the body is not whole gzip data");
}

// Always an HTTP/1.1 answer, the version this server speaks. The body
// moves into the message: a large answer is held once while it is written.
Message message_of(Response r, bool head_only, bool keep_alive) {
  Message m{static_cast<http::status>(r.status), 11};
  m.set(http::field::date, http_date());
  if (!r.content_type.empty()) m.set(http::field::content_type, r.content_type);
  for (const Field& f : r.fields) m.insert(f.name, f.value);
  if (r.status == 304 || r.status == 204) {
    m.keep_alive(keep_alive);
    return m;
  }
  m.body() = std::move(r.body);
  m.prepare_payload();
  m.keep_alive(keep_alive);
  // A HEAD answer has the head of the GET answer and no body.
  if (head_only) m.body().clear();
  return m;
}

}  // namespace

class Front::Impl {
 public:
  Impl(const BoardOptions& o, Api& api, Log& log)
      : opts_(o),
        api_(api),
        log_(log),
        acceptor_(net::make_strand(ioc_)),
        retry_accept_(acceptor_.get_executor()),
        handlers_(std::max<size_t>(4, std::thread::hardware_concurrency() / 2)) {}

  ~Impl() { handlers_.join(); }

  int bind() {
    beast::error_code ec;
    auto address = net::ip::make_address(opts_.host, ec);
    if (ec) throw std::runtime_error("cannot listen on '" + opts_.host + "': not an address");
    tcp::endpoint at(address, static_cast<unsigned short>(opts_.port));
    acceptor_.open(at.protocol(), ec);
    if (!ec) acceptor_.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) acceptor_.bind(at, ec);
    // Room for many clients arriving at once.
    if (!ec) acceptor_.listen(1024, ec);
    if (ec) throw std::runtime_error("cannot listen on that address: " + ec.message());
    return acceptor_.local_endpoint().port();
  }

  void serve() {
    accept();
    const size_t threads = 2;
    std::vector<std::thread> more;
    for (size_t i = 1; i < threads; ++i) more.emplace_back([this] { ioc_.run(); });
    ioc_.run();
    for (auto& t : more) t.join();
  }

  void stop();
  std::string handle_raw(const std::string& bytes);

  // ---- what the sessions share ----

  class Session;
  const BoardOptions& opts_;
  Api& api_;
  Log& log_;
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::steady_timer retry_accept_;
  net::thread_pool handlers_;
  std::atomic<bool> stopping_{false};

  // Bytes of request bodies held now, by every connection together.
  std::atomic<size_t> body_bytes_{0};
  bool take_body_bytes(size_t n) {
    size_t now = body_bytes_.load();
    do {
      if (now + n > opts_.body_memory) return false;
    } while (!body_bytes_.compare_exchange_weak(now, now + n));
    return true;
  }
  void give_body_bytes(size_t n) { body_bytes_ -= n; }

  // Connections open, in all and per address.
  std::mutex connections_mutex_;
  std::map<std::string, size_t> per_address_;
  std::map<Session*, std::weak_ptr<Session>> sessions_;
  size_t connection_limit() const;
  int admit(const std::string& peer);
  void leave(const std::string& peer, Session* s);

  void accept();
  // `unsent`: why the answer did not go whole, with how much went.
  void log_request(const Request& req, const Response& res, Clock::time_point start,
                   const std::string& unsent = {});
};

// ---- one connection ----------------------------------------------------

class Front::Impl::Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Impl& front, tcp::socket socket, std::string peer)
      : front_(front), stream_(std::move(socket)), peer_(std::move(peer)) {}

  ~Session() {
    front_.give_body_bytes(charged_ + answer_charged_);
    front_.leave(peer_, this);
  }

  void start() { read_head(); }

  // Refuses the connection at once, with `res`.
  void refuse(Response res) {
    res.close = true;
    // Not counted among the connections: it must not outlive its answer.
    linger_ = false;
    write(std::move(res), false);
  }

  // Ends a connection that waits for a request; one under way finishes.
  void stop() {
    net::dispatch(stream_.get_executor(), [self = shared_from_this()] {
      if (self->waiting_for_head_) {
        beast::error_code ec;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ec);
        self->stream_.close();
      }
    });
  }

 private:
  void read_head() {
    if (front_.stopping_) return close();
    parser_.emplace();
    parser_->header_limit(kHeadBytes);
    parser_->body_limit(front_.api_.body_limit());
    waiting_for_head_ = true;
    stream_.expires_after(seconds(front_.opts_.head_seconds));
    http::async_read_header(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code ec, size_t) { self->on_head(ec); });
  }

  void on_head(beast::error_code ec) {
    waiting_for_head_ = false;
    start_ = Clock::now();
    if (ec) {
      if (const int status = status_of(ec)) return write(protocol_error(status), false);
      return close();
    }
    if (front_.stopping_) return close();
    req_ = head_of(parser_->get(), peer_, front_.opts_);
    head_only_ = req_.method == "HEAD";
    if (auto refusal = refusal_of_head(*parser_, req_)) return write(*refusal, false);
    // The handlers look at the head on their own threads (the rate is
    // kept in the database); the connection waits without a thread.
    auto self = shared_from_this();
    net::post(front_.handlers_, [self, head = req_,
                                 guard = net::make_work_guard(stream_.get_executor())]() mutable {
      auto refusal = self->front_.api_.check_head(head);
      net::post(self->stream_.get_executor(), [self, refusal = std::move(refusal)]() mutable {
        self->on_checked(std::move(refusal));
      });
      guard.reset();
    });
  }

  void on_checked(std::optional<Response> refusal) {
    if (refusal) {
      // A body that is not read leaves the connection unusable.
      if (!parser_->is_done()) refusal->close = true;
      return write(*refusal, false);
    }
    if (auto length = parser_->content_length(); length && *length > 0) {
      if (!front_.take_body_bytes(*length)) return busy();
      front_.give_body_bytes(*length);
    }
    body_started_ = Clock::now();
    received_ = 0;
    stream_.expires_after(seconds(front_.opts_.request_seconds));
    // A chunked body has room for the longest at once, so that it is never
    // moved while it grows; the pages are the system's only once written.
    if (parser_->chunked()) parser_->get().body().reserve(front_.api_.body_limit());
    auto expect = parser_->get().find(http::field::expect);
    if (expect != parser_->get().end() && beast::iequals(expect->value(), "100-continue") &&
        !parser_->is_done()) {
      continue_.emplace(http::status::continue_, parser_->get().version());
      return http::async_write(stream_, *continue_,
                               [self = shared_from_this()](beast::error_code e, size_t) {
                                 if (e) return self->close();
                                 self->read_body();
                               });
    }
    read_body();
  }

  // The body is read as the client sends it, its deadline growing with
  // what has come: the request time, plus the bytes received at the
  // slowest rate allowed, so that a slow uplink gets a long game in while
  // a client that sends below that rate falls behind and is cut off. Each
  // piece has the request time at most: a client that sends nothing is
  // cut off then, however much it sent before.
  void read_body() {
    if (parser_->is_done()) return dispatch();
    const BoardOptions& o = front_.opts_;
    const Clock::time_point paced =
        body_started_ +
        seconds(o.request_seconds + static_cast<double>(received_) / o.min_send_rate);
    const Clock::time_point quiet = Clock::now() + seconds(o.request_seconds);
    too_slow_ = paced <= quiet;
    stream_.expires_at(std::min(paced, quiet));
    http::async_read_some(stream_, buffer_, *parser_,
                          [self = shared_from_this()](beast::error_code ec, size_t n) {
                            self->received_ += n;
                            self->on_body(ec);
                          });
  }

  void on_body(beast::error_code ec) {
    if (ec) {
      if (ec == beast::error::timeout)
        front_.log_.note(what_was_asked(req_) + " body cut off after " + std::to_string(received_) +
                         " bytes: " + (too_slow_ ? "sent too slowly" : "nothing came"));
      if (const int status = status_of(ec)) return write(protocol_error(status), false);
      return close();
    }
    // What the body holds now counts against the bytes all bodies may hold.
    const size_t held = parser_->get().body().size();
    if (held > charged_) {
      if (!front_.take_body_bytes(held - charged_)) return busy();
      charged_ = held;
    }
    read_body();
  }

  void busy() { write(busy_answer("too many recordings arriving at once"), false); }

  static Response busy_answer(const std::string& what) {
    Response res = error_answer(503, "busy", what);
    res.set("Retry-After", "5");
    res.close = true;
    return res;
  }

  void dispatch() {
    req_.body = std::move(parser_->get().body());
    keep_alive_ = parser_->keep_alive();
    auto self = shared_from_this();
    auto reply = [self,
                  guard = net::make_work_guard(stream_.get_executor())](Response res) mutable {
      net::post(self->stream_.get_executor(),
                [self, res = std::move(res)]() mutable { self->write(std::move(res), true); });
      guard.reset();
    };
    // The request goes to the handler's thread whole; the connection keeps
    // what its log line needs.
    Request req = std::move(req_);
    req_ = Request{};
    req_.method = req.method;
    req_.target = req.target;
    req_.client = req.client;
    net::post(front_.handlers_, [self, req = std::move(req), reply = std::move(reply)]() mutable {
      Impl& front = self->front_;
      if (auto refusal = decode_body(req, front.api_.body_limit()))
        return reply(std::move(*refusal));
      // An inflated body counts too, beside the bytes that came, until it
      // is answered.
      const size_t inflated = req.field("Content-Encoding") ? req.body.size() : 0;
      if (!front.take_body_bytes(inflated)) {
        Response res = error_answer(503, "busy", "too many recordings arriving at once");
        res.set("Retry-After", "5");
        return reply(std::move(res));
      }
      front.api_.handle(std::move(req),
                        [&front, inflated, reply = std::move(reply)](Response res) mutable {
                          front.give_body_bytes(inflated);
                          reply(std::move(res));
                        });
    });
  }

  void write(Response res, bool handled) {
    // An answer stays in memory until a client that reads slowly has
    // taken it all: its body counts against the bytes bodies may hold,
    // so that many clients that never read cannot hold more.
    const size_t answer = head_only_ ? 0 : res.body.size();
    if (answer > 0 && !front_.take_body_bytes(answer)) {
      res = busy_answer("too many answers being written at once");
    } else {
      answer_charged_ = answer;
    }
    const bool keep = handled && keep_alive_ && !res.close && !front_.stopping_;
    logged_.status = res.status;
    logged_.replay_ms = res.replay_ms;
    out_.emplace(message_of(std::move(res), head_only_, keep));
    serializer_.emplace(*out_);
    write_started_ = Clock::now();
    written_ = 0;
    write_some(keep);
  }

  // The answer goes out as the client takes it. Its deadline grows with
  // what has gone: the write time, plus the bytes sent at the slowest rate
  // allowed, so that a slow reader gets a large answer whole while one
  // that reads below that rate falls behind it and is cut off. Each piece
  // has the write time at most: a client that takes nothing is cut off
  // then, however much it took before.
  void write_some(bool keep) {
    const BoardOptions& o = front_.opts_;
    const Clock::time_point paced =
        write_started_ + seconds(o.write_seconds + static_cast<double>(written_) / o.min_read_rate);
    stream_.expires_at(std::min(paced, Clock::now() + seconds(o.write_seconds)));
    http::async_write_some(stream_, *serializer_,
                           [self = shared_from_this(), keep](beast::error_code ec, size_t n) {
                             self->written_ += n;
                             if (!ec && !self->serializer_->is_done())
                               return self->write_some(keep);
                             self->on_written(ec, keep);
                           });
  }

  void on_written(beast::error_code ec, bool keep) {
    if (!req_.method.empty()) {
      std::string unsent;
      if (ec == beast::error::timeout)
        unsent = "cut off after " + std::to_string(written_) + " bytes: read too slowly";
      else if (ec)
        unsent = "not sent whole, " + std::to_string(written_) + " bytes went: " + ec.message();
      front_.log_request(req_, logged_, start_, unsent);
    }
    serializer_.reset();
    out_.reset();
    req_ = Request{};
    front_.give_body_bytes(charged_ + answer_charged_);
    charged_ = 0;
    answer_charged_ = 0;
    if (ec) return close();
    if (!keep) return linger_ ? linger() : close();
    read_head();
  }

  // After an answer that ends the connection, the rest of what the client
  // sends is read and dropped for a moment before the connection is
  // closed: closed at once, the system would reset the connection and the
  // client could lose the answer it has not read yet.
  void linger() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    if (ec) return close();
    stream_.expires_after(kLingerTime);
    drop_rest();
  }

  void drop_rest() {
    buffer_.clear();
    stream_.async_read_some(buffer_.prepare(65536),
                            [self = shared_from_this()](beast::error_code ec, size_t) {
                              if (ec) return self->close();
                              self->drop_rest();
                            });
  }

  void close() {
    beast::error_code ec;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
    stream_.close();
  }

  Impl& front_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::string peer_;
  std::optional<Parser> parser_;
  std::optional<http::response<http::empty_body>> continue_;
  std::optional<Message> out_;
  std::optional<Serializer> serializer_;  // writing out_
  Clock::time_point write_started_;
  size_t written_ = 0;  // bytes of the answer (head included) sent so far
  Clock::time_point body_started_;
  size_t received_ = 0;    // bytes of the body (chunks' lines included) read so far
  bool too_slow_ = false;  // the body's deadline now is its rate's, not a piece's
  Request req_;
  Response logged_;
  Clock::time_point start_ = Clock::now();
  size_t charged_ = 0;         // body bytes this connection holds against the limit
  size_t answer_charged_ = 0;  // and those of the answer it is writing
  bool waiting_for_head_ = false;
  bool head_only_ = false;
  bool keep_alive_ = false;
  bool linger_ = true;
};

// ---- the listening socket ----------------------------------------------

size_t Front::Impl::connection_limit() const {
  if (opts_.max_connections) return opts_.max_connections;
  rlimit r{};
  if (::getrlimit(RLIMIT_NOFILE, &r) != 0 || r.rlim_cur == RLIM_INFINITY) return 100000;
  const size_t n = static_cast<size_t>(r.rlim_cur);
  return n > 2 * kReservedDescriptors ? n - kReservedDescriptors : n / 2;
}

// 0 when the connection is taken, else the status it is refused with.
int Front::Impl::admit(const std::string& peer) {
  const bool proxy = std::find(opts_.trusted_proxies.begin(), opts_.trusted_proxies.end(), peer) !=
                     opts_.trusted_proxies.end();
  std::lock_guard lock(connections_mutex_);
  if (sessions_.size() >= connection_limit()) return 503;
  size_t& n = per_address_[peer];
  if (!proxy && n >= opts_.connections_per_address) {
    if (n == 0) per_address_.erase(peer);
    return 429;
  }
  ++n;
  return 0;
}

void Front::Impl::leave(const std::string& peer, Session* s) {
  std::lock_guard lock(connections_mutex_);
  if (!sessions_.erase(s)) return;
  auto it = per_address_.find(peer);
  if (it != per_address_.end() && --it->second == 0) per_address_.erase(it);
}

void Front::Impl::accept() {
  acceptor_.async_accept(net::make_strand(ioc_), [this](beast::error_code ec, tcp::socket socket) {
    if (stopping_ || ec == net::error::operation_aborted) return;
    if (ec) {
      // Out of descriptors, most likely: try again in a moment rather
      // than at once and for ever.
      log_.note("accept: " + ec.message());
      retry_accept_.expires_after(std::chrono::milliseconds(100));
      retry_accept_.async_wait([this](beast::error_code e) {
        if (!e) accept();
      });
      return;
    }
    beast::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    const auto remote = socket.remote_endpoint(ignored);
    std::string peer = ignored ? std::string("-") : remote.address().to_string();
    const int refused = admit(peer);
    auto session = std::make_shared<Session>(*this, std::move(socket), peer);
    if (refused) {
      Response res = error_answer(
          refused, refused == 429 ? "rate_limited" : "busy",
          refused == 429 ? "too many connections from this address" : "too many connections");
      res.set("Retry-After", refused == 429 ? "1" : "5");
      session->refuse(std::move(res));
    } else {
      {
        std::lock_guard lock(connections_mutex_);
        sessions_[session.get()] = session;
      }
      session->start();
    }
    accept();
  });
}

void Front::Impl::stop() {
  stopping_ = true;
  net::post(acceptor_.get_executor(), [this] {
    beast::error_code ec;
    acceptor_.close(ec);
    retry_accept_.cancel();
  });
  std::vector<std::shared_ptr<Session>> open;
  {
    std::lock_guard lock(connections_mutex_);
    for (auto& [raw, weak] : sessions_)
      if (auto s = weak.lock()) open.push_back(std::move(s));
  }
  for (auto& s : open) s->stop();
}

void Front::Impl::log_request(const Request& req, const Response& res, Clock::time_point start,
                              const std::string& unsent) {
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  char line[160];
  std::string replay = res.replay_ms >= 0
                           ? (std::snprintf(line, sizeof line, "%.1fms", res.replay_ms), line)
                           : std::string("-");
  std::snprintf(line, sizeof line, "%d %.1fms replay %s", res.status, ms, replay.c_str());
  log_.note(what_was_asked(req) + " " + line + (unsent.empty() ? "" : ", " + unsent));
}

// ---- bytes in, bytes out -----------------------------------------------

std::string Front::Impl::handle_raw(const std::string& bytes) {
  std::string out;
  size_t used = 0;
  while (used < bytes.size()) {
    Parser p;
    p.header_limit(kHeadBytes);
    p.body_limit(api_.body_limit());
    p.eager(true);
    beast::error_code ec;
    while (!ec && !p.is_done() && used < bytes.size()) {
      const size_t n = p.put(net::buffer(bytes.data() + used, bytes.size() - used), ec);
      used += n;
      if (n == 0 && !ec) break;
    }
    // The connection ends here: a request cut short is never answered.
    if ((!ec || ec == http::error::need_more) && !p.is_done()) {
      ec = {};
      p.put_eof(ec);
      if (!ec && !p.is_done()) break;
    }
    auto send = [&](const Response& res, bool head_only, bool keep) {
      std::ostringstream os;
      os << message_of(res, head_only, keep);
      out += os.str();
    };
    if (ec) {
      if (const int status = status_of(ec)) send(protocol_error(status), false, false);
      break;
    }
    Request req = head_of(p.get(), "127.0.0.1", opts_);
    const bool head_only = req.method == "HEAD";
    std::optional<Response> refusal = refusal_of_head(p, req);
    if (!refusal) refusal = api_.check_head(req);
    if (refusal) {
      send(*refusal, head_only, false);
      break;
    }
    req.body = std::move(p.get().body());
    Response res;
    if (auto bad = decode_body(req, api_.body_limit())) {
      res = std::move(*bad);
    } else {
      std::promise<Response> answered;
      api_.handle(std::move(req), [&](Response r) { answered.set_value(std::move(r)); });
      res = answered.get_future().get();
    }
    const bool keep = p.keep_alive() && !res.close;
    send(res, head_only, keep);
    if (!keep) break;
  }
  return out;
}

Front::Front(const BoardOptions& options, Api& api, Log& log)
    : impl_(std::make_unique<Impl>(options, api, log)) {}
Front::~Front() = default;
int Front::bind() { return impl_->bind(); }
void Front::serve() { impl_->serve(); }
void Front::stop() { impl_->stop(); }
std::string Front::handle_raw(const std::string& bytes) { return impl_->handle_raw(bytes); }

}  // namespace quobs::board
