// The picture archive: a 16-bit entry count, a directory of 13-byte
// space-padded names with 32-bit sizes, then the entries' data in order.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/archive_layout.hpp"

namespace quobs::tools {

struct ArchiveError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// An entry by its name (without the padding) and its data.
using ArchiveEntry = archive_layout::Entry;

constexpr int kArchiveNameBytes = static_cast<int>(archive_layout::kNameBytes);

// Throws ArchiveError for a name longer than 13 bytes or holding a blank
// (the padding would swallow it), or for more entries than the count holds.
std::vector<uint8_t> pack_archive(const std::vector<ArchiveEntry>& entries);
// Throws ArchiveError for a count below 0, or a directory or data that
// runs past the end of the file. Bytes after the last entry are ignored.
std::vector<ArchiveEntry> unpack_archive(std::span<const uint8_t> file);

}  // namespace quobs::tools
