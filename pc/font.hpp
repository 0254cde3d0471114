// The PC's 8 x 8 character set as its BIOS holds it, for codes 32..127:
// eight bytes a glyph, top row first, bit 7 the leftmost pixel. The game
// draws its text with it, and a host draws the text screen with it.
#pragma once

#include <array>
#include <cstdint>

namespace quobs::pc {

using Glyph = std::array<uint8_t, 8>;
// The glyph of a code; codes outside 32..127 are drawn as a blank.
const Glyph& glyph_for(uint8_t code);

}  // namespace quobs::pc
