// gzip data, made and read with zlib: the bodies the game's clients send
// and the table takes, the games waiting to be sent, and the files a site
// serves compressed. Reading is bounded by what the data inflates to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quobs::compression {

enum class Inflated { ok, too_large, corrupt };

// Inflates the gzip data `in` (one member or several after each other)
// into `out`. Stops as soon as the output would pass `limit` bytes
// (too_large), or at data that is not gzip or ends early (corrupt); `out`
// then holds what came before.
Inflated gunzip(std::string_view in, size_t limit, std::string& out);

// `in` gzip-compressed at the given zlib level.
std::string gzip(std::string_view in, int level = 9);

// True when `bytes` start with gzip's two magic bytes.
bool starts_as_gzip(std::string_view bytes);

}  // namespace quobs::compression
