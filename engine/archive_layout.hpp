// The layout of the picture archive, shared by the game that reads it, the
// tools that make it and the tests that make small ones: a 16-bit entry
// count, a directory of 13-byte names (padded with blanks) each with a
// 32-bit size, then the entries' data in directory order. All numbers are
// little-endian.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quobs::archive_layout {

constexpr size_t kCountBytes = 2;
constexpr size_t kNameBytes = 13;
constexpr size_t kSizeBytes = 4;
constexpr size_t kEntryBytes = kNameBytes + kSizeBytes;

// Where the directory record of entry k (counted from 0) begins.
constexpr size_t entry_at(size_t k) { return kCountBytes + kEntryBytes * k; }
// Where the data begins in an archive of `count` entries.
constexpr size_t data_start(size_t count) { return entry_at(count); }

// The `n`-byte little-endian number at `at`; the caller has made sure the
// bytes lie in `bytes`.
inline uint32_t read_le(std::span<const uint8_t> bytes, size_t at, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
  return v;
}

// Stores `v` as an `n`-byte little-endian number at `at`.
inline void write_le(std::span<uint8_t> bytes, size_t at, uint32_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The stored entry count, signed as it is stored; the file holds at least
// the count's bytes.
inline int16_t entry_count(std::span<const uint8_t> file) {
  return static_cast<int16_t>(read_le(file, 0, kCountBytes));
}

// One directory record as it is stored: the name's 13 bytes with their
// padding, and the stated size, which may be negative.
struct DirectoryRecord {
  std::string name;
  int32_t size = 0;
};

// The record of entry k; the file holds the whole record.
inline DirectoryRecord directory_record(std::span<const uint8_t> file, size_t k) {
  const size_t at = entry_at(k);
  return {std::string(reinterpret_cast<const char*>(file.data() + at), kNameBytes),
          static_cast<int32_t>(read_le(file, at + kNameBytes, kSizeBytes))};
}

// An entry to pack: its name without padding and its data.
struct Entry {
  std::string name;
  std::vector<uint8_t> data;
};

// The archive of these entries. A name is padded with `pad` to 13 bytes,
// or cut there; checking names and sizes is the caller's business.
inline std::vector<uint8_t> pack(const std::vector<Entry>& entries, char pad = ' ') {
  std::vector<uint8_t> out(data_start(entries.size()));
  write_le(out, 0, static_cast<uint32_t>(entries.size()), kCountBytes);
  for (size_t k = 0; k < entries.size(); ++k) {
    std::string name = entries[k].name;
    name.resize(kNameBytes, pad);
    std::copy(name.begin(), name.end(), out.begin() + static_cast<ptrdiff_t>(entry_at(k)));
    write_le(out, entry_at(k) + kNameBytes, static_cast<uint32_t>(entries[k].data.size()),
             kSizeBytes);
  }
  for (const Entry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

}  // namespace quobs::archive_layout
