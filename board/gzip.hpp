// Bodies sent with Content-Encoding: gzip, inflated with a bound on what
// they inflate to (zlib).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quobs::board {

enum class Inflated { ok, too_large, corrupt };

// Inflates the gzip data `in` (one member or several after each other)
// into `out`. Stops as soon as the output would pass `limit` bytes
// (too_large), or at data that is not gzip or ends early (corrupt); `out`
// then holds what came before.
Inflated gunzip(std::string_view in, size_t limit, std::string& out);

// `in` gzip-compressed at the given zlib level, for files served
// compressed and for tests.
std::string gzip(std::string_view in, int level = 9);

}  // namespace quobs::board
