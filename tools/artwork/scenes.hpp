// The pictures of the archive: the sprite sheet, the title picture and the
// three backdrops, drawn from the art sources and from code.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/artwork/art.hpp"
#include "tools/artwork/picture.hpp"

namespace quobs::tools {

// Where the playfield puts things; every backdrop is drawn to fit them.
namespace scene {
constexpr int kLaunchX = 300, kLaunchY = 23;  // centre of a quob as it leaps
constexpr int kGroundTop = 157;               // first row below the resting catcher
constexpr int kWaterTop = 170;                // the water surface swimmers and the boat float on
}  // namespace scene

// The sheet with every image at its cell: quob l at (1, 17l - 16), catcher
// l at (18, 7l - 6), drifter l at (29l - 11, 29).
Picture draw_sheet(const Art& art);
Picture draw_title(const Art& art);
// Backdrop 1 (day by the harbour), 2 (sunset pier), 3 (snowy night).
Picture draw_backdrop(int n);

// The archive's pictures in directory order, named as the game asks.
std::vector<std::pair<std::string, Picture>> all_pictures(const Art& art);

}  // namespace quobs::tools
