// The palette: setting, loading, fading, scaling and the closing wipe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/pc.hpp"

namespace quobs {

// 256 entries of red, green and blue, kept as three columns.
struct PaletteTable {
  std::array<int16_t, 256> red{}, green{}, blue{};
};

// The cache of show_scaled_palette with the file name it was loaded from
// (empty before the first call).
struct PaletteCache {
  PaletteTable table;
  std::string name;
};

struct FadePacing {
  bool paced = false;
  int16_t wait_every = 1;
  int16_t extra_waits = 0;
};

// ".RGB" appended to a name that holds no ".".
std::string palette_file_name(std::string_view name);

void set_all_colours(pc::Pc& pc, int16_t red, int16_t green, int16_t blue);
// A file of fewer than 768 bytes leaves the palette (or table) unchanged.
void load_palette(pc::Pc& pc, std::string_view name);
void read_palette_file(pc::Pc& pc, std::string_view name, PaletteTable& table);
FadePacing fade_pacing(int16_t speed, int16_t steps);
void fade_toward(pc::Pc& pc, int16_t red, int16_t green, int16_t blue, int16_t steps,
                 int16_t speed);
// Writes the cached palette scaled by numerator / denominator into the DAC,
// first reading it from `name` with ".RGB" appended when the name differs
// from the one it holds.
void show_scaled_palette(pc::Pc& pc, PaletteCache& cache, std::string_view name, int16_t numerator,
                         int16_t denominator);
void closing_wipe(pc::Pc& pc, int16_t x, int16_t y, int16_t radius);

}  // namespace quobs
