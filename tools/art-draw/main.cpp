// art-draw: draws the game's pictures from the art sources and writes the
// picture archive and the palette file.
//
//   art-draw ART_FOLDER OUT_FOLDER [PICTURE_FOLDER]
//
// writes OUT_FOLDER/graphics.gfx and OUT_FOLDER/zavid.RGB, and each
// picture as its own PCX file into PICTURE_FOLDER when one is given.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "engine/data_files.hpp"
#include "tools/artwork/build.hpp"
#include "tools/artwork/files.hpp"

int main(int argc, char** argv) {
  using namespace quobs::tools;
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: art-draw ART_FOLDER OUT_FOLDER [PICTURE_FOLDER]\n");
    return 2;
  }
  try {
    GameData data = make_game_data(load_art(argv[1]));
    std::filesystem::create_directories(argv[2]);
    std::string out = argv[2];
    write_file(out + "/" + std::string(quobs::data_files::archive), data.archive);
    write_file(out + "/" + std::string(quobs::data_files::palette_file), data.palette);
    if (argc == 4) {
      std::filesystem::create_directories(argv[3]);
      for (auto& [name, bytes] : data.pictures)
        write_file(std::string(argv[3]) + "/" + name, bytes);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "art-draw: %s\n", e.what());
    return 1;
  }
  return 0;
}
