/*
 * Converts between a list of named byte blocks and one archive file: a two-byte little-endian
 * count, a directory of fixed-size entries, then the data blocks end to end in directory order.
 * Packing checks the limits the format sets and leaves the byte layout to archive_layout.
 * Unpacking checks each length against the file before copying, and both throw ArchiveError on bad
 * input.
 */
#include "tools/lib/archive.hpp"

#include <limits>

namespace quobs::tools {
namespace {

constexpr size_t kDirEntryBytes = archive_layout::kEntryBytes;

uint32_t get_le(std::span<const uint8_t> in, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(in[at + i]) << (8 * i);
  return v;
}

}  // namespace

std::vector<uint8_t> pack_archive(const std::vector<ArchiveEntry>& entries) {
  // The count is read back as a signed 16-bit number, so 32768 entries would come out negative.
  if (entries.size() > size_t(std::numeric_limits<int16_t>::max()))
    throw ArchiveError("too many entries");
  std::vector<archive_layout::Entry> checked;
  for (const ArchiveEntry& e : entries) {
    if (e.name.empty() || e.name.size() > size_t(kArchiveNameBytes))
      throw ArchiveError("entry name \"" + e.name + "\" is not 1 to 13 characters long");
    // Unpacking strips blanks from both ends of a name, so one at an edge would be lost.
    if (e.name.find(' ') != std::string::npos)
      throw ArchiveError("entry name \"" + e.name + "\" holds a blank");
    if (e.data.size() > size_t(std::numeric_limits<int32_t>::max()))
      throw ArchiveError("entry " + e.name + " is too large");
    checked.push_back({e.name, e.data});
  }
  return archive_layout::pack(checked);
}

std::vector<ArchiveEntry> unpack_archive(std::span<const uint8_t> file) {
  if (file.size() < 2) throw ArchiveError("shorter than the entry count");
  int count = static_cast<int16_t>(get_le(file, 0, 2));
  if (count < 0) throw ArchiveError("negative entry count");
  // No offsets are read: each block starts where the one before it ended.
  size_t data_at = 2 + kDirEntryBytes * size_t(count);
  if (data_at > file.size()) throw ArchiveError("directory runs past the end of the file");
  std::vector<ArchiveEntry> entries;
  for (int k = 0; k < count; ++k) {
    size_t at = 2 + kDirEntryBytes * size_t(k);
    std::string name(file.begin() + at, file.begin() + at + kArchiveNameBytes);
    size_t first = name.find_first_not_of(' ');
    size_t last = name.find_last_not_of(' ');
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    int32_t size = static_cast<int32_t>(get_le(file, at + kArchiveNameBytes, 4));
    // data_at never passes file.size(), so the subtraction cannot wrap.
    if (size < 0 || size_t(size) > file.size() - data_at)
      throw ArchiveError("entry " + name + " runs past the end of the file");
    entries.push_back(
        {name, std::vector<uint8_t>(file.begin() + data_at, file.begin() + data_at + size)});
    data_at += size_t(size);
  }
  return entries;
}

}  // namespace quobs::tools
