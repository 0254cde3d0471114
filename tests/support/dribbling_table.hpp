// A server on 127.0.0.1 that answers each connection with a good answer of
// the online table, one byte every few seconds: from the first byte of its
// head, or after a head sent at once. It stops at once when it is
// destroyed. One connection at a time; what the client sends is not read.
// `on_connect` is called for each connection, on the server's thread.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace quobs::testing {

class DribblingTable {
 public:
  explicit DribblingTable(bool head_at_once,
                          std::chrono::milliseconds every = std::chrono::seconds(8),
                          std::function<void()> on_connect = {})
      : head_at_once_(head_at_once), every_(every), on_connect_(std::move(on_connect)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        ::listen(listener_, 8) != 0)
      throw std::runtime_error("cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~DribblingTable() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
    ::close(listener_);
  }
  DribblingTable(const DribblingTable&) = delete;
  DribblingTable& operator=(const DribblingTable&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Until a client has connected.
  bool wait_connected() {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return connections_ > 0; });
  }

 private:
  void serve() {
    const std::string body = R"({"stored":true,"rank":1,"score":50})";
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n";
    const std::string out = head + body;
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
      lock.unlock();
      timeval tv{0, 50000};
      fd_set fds;
      FD_ZERO(&fds);
      FD_SET(listener_, &fds);
      int fd = ::select(listener_ + 1, &fds, nullptr, nullptr, &tv) > 0
                   ? ::accept(listener_, nullptr, nullptr)
                   : -1;
      lock.lock();
      if (fd < 0) continue;
      ++connections_;
      cv_.notify_all();
      if (on_connect_) on_connect_();
      size_t sent = 0;
      if (head_at_once_) {
        sent = head.size();
        ::send(fd, out.data(), sent, MSG_NOSIGNAL);
      }
      while (sent < out.size() && !stopping_) {
        cv_.wait_for(lock, every_, [this] { return stopping_; });
        if (!stopping_ && ::send(fd, out.data() + sent++, 1, MSG_NOSIGNAL) != 1) break;
      }
      ::close(fd);
    }
  }
  bool head_at_once_;
  std::chrono::milliseconds every_;
  std::function<void()> on_connect_;
  int listener_ = -1, port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  int connections_ = 0;
  bool stopping_ = false;
};

}  // namespace quobs::testing
