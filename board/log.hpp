// The server's log: one line at a time, whole, stamped with the UTC time.
#pragma once

#include <mutex>
#include <ostream>
#include <string>

namespace quobs::board {

class Log {
 public:
  explicit Log(std::ostream& out) : out_(out) {}
  void note(const std::string& text);

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

// Text from a request as it may go on the log: one line, printable
// ASCII, other bytes as \xNN, at most `limit` bytes of it.
std::string printable(std::string_view text, size_t limit);

}  // namespace quobs::board
