// A 128-bit hash of values fed one by one, the same on every machine:
// integers by their value, floats by their bits, strings by their length
// and bytes, each as one or more 64-bit words. Not a cryptographic hash:
// it names long runs of game states, where what matters is that two
// different runs do not meet by chance; it takes a few arithmetic steps a
// word, so that hashing every pass of a replay stays a small part of it.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quobs::judge {

class StateHash {
 public:
  StateHash& add_word(uint64_t w) {
    a_ = round(a_, w);
    b_ = round(b_, w ^ std::rotl(a_, 17));
    ++words_;
    return *this;
  }
  template <class T>
  requires std::is_integral_v<T> || std::is_enum_v<T> StateHash& add(T v) {
    if constexpr (std::is_enum_v<T>)
      return add_word(
          static_cast<uint64_t>(static_cast<int64_t>(static_cast<std::underlying_type_t<T>>(v))));
    else if constexpr (std::is_signed_v<T>)
      return add_word(static_cast<uint64_t>(static_cast<int64_t>(v)));
    else
      return add_word(static_cast<uint64_t>(v));
  }
  StateHash& add(float v) { return add_word(std::bit_cast<uint32_t>(v)); }
  StateHash& add(double v) { return add_word(std::bit_cast<uint64_t>(v)); }
  StateHash& add(std::string_view s);
  StateHash& add(const std::string& s) { return add(std::string_view(s)); }
  StateHash& add(const char* s) { return add(std::string_view(s)); }

  // 32 lower-case hex digits; the hash can take more values afterwards.
  std::string hex() const;

 private:
  static uint64_t round(uint64_t acc, uint64_t w) {
    acc += w * 0xC2B2AE3D27D4EB4FULL;
    acc = std::rotl(acc, 31);
    return acc * 0x9E3779B185EBCA87ULL;
  }
  uint64_t a_ = 0x243F6A8885A308D3ULL, b_ = 0x13198A2E03707344ULL;
  uint64_t words_ = 0;
};

}  // namespace quobs::judge
