// Fixed-size tables of game objects, numbered from 1.
#pragma once

#include <array>

#include "pc/dos.hpp"

namespace quobs {

// N records numbered 1..N. at(i) is the one way in: an index outside 1..N
// raises "subscript out of range" (9) instead of touching other memory.
template <class T, int N>
struct Table1 {
  static constexpr int count = N;
  std::array<T, N> records{};

  T& at(int i) {
    if (i < 1 || i > N) pc::raise_error(pc::err::subscript_out_of_range, "subscript out of range");
    return records[static_cast<size_t>(i - 1)];
  }
  const T& at(int i) const {
    if (i < 1 || i > N) pc::raise_error(pc::err::subscript_out_of_range, "subscript out of range");
    return records[static_cast<size_t>(i - 1)];
  }
};

}  // namespace quobs
