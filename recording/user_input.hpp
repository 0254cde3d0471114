// Reading what a user hands the game: a file read whole with a bound, its
// lines, the numbers in them, and the one-line error shown for a mistake.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace quobs::recording {

// `text` with its control bytes (C0, DEL, C1), line separators and
// direction marks, and any byte that is not part of valid UTF-8 written as
// \xNN, so that a line echoed from a file cannot drive the terminal.
std::string escaped_for_terminal(std::string_view text);

// A command-line or configuration mistake; what() is the one line shown to
// the user, its control bytes escaped. The program exits with status 2.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(std::string_view what) : std::runtime_error(escaped_for_terminal(what)) {}
};

// The whole of a file the user names, read with a bound: UsageError naming
// it when it cannot be read, is a folder, or holds more than `limit` bytes
// (so an endless device such as /dev/zero is refused too). `what` says
// what the file was meant to be ("input script").
std::string read_user_file(const std::string& name, size_t limit, std::string_view what);

// A whole word as a number of type T (integer or floating, no blanks, no
// leading '+'), or nothing.
template <class T>
std::optional<T> parse_number(std::string_view s) {
  T v{};
#ifdef __EMSCRIPTEN__
  // The browser build's C++ library reads no floating-point numbers with
  // from_chars; strtod reads the same words once what it would also take
  // (blanks, '+', hexadecimal) is turned away.
  if constexpr (std::is_floating_point_v<T>) {
    if (s.empty() || s[0] == '+' || s[0] == ' ' || s[0] == '\t' ||
        s.find_first_of("xX") != std::string_view::npos)
      return std::nullopt;
    std::string text(s);
    char* end = nullptr;
    double d = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return static_cast<T>(d);
  } else
#endif
  {
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
  }
}

// Calls `line_fn(number, line)` for every line of `text`, numbered from 1,
// without its line end (a carriage return before the newline included).
template <class LineFn>
void for_each_line(std::string_view text, LineFn&& line_fn) {
  int number = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line_fn(++number, line);
  }
}

}  // namespace quobs::recording
