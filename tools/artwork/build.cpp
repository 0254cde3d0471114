/*
 * Turns a folder of text art into the bytes of the game's data files: load_art parses the sources
 * into one Art, then make_game_data draws the pictures from it, codes each as PCX and packs them
 * together.
 */
#include "tools/artwork/build.hpp"

#include <algorithm>
#include <filesystem>

#include "tools/artwork/archive.hpp"
#include "tools/artwork/files.hpp"
#include "tools/artwork/pcx.hpp"
#include "tools/artwork/ramps.hpp"
#include "tools/artwork/scenes.hpp"

namespace quobs::tools {

Art load_art(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && e.path().extension() == ".txt") files.push_back(e.path());
  // Directory iteration has no fixed order, so sorting keeps the parse order repeatable.
  std::sort(files.begin(), files.end());
  Art art;
  for (const auto& f : files) art.parse(read_text_file(f.string()), f.filename().string());
  return art;
}

GameData make_game_data(const Art& art) {
  GameData data;
  const Palette& palette = game_palette();
  std::vector<ArchiveEntry> entries;
  for (auto& [name, picture] : all_pictures(art)) {
    std::vector<uint8_t> pcx = encode_pcx(picture, palette);
    // Must use pcx before the next line moves it away.
    entries.push_back({name, pcx});
    data.pictures.emplace_back(name, std::move(pcx));
  }
  data.archive = pack_archive(entries);
  data.palette = palette_file_bytes(palette);
  return data;
}

}  // namespace quobs::tools
