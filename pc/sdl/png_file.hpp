// Writes ARGB8888 pixels as a PNG file: RGB, or RGBA when `alpha` is set.
#pragma once

#include <cstdint>
#include <string>

namespace quobs::pc {

// Returns false (with a reason in *error when given) when the file cannot
// be written; a partly written file is removed.
bool write_png(const std::string& path, int width, int height, const uint32_t* argb,
               std::string* error = nullptr, bool alpha = false);

}  // namespace quobs::pc
