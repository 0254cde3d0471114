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
  add_word(s.size());
  for (size_t i = 0; i < s.size(); i += 8) {
    uint64_t w = 0;
    for (size_t k = 0; k < 8 && i + k < s.size(); ++k)
      w |= static_cast<uint64_t>(static_cast<unsigned char>(s[i + k])) << (8 * k);
    add_word(w);
  }
  return *this;
}

std::string StateHash::hex() const {
  const uint64_t hi = avalanche(a_ ^ std::rotl(b_, 29) ^ words_);
  const uint64_t lo = avalanche(b_ + std::rotl(a_, 41) + (words_ << 1));
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
  return text;
}

}  // namespace quobs::judge
