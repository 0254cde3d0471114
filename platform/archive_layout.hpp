// The layout of the picture archive, shared by the game that reads it, the
// tools that make it and the tests that make small ones: a 16-bit entry
// count, a directory of 13-byte names (padded with blanks) each with a
// 32-bit size, then the entries' data in directory order. All numbers are
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quobs::archive_layout {

constexpr size_t kCountBytes = 2;
constexpr size_t kNameBytes = 13;
constexpr size_t kSizeBytes = 4;
constexpr size_t kEntryBytes = kNameBytes + kSizeBytes;

// Where the data begins in an archive of `count` entries.
constexpr size_t data_start(size_t count) { return kCountBytes + kEntryBytes * count; }

struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

// The archive of these entries. A name is padded with `pad` to 13 bytes,
// or cut there; checking names and sizes is the caller's business.
inline std::vector<uint8_t> pack(const std::vector<Entry>& entries, char pad = ' ') {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t v, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  put(static_cast<uint32_t>(entries.size()), kCountBytes);
  for (const Entry& e : entries) {
    std::string name = e.name;
    name.resize(kNameBytes, pad);
    out.insert(out.end(), name.begin(), name.end());
    put(static_cast<uint32_t>(e.data.size()), kSizeBytes);
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

}  // namespace quobs::archive_layout
