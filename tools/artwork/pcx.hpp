// PCX pictures as paint programs write them: version 5, run-length coded,
// 8 bits per pixel in one plane, with the 256-colour palette at the end.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/artwork/picture.hpp"
#include "tools/artwork/ramps.hpp"

namespace quobs::tools {

struct PcxError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Codes a picture. Runs never cross a line end, and every pixel value of
// 192 or more is written as a run, so no coded byte of 192 stands alone.
std::vector<uint8_t> encode_pcx(const Picture& picture, const Palette& palette);

struct PcxFile {
  Picture picture;
  Palette palette{};  // the trailer widened back to 6 bits
  bool has_palette = false;
};
// Reads a PCX file of any size with 8 bits per pixel in one plane; throws
// PcxError naming what is wrong with any other.
PcxFile decode_pcx(std::span<const uint8_t> file);
// Why the game cannot show this file correctly, or "" when it can: the
// game reads only 320 x 200 pictures of one 8-bit plane, 320 bytes a line.
std::string game_pcx_problem(std::span<const uint8_t> file);

}  // namespace quobs::tools
