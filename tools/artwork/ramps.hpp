// The game's palette, laid out as 32 ramps of eight entries, and the names
// the art sources use for them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quobs::tools {

// A palette entry in the VGA's 6-bit components (0..63).
struct Rgb6 {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb6&) const = default;
};
using Palette = std::array<Rgb6, 256>;

// First entry of each named ramp. Ramps of 16 (grey, sky, sea, sunset) and
// the 48-entry rainbow run on without a break across their blocks of 8.
namespace ramp {
constexpr int grey = 0;      // 0 black, 1..7 mid greys (dimmed text), 8..15 grey to white
constexpr int gold = 16;     // text: white to gold
constexpr int skin = 24;     // light to dark
constexpr int rainbow = 32;  // magenta, red (40), orange (48), yellow (56), green (64), cyan (72)
constexpr int magenta = 32;
constexpr int red = 40;
constexpr int orange = 48;
constexpr int yellow = 56;
constexpr int green = 64;
constexpr int cyan = 72;
constexpr int sky = 80;      // 16: day sky, deep at the top, pale at the horizon
constexpr int sea = 96;      // 16: water, light at the surface, deep below
constexpr int grass = 112;   // light to dark
constexpr int forest = 120;  // dark greens
constexpr int wood = 128;    // light to dark brown
constexpr int stone = 136;   // light to dark beige
constexpr int lime = 144;    // text: pale to strong green
constexpr int brick = 152;   // light to dark red-brown
constexpr int sunset = 160;  // 16: purple at the top, through orange, to yellow
constexpr int dusk = 176;    // violet hills, light to dark
constexpr int night = 184;   // night sky, darkest first
constexpr int snow = 192;    // white to blue shadow
constexpr int haze = 200;    // far hills, light to dark
constexpr int ice = 208;     // text: white to blue
constexpr int pink = 216;    // light to dark
constexpr int steel = 224;   // light to dark blue-grey
constexpr int flame = 232;   // pale yellow to deep orange
constexpr int sun = 240;     // text: yellow to orange
constexpr int rose = 248;    // text: pale rose to deep red
}  // namespace ramp

// The palette as the game loads it from zavid.RGB.
const Palette& game_palette();
// The 768 bytes of the palette file.
std::vector<uint8_t> palette_file_bytes(const Palette& palette);
// Looks up a ramp by its name in ramp:: ("sky", "sea", ...).
std::optional<int> ramp_by_name(std::string_view name);

}  // namespace quobs::tools
