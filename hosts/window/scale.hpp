// Nearest scaling of a picture of 32-bit pixels into a larger one, done as
// the cheapest software path can: each output row is built once from a
// column map and copied to every further output row that shows the same
// source row (so the 4:3 shape comes from repeating rows). Only the source
// rows that changed since the last picture need drawing again.
#pragma once

#include <cstdint>
#include <vector>

#include "hosts/common/view.hpp"

namespace quobs::hosts {

class RowScaler {
 public:
  // Maps a source of `source` pixels onto a picture of `picture` pixels.
  void set_sizes(Size source, Size picture);
  Size source() const { return source_; }
  Size picture() const { return picture_; }

  // The picture rows that source row y covers: [first, end).
  int first_row(int y) const { return row_start_[y]; }
  int end_row(int y) const { return row_start_[y + 1]; }

  // Draws source row y (source().w pixels) into the picture whose top-left
  // pixel is at `top_left`, rows `pitch_bytes` apart.
  void draw_row(int y, const uint32_t* source_row, uint8_t* top_left, int pitch_bytes) const;

 private:
  Size source_, picture_;
  std::vector<uint32_t> columns_;  // source column of each picture column
  std::vector<int> row_start_;     // first picture row of each source row, and h
  // Runs of equal output: for whole-number factors a row is built by
  // repeating each source pixel `run` times, which is faster than the map.
  int run_ = 0;
};

// Over a 320 x 200 (or 640 x 200) picture of 32-bit pixels: darkens a band
// across the middle and writes `text` in it, twice the font's size, so a
// player sees at once that the game is held.
void draw_notice(uint32_t* pixels, Size size, const char* text);

}  // namespace quobs::hosts
