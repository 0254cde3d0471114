// Everything the generator makes, from the art sources to the bytes of the
// two data files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/artwork/art.hpp"

namespace quobs::tools {

// Reads every *.txt of the folder, in name order.
Art load_art(const std::string& folder);

struct GameData {
  std::vector<uint8_t> archive;                                        // graphics.gfx
  std::vector<uint8_t> palette;                                        // zavid.RGB
  std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;  // each PCX file
};
GameData make_game_data(const Art& art);

}  // namespace quobs::tools
