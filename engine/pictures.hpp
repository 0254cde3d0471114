// The picture archive and its PCX pictures.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"

namespace quobs {

struct ArchiveDirectoryEntry {
  std::string name;  // the 13 name bytes as stored
  int32_t size = 0;
  int64_t offset = 0;  // where the entry's data starts in the file
};

// Reads the directory of an archive held in memory. Raises 62 (input past
// end) when the directory runs past the end of the file.
std::vector<ArchiveDirectoryEntry> read_archive_directory(std::span<const uint8_t> file);
// The last entry whose trimmed, upper-cased name equals the upper-cased
// request; nullptr when none does.
const ArchiveDirectoryEntry* find_archive_entry(const std::vector<ArchiveDirectoryEntry>& dir,
                                                std::string_view name);
// Decodes the coded pixels of a PCX picture (after its 128-byte header)
// into `out`, stopping at 64000 pixels. Raises 62 when the data ends first.
void decode_pcx(std::span<const uint8_t> entry_data, Frame& out);

// Decodes a named picture of an archive into video memory. A name that is
// not in the archive raises 53.
void load_picture(pc::Pc& pc, std::string_view archive, std::string_view picture);
// Backdrop n (1..3) into video memory and then into `background`; any
// other n copies the screen as it is.
void load_backdrop(pc::Pc& pc, Frame& background, int16_t n);
// Decodes the sheet into video memory and cuts the image tables from it.
void load_image_tables(pc::Pc& pc, ImageTables& images);

}  // namespace quobs
