#include "engine/pictures.hpp"

#include "engine/archive_layout.hpp"
#include "engine/blitter.hpp"
#include "engine/data_files.hpp"
#include "pc/ascii.hpp"
#include "pc/dos.hpp"

namespace quobs {

namespace {

constexpr int kPcxHeaderBytes = 128;

// Only blanks are trimmed: a name padded with zero bytes keeps them and so
// never matches a request.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

[[noreturn]] void past_end(std::string_view what) {
  pc::raise_error(pc::err::input_past_end, what);
}

}  // namespace

std::vector<ArchiveDirectoryEntry> read_archive_directory(std::span<const uint8_t> file) {
  if (file.size() < archive_layout::kCountBytes) past_end("the archive has no entry count");
  const int16_t count = archive_layout::entry_count(file);
  std::vector<ArchiveDirectoryEntry> dir;
  // A count of zero or below gives an empty directory, in which no picture
  // is found.
  if (count <= 0) return dir;
  const size_t data_start = archive_layout::data_start(static_cast<size_t>(count));
  if (file.size() < data_start) past_end("the directory runs past the end of the file");
  dir.reserve(static_cast<size_t>(count));
  int64_t offset = static_cast<int64_t>(data_start);
  for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
    archive_layout::DirectoryRecord r = archive_layout::directory_record(file, k);
    dir.push_back({std::move(r.name), r.size, offset});
    offset += r.size;
  }
  return dir;
}

const ArchiveDirectoryEntry* find_archive_entry(const std::vector<ArchiveDirectoryEntry>& dir,
                                                std::string_view name) {
  const ArchiveDirectoryEntry* found = nullptr;
  // The last match wins, so the whole directory is searched.
  for (const ArchiveDirectoryEntry& e : dir) {
    if (pc::same_ignoring_case(trim_spaces(e.name), name)) found = &e;
  }
  return found;
}

void decode_pcx(std::span<const uint8_t> entry_data, Frame& out) {
  if (entry_data.size() < kPcxHeaderBytes) past_end("shorter than a picture header");
  const uint8_t* in = entry_data.data() + kPcxHeaderBytes;
  const uint8_t* const end = entry_data.data() + entry_data.size();
  uint8_t* dst = out.data();
  uint8_t* const dst_end = out.data() + out.size();
  while (dst < dst_end) {
    if (in == end) past_end("the data end before the last pixel");
    const uint8_t b = *in++;
    if (b > 192) {
      if (in == end) past_end("the data end inside a run");
      const uint8_t v = *in++;
      // A run that crosses the last pixel is cut there.
      int n = b - 192;
      while (n-- > 0 && dst < dst_end) *dst++ = v;
    } else {
      *dst++ = b;  // 192 itself is a pixel value, not a run
    }
  }
}

void load_picture(pc::Pc& pc, std::string_view archive, std::string_view picture) {
  const std::vector<uint8_t> file = pc.dos().read_file(archive);
  try {
    const std::vector<ArchiveDirectoryEntry> dir = read_archive_directory(file);
    const ArchiveDirectoryEntry* e = find_archive_entry(dir, picture);
    // A picture that is not in the archive is reported like a missing file
    // rather than ending the program without a word.
    if (e == nullptr) pc::raise_error(pc::err::file_not_found, "not in the archive");
    // The data start where the sizes of the entries before this one say;
    // the entry's own size is no limit: decoding goes on until the last
    // pixel, and only the end of the file stops it early.
    const int64_t data_start = static_cast<int64_t>(archive_layout::data_start(dir.size()));
    if (e->offset < data_start || e->offset > static_cast<int64_t>(file.size())) {
      past_end("the entries before it end past the end of the file");
    }
    decode_pcx(std::span<const uint8_t>(file).subspan(static_cast<size_t>(e->offset)), pc.vram);
  } catch (pc::DosError& e) {
    if (e.context.empty())
      e.context = pc.dos().shown_path(archive) + ", picture " + std::string(picture);
    throw;
  }
}

void load_backdrop(pc::Pc& pc, Frame& background, int16_t n) {
  if (n >= 1 && n <= 3) load_picture(pc, data_files::archive, data_files::backdrops.at(n - 1));
  copy_frame(pc.vram, background);
}

void load_image_tables(pc::Pc& pc, ImageTables& images) {
  load_picture(pc, data_files::archive_for_sheet, data_files::sheet);
  for (int l = 1; l <= 9; ++l) {
    grab_sprite(pc.vram, 1, static_cast<int16_t>(17 * l - 16), 16, static_cast<int16_t>(17 * l - 1),
                images.quob_images.at(l));
  }
  for (int l = 1; l <= 4; ++l) {
    grab_sprite(pc.vram, 18, static_cast<int16_t>(7 * l - 6), 53, static_cast<int16_t>(7 * l - 1),
                images.catcher_images.at(l));
  }
  for (int l = 1; l <= 8; ++l) {
    grab_sprite(pc.vram, static_cast<int16_t>(29 * l - 11), 29, static_cast<int16_t>(29 * l + 16),
                38, images.drifter_images.at(l));
  }
}

}  // namespace quobs
