// Reading the lines of the menu and wave files: keywords matched without
// regard to case, and fields found by 1-based character positions, as the
// files are described.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "pc/ascii.hpp"
#include "pc/dos.hpp"

namespace quobs::line_fields {

// True when `line` starts with `keyword` (given in capitals), in any case.
inline bool starts_with_keyword(std::string_view line, std::string_view keyword) {
  return pc::starts_ignoring_case(line, keyword);
}

// Positions are 1-based, 0 meaning "not found", as the lines of the files
// are described.

// The place of the first `what` in `text`, 0 when there is none.
inline int find_pos(std::string_view text, std::string_view what) {
  const size_t p = text.find(what);
  return p == std::string_view::npos ? 0 : static_cast<int>(p + 1);
}

// The characters from 1-based `start` on; empty when `start` is 0 or past
// the end.
inline std::string_view from(std::string_view text, int start) {
  const size_t i = static_cast<size_t>(start - 1);
  return start < 1 || i >= text.size() ? std::string_view{} : text.substr(i);
}

// `count` characters from 1-based `start`; a negative count (or a start
// before the first character) is an illegal function call (5), as it is
// for the string functions the files' readers use.
inline std::string_view mid(std::string_view text, int start, int count) {
  if (count < 0 || start < 1)
    pc::raise_error(pc::err::illegal_function_call, "illegal function call");
  return from(text, start).substr(0, static_cast<size_t>(count));
}

// Runs `read` on line `number` (from 1) of the file shown as `file`; an
// error raised there that does not say yet where it happened gets
// "FILE line N" as its context.
template <class Read>
void at_line(std::string_view file, size_t number, Read&& read) {
  try {
    read();
  } catch (pc::DosError& e) {
    if (e.context.empty()) e.context = std::string(file) + " line " + std::to_string(number);
    throw;
  }
}

// Runs `use`; an error raised there that does not say yet where it
// happened gets `where` (a file and line) as its context.
template <class Use>
decltype(auto) at_place(const std::string& where, Use&& use) {
  try {
    return use();
  } catch (pc::DosError& e) {
    if (e.context.empty()) e.context = where;
    throw;
  }
}

// Refuses a text longer than `limit` characters that is to be stored.
inline void check_length(std::string_view text, size_t limit) {
  if (text.size() > limit)
    pc::raise_error(pc::err::overflow, "line longer than " + std::to_string(limit) + " characters");
}

}  // namespace quobs::line_fields
