// The pure arithmetic of the window: where the picture goes in the window,
// how window positions map back to screen pixels, how palette indices turn
// into colours, and how the text screen is drawn. Nothing here needs SDL,
// so the tests check it without a window.
#pragma once

#include <array>
#include <cstdint>

#include "hosts/common/window_options.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

struct OutputRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const OutputRect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// The VGA showed 320 x 200 on a 4:3 tube: each pixel 1.2 times as tall as
// it is wide, so the picture's shape is 320 x 240.
constexpr int kShapeWidth = 320;
constexpr int kShapeHeightVga = 240;

// Where the picture lies inside an output of the given size (in output
// pixels), centred with black bars, never stretched out of shape.
// `nearest` and `sharp` fill the output as far as the shape allows;
// `integer` uses whole-pixel factors only (see integer_factors).
OutputRect picture_rect(Size output, WindowOptions::Aspect aspect, WindowOptions::Scaling scaling);

// Whole horizontal and vertical factors for integer scaling: with square
// pixels the same factor both ways; at 4:3 the vertical factor is the
// horizontal one times 1.2 rounded, or failing that the whole number on the
// other side of it, so every pixel has the same size and the shape is as
// close to 4:3 as whole pixels allow (5 x 6 is exact). The largest
// horizontal factor that fits; {0, 0} when not even 1 x 1 fits.
Size integer_factors(Size output, WindowOptions::Aspect aspect);

// The intermediate size for "sharp" scaling: the source scaled up by the
// next whole multiple at least as large as the picture rectangle in each
// direction (nearest), which is then smoothed down into the rectangle.
Size sharp_intermediate(Size source, OutputRect picture);

// A window position (in output pixels) in screen pixels, clamped to the
// screen; `inside` tells whether it lay on the picture rather than the bars.
struct ScreenPoint {
  int x = 0, y = 0;
  bool inside = false;
};
ScreenPoint window_to_screen(OutputRect picture, double wx, double wy);

// The window size to open with: the largest whole multiple of the picture's
// shape that fits within 85% of the usable desktop area, at least 1x.
Size initial_window_size(Size usable, WindowOptions::Aspect aspect);

// Opaque ARGB8888.
constexpr uint32_t argb(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

using ColourTable = std::array<uint32_t, 256>;

// The colour each index shows: the pixel mask is applied to the index
// before the DAC lookup, as the VGA does.
ColourTable build_colour_table(const std::array<uint8_t, 768>& dac, uint8_t pixel_mask);

// The colour table of a Pc, rebuilt only when the DAC or mask changed.
class ColourCache {
 public:
  const ColourTable& get(const pc::Pc& pc);
  uint64_t rebuilds() const { return rebuilds_; }

 private:
  ColourTable table_{};
  uint64_t generation_ = 0;
  bool valid_ = false;
  uint64_t rebuilds_ = 0;
};

// One pass over a frame: out[i] = table[frame[i]].
void convert_frame(const pc::Frame& frame, const ColourTable& table, uint32_t* out);
// The same into rows `pitch_bytes` apart (a locked texture's pitch, a
// multiple of 4 and at least 1280); a pitch of 1280 is one pass.
void convert_frame(const pc::Frame& frame, const ColourTable& table, uint32_t* out,
                   int pitch_bytes);
// One row of 320 indices.
void convert_row(const uint8_t* row, const ColourTable& table, uint32_t* out);

// The part of the picture that a present changed: columns [x, x + w) of
// rows [y, y + h); w == 0 when nothing did.
struct ChangedRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w == 0; }
  bool operator==(const ChangedRect&) const = default;
};

// Brings `shown` (the frame last converted into `out`, so that out[i] is
// table[shown[i]]) up to `frame`, converting only the groups of eight
// pixels that differ, and returns the box round those groups. For a frame
// that moves a few sprites over a still backdrop this reads the frame
// once and writes almost nothing; the box tells the page what to put.
ChangedRect convert_changes(const pc::Frame& frame, const ColourTable& table, pc::Frame& shown,
                            uint32_t* out);

// The 80 x 25 text screen with 8 x 8 glyphs: 640 x 200 pixels.
constexpr int kTextPixelsWide = 640;
constexpr int kTextPixelsHigh = 200;
// The 16 CGA text colours.
uint32_t cga_colour(int index);
// Foreground from the low nibble of the attribute, background from bits
// 4..6 (the blink bit is not shown).
void render_text_screen(const std::array<pc::TextCell, 80 * 25>& cells, uint32_t* out);

}  // namespace quobs::hosts
