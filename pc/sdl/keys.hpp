// Keys as the BIOS keyboard buffer holds them.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace quobs::pc {

// Scan codes (set 1) of the keys the host hands to the game.
namespace scan {
constexpr uint8_t kEscape = 1, kBackspace = 14, kEnter = 28;
constexpr uint8_t kUp = 72, kLeft = 75, kRight = 77, kDown = 80;
}  // namespace scan

// The scan code of the US-layout key that types a printable ASCII
// character, or 0 for characters outside 32..126.
uint8_t scan_code_for(char c);

// A typed printable character as a key, or nothing (ascii 0, scan 0) for
// anything that is not printable ASCII.
Key typed_key(char c);

}  // namespace quobs::pc
