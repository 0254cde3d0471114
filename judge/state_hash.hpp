// A 128-bit hash of values fed one by one, the same on every machine:
// integers and floats by the bytes of their value (floats by their bits),
// little end first, packed into 64-bit words; strings by their length and
// bytes. Not a cryptographic hash: it names long runs of game states, where
// what matters is that two different runs do not meet by chance. Its four
// lanes take the words in turn, so that hashing every pass of a replay
// stays a small part of the replay.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace quobs::judge {

class StateHash {
 public:
  template <class T>
  requires std::is_integral_v<T> || std::is_enum_v<T> StateHash& add(T v) {
    if constexpr (std::is_enum_v<T>) {
      return add(static_cast<std::underlying_type_t<T>>(v));
    } else {
      using U = std::make_unsigned_t<std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>>;
      push(static_cast<uint64_t>(static_cast<U>(v)), sizeof(T));
      return *this;
    }
  }
  StateHash& add(float v) {
    push(std::bit_cast<uint32_t>(v), 4);
    return *this;
  }
  StateHash& add(double v) {
    push(std::bit_cast<uint64_t>(v), 8);
    return *this;
  }
  StateHash& add(std::string_view s);
  StateHash& add(const std::string& s) { return add(std::string_view(s)); }
  StateHash& add(const char* s) { return add(std::string_view(s)); }

  // 32 lower-case hex digits; the hash can take more values afterwards.
  std::string hex() const;

 private:
  void push(uint64_t v, unsigned bytes) {
    if (pending_bytes_ + bytes > 8) flush();
    pending_ |= v << (8 * pending_bytes_);
    pending_bytes_ += bytes;
  }
  void flush() {
    uint64_t& lane = lanes_[words_ & 3];
    lane += pending_ * 0xC2B2AE3D27D4EB4FULL;
    lane = std::rotl(lane, 31) * 0x9E3779B185EBCA87ULL;
    ++words_;
    pending_ = 0;
    pending_bytes_ = 0;
  }

  std::array<uint64_t, 4> lanes_{0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL,
                                 0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};
  uint64_t words_ = 0;
  uint64_t pending_ = 0;
  unsigned pending_bytes_ = 0;
};

}  // namespace quobs::judge
