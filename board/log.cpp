/*
 * Writes log lines whole under a mutex, and turns request text into printable ASCII that cannot
 * break a line.
 */
#include "board/log.hpp"

#include "board/utc.hpp"

namespace quobs::board {

void Log::note(const std::string& text) {
  std::lock_guard lock(mutex_);
  out_ << utc_stamp() << " quobs-board: " << text << '\n' << std::flush;
}

std::string printable(std::string_view text, size_t limit) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < text.size() && i < limit; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // The backslash is escaped too: a literal \x41 in the text comes out as \x5cx41, unlike an
    // escaped byte.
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

}  // namespace quobs::board
