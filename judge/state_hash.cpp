/*
 * Packs strings into the hash's words and folds its four lanes and word count into the hex digest.
 */
#include "judge/state_hash.hpp"

#include <cstdio>

namespace quobs::judge {

namespace {

uint64_t avalanche(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  h ^= h >> 33;
  return h;
}

}  // namespace

StateHash& StateHash::add(std::string_view s) {
  // The length goes first, so "ab" then "c" hashes differently from "a" then "bc".
  add(static_cast<uint64_t>(s.size()));
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    unsigned n = 0;
    for (; n < 8 && i + n < s.size(); ++n)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + n])) << (8 * n);
    // n is at least 1 here; zero bytes on a full pending word would shift by 64, which is
    // undefined.
    push(w, n);
  }
  return *this;
}

std::string StateHash::hex() const {
  // Flushing a copy leaves the part-filled word open, so later values pack as if hex() had not
  // been called.
  StateHash h = *this;
  if (h.pending_bytes_ > 0) h.flush();
  const auto& l = h.lanes_;
  const uint64_t hi =
      avalanche(l[0] ^ std::rotl(l[1], 17) ^ std::rotl(l[2], 31) ^ std::rotl(l[3], 47) ^ h.words_);
  const uint64_t lo = avalanche(std::rotl(l[0], 23) + std::rotl(l[1], 41) + l[2] +
                                std::rotl(l[3], 7) + (h.words_ << 1));
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
  return text;
}

}  // namespace quobs::judge
