/*
 * Converts between a list of named entries and the bytes of a picture archive, leaving the byte
 * layout itself to archive_layout. Packing checks every entry before any bytes are laid out.
 * Unpacking tests the count, then the directory, then each entry's size, so each read rests on a
 * bound already checked.
 */
#include "tools/artwork/archive.hpp"

#include <limits>

namespace quobs::tools {

std::vector<uint8_t> pack_archive(const std::vector<ArchiveEntry>& entries) {
  if (entries.size() > size_t(std::numeric_limits<int16_t>::max()))
    throw ArchiveError("too many entries");
  for (const ArchiveEntry& e : entries) {
    if (e.name.empty() || e.name.size() > size_t(kArchiveNameBytes))
      throw ArchiveError("entry name \"" + e.name + "\" is not 1 to 13 characters long");
    if (e.name.find(' ') != std::string::npos)
      throw ArchiveError("entry name \"" + e.name + "\" holds a blank");
    if (e.data.size() > size_t(std::numeric_limits<int32_t>::max()))
      throw ArchiveError("entry " + e.name + " is too large");
  }
  return archive_layout::pack(entries);
}

std::vector<ArchiveEntry> unpack_archive(std::span<const uint8_t> file) {
  if (file.size() < archive_layout::kCountBytes) throw ArchiveError("shorter than the entry count");
  const int count = archive_layout::entry_count(file);
  if (count < 0) throw ArchiveError("negative entry count");
  size_t data_at = archive_layout::data_start(size_t(count));
  if (data_at > file.size()) throw ArchiveError("directory runs past the end of the file");
  std::vector<ArchiveEntry> entries;
  for (size_t k = 0; k < size_t(count); ++k) {
    auto [name, size] = archive_layout::directory_record(file, k);
    size_t first = name.find_first_not_of(' ');
    size_t last = name.find_last_not_of(' ');
    name = first == std::string::npos ? "" : name.substr(first, last - first + 1);
    // data_at never passes file.size() here, so the subtraction cannot wrap: with 100 bytes and
    // data_at at 60, a size of 40 fits and 41 throws. The sign test must come before the cast to
    // size_t.
    if (size < 0 || size_t(size) > file.size() - data_at)
      throw ArchiveError("entry " + name + " runs past the end of the file");
    entries.push_back(
        {name, std::vector<uint8_t>(file.begin() + data_at, file.begin() + data_at + size)});
    data_at += size_t(size);
  }
  return entries;
}

}  // namespace quobs::tools
