// The game's icon, drawn from its own art: the first quob look of the
// sprite sheet in the game's palette, scaled by whole pixels to fill most of
// a square, on a transparent ground.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quobs::app {

// ARGB pixels, size x size. Throws pc::DosError when the art cannot be read.
std::vector<uint32_t> draw_icon(const std::filesystem::path& data_dir, int size);
// The same quob for a launcher that cuts icons to its own shape: on the
// sky of the first backdrop, filling the square, with the quob inside the
// middle three fifths, which every such shape keeps.
std::vector<uint32_t> draw_maskable_icon(const std::filesystem::path& data_dir, int size);

}  // namespace quobs::app
