// SHA-256 (FIPS 180-4), for naming data files and games by their content,
// and HMAC-SHA256 (RFC 2104) on it, for values only a key's holder can make.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quobs::recording {

class Sha256 {
 public:
  Sha256();
  Sha256& add(const void* data, size_t size);
  Sha256& add(std::string_view text) { return add(text.data(), text.size()); }
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> finish();
  // The same as 64 lower-case hex digits.
  std::string hex();

 private:
  void block(const uint8_t* p);
  std::array<uint32_t, 8> h_;
  std::array<uint8_t, 64> buf_{};
  size_t buffered_ = 0;
  uint64_t total_ = 0;
};

// HMAC-SHA256 of `message` under `key` (any length: a key longer than a
// block is hashed first, as the construction says).
std::array<uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message);

// Bytes as lower-case hex, two digits each.
std::string hex_of(const uint8_t* data, size_t size);

}  // namespace quobs::recording
