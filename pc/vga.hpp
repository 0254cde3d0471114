// The VGA of the emulated PC as the game and the hosts see it: the mode 13h
// picture, the I/O ports of its DAC and input status, and the DAC's 6-bit
// colours widened for today's 8-bit displays and files.
#pragma once

#include <array>
#include <cstdint>

namespace quobs::pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kFrameBytes = kScreenWidth * kScreenHeight;

// One 320 x 200 picture of palette indices, row-major.
using Frame = std::array<uint8_t, kFrameBytes>;

// The VGA's I/O ports that the game uses.
namespace port {
constexpr uint16_t dac_pixel_mask = 0x3C6;
constexpr uint16_t dac_read_index = 0x3C7;  // reading: the entry to read next
constexpr uint16_t dac_write_index = 0x3C8;
constexpr uint16_t dac_data = 0x3C9;  // red, green, blue in turn, then the next entry
constexpr uint16_t input_status = 0x3DA;
constexpr uint8_t in_retrace_bit = 0x08;  // of input_status: in the vertical retrace
}  // namespace port

// A DAC component (6 bits) widened to 8 bits: round(c * 255 / 63).
constexpr uint8_t widen_dac(uint8_t c) {
  return static_cast<uint8_t>((static_cast<unsigned>(c & 0x3F) * 255u + 31u) / 63u);
}

}  // namespace quobs::pc
