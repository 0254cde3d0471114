/*
 * Speaks HTTP to the test server over a bare TCP socket, so that a test can choose the sender's
 * address, the speed each way and the moment to stop. Bytes made by `request` go out whole, paced
 * or as an endless stream, and `answer` then parses what comes back. Bytes received beyond one
 * answer wait in `pending_` for the next call, so answers on one connection must be read in the
 * order of their requests. The socket blocks except inside `stream`, which restores it before
 * reading.
 */
#include "board/wire.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <boost/beast/http.hpp>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;

namespace quobs::testing {

namespace {

double seconds_since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

}  // namespace

Wire::Wire(int port, const std::string& from, int receive_buffer) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  // Set before connecting, because TCP settles the scale of its receive window in the handshake.
  if (receive_buffer > 0)
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &a.sin_addr);
  // The port is still 0 here, so the system picks a free one and only the address is fixed. The
  // same structure is then filled again with the server's.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("bind " + from + ": " + std::strerror(errno));
  a.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error(std::string("connect: ") + std::strerror(errno));
}

Wire::~Wire() {
  if (fd_ >= 0) ::close(fd_);
}

// Sends everything, however many calls it takes. False means the connection failed part way;
// MSG_NOSIGNAL makes that an error and not a signal that would end the test.
bool Wire::send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

Wire::Paced Wire::send_paced(std::string_view bytes, double bytes_per_second) {
  Paced out;
  // A fiftieth of a second's bytes: 20 at 1000 a second, and at least one at very low speeds.
  const size_t piece = std::max<size_t>(1, static_cast<size_t>(bytes_per_second / 50));
  const auto start = Clock::now();
  auto last = start;
  while (out.sent < bytes.size()) {
    // Counted from the start and not from the last piece, so a late wake-up is made up for. At
    // 1000 bytes a second, the piece after the first 500 is due at 0.5 s.
    const double due = static_cast<double>(out.sent) / bytes_per_second;
    const double wait = due - seconds_since(start);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    // An answer, or the end of the connection, before the whole has gone.
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, 0) > 0) {
      out.cut = true;
      break;
    }
    const auto now = Clock::now();
    out.longest_pause =
        std::max(out.longest_pause, std::chrono::duration<double>(now - last).count());
    last = now;
    const size_t n = std::min(piece, bytes.size() - out.sent);
    if (!send(bytes.substr(out.sent, n))) {
      out.cut = true;
      break;
    }
    out.sent += n;
  }
  return out;
}

// An answer returned early, on time running out, a parse error or a broken connection, has none of
// its fields filled in.
RawAnswer Wire::answer(double seconds, bool head_only, double bytes_per_second) {
  const auto start = Clock::now();
  size_t got = 0;
  http::response_parser<http::string_body> p;
  p.body_limit(64u << 20);
  // An answer to HEAD may give a Content-Length with no body after it; the parser would wait for
  // that body.
  p.skip(head_only);
  // Without this the parser stops once the header is read.
  p.eager(true);
  RawAnswer out;
  for (;;) {
    if (!pending_.empty()) {
      boost::beast::error_code ec;
      size_t used = 0;
      do {
        const size_t n =
            p.put(boost::asio::buffer(pending_.data() + used, pending_.size() - used), ec);
        used += n;
        if (n == 0) break;
      } while (!ec && !p.is_done() && used < pending_.size());
      // Drops only what the parser used. The rest is the start of a later answer or of a piece
      // still incomplete.
      pending_.erase(0, used);
      if (ec && ec != http::error::need_more) return out;
      if (p.is_done()) break;
    }
    const double left = seconds - seconds_since(start);
    if (left <= 0) return out;
    pollfd pfd{fd_, POLLIN, 0};
    // The added millisecond keeps the last fraction from becoming a zero timeout and a busy loop.
    if (::poll(&pfd, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[65536];
    size_t want = sizeof buf;
    if (bytes_per_second > 0) {
      // A fiftieth of a second's bytes at a time, each when its time has come.
      want = std::clamp<size_t>(static_cast<size_t>(bytes_per_second / 50), 1, sizeof buf);
      const double due = static_cast<double>(got + want) / bytes_per_second;
      // Never sleeps past the caller's limit, even at a speed where the next bytes are due later.
      const double wait = std::min(due, seconds) - seconds_since(start);
      if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    const ssize_t n = ::recv(fd_, buf, want, 0);
    if (n > 0) got += static_cast<size_t>(n);
    if (n <= 0) {
      boost::beast::error_code ec;
      // (The library takes an end before any byte as a whole message.)
      if (!p.got_some()) return out;
      // A body without a stated length ends with the connection, so the end may complete the
      // message. If it was cut short instead, the parser reports an error.
      p.put_eof(ec);
      if (ec || !p.is_done()) return out;
      break;
    }
    pending_.append(buf, static_cast<size_t>(n));
  }
  const auto& m = p.get();
  out.status = static_cast<int>(m.result_int());
  for (const auto& f : m) {
    std::string name(f.name_string());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // Names are in small letters for lookup, and a field sent twice keeps its last value.
    out.fields[name] = std::string(f.value());
  }
  out.body = m.body();
  return out;
}

// Reads and discards whatever still arrives. A reset counts as closed, just like an orderly end.
bool Wire::closed_within(double seconds) {
  const auto start = Clock::now();
  for (;;) {
    const double left = seconds - seconds_since(start);
    if (left <= 0) return false;
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
}

void Wire::stop_reading() { ::shutdown(fd_, SHUT_RD); }

// Repeats `piece`, which must not be empty, until about `most` bytes are out, the server answers
// or closes, or there is no room to send for a second. The head isn't counted in `sent`.
Wire::Streamed Wire::stream(std::string_view head, std::string_view piece, size_t most,
                            pid_t server) {
  Streamed out;
  const long before = resident_bytes(server);
  long peak = before;
  if (!send(head)) return out;
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  size_t offset = 0, since_look = 0;
  bool open = true;
  while (open && out.sent < most) {
    pollfd pfd{fd_, POLLIN | POLLOUT, 0};
    if (::poll(&pfd, 1, 1000) <= 0) break;
    if (pfd.revents & (POLLIN | POLLHUP | POLLERR)) break;  // an answer, or the end
    const ssize_t n =
        ::send(fd_, piece.data() + offset, piece.size() - offset, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) open = false;
    if (n > 0) {
      out.sent += static_cast<size_t>(n);
      since_look += static_cast<size_t>(n);
      // A send may stop inside the piece; the next goes on from there and wraps at its end, so the
      // server sees unbroken copies.
      offset = (offset + static_cast<size_t>(n)) % piece.size();
    }
    // Looks at the server's memory once in about 4 MiB and not at each send.
    if (since_look > (4u << 20)) {
      peak = std::max(peak, resident_bytes(server));
      since_look = 0;
    }
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  out.answer = answer(10);
  out.rss_growth = std::max(peak, resident_bytes(server)) - before;
  return out;
}

// The kernel gives the figure in kB. A process that is gone, or has no such line, counts as 0.
long resident_bytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6)) * 1024;
  return 0;
}

std::string request(const std::string& method, const std::string& target,
                    const std::vector<std::string>& fields, const std::string& body) {
  std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const std::string& f : fields) out += f + "\r\n";
  // A POST states its length even when empty. Callers give each field without its line end.
  if (!body.empty() || method == "POST")
    out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return out + "\r\n" + body;
}

}  // namespace quobs::testing
