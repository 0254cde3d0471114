// PNG files of pictures held in memory. A file that cannot be written in
// full is removed, so no half-written picture is left behind.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace quobs::png {

// An 8-bit indexed PNG (colour type 3): `pixels` holds width x height
// colour numbers row by row, `palette` the 256 colours as 8-bit R, G, B.
// Returns false (with a reason in *error when given) on failure.
bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const std::array<uint8_t, 768>& palette, std::string* error = nullptr);

// ARGB8888 pixels as an RGB PNG, or RGBA when `alpha` is set. Returns
// false (with a reason in *error when given) on failure.
bool write_png(const std::string& path, int width, int height, const uint32_t* argb,
               std::string* error = nullptr, bool alpha = false);

}  // namespace quobs::png
