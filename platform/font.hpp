// The 8 x 8 system font for codes 32..127: eight bytes a glyph, top row
// first, bit 7 the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

namespace quobs {

using Glyph = std::array<uint8_t, 8>;
// The glyph of a code; codes outside 32..127 are drawn as a blank.
const Glyph& glyph_for(uint8_t code);

}  // namespace quobs
