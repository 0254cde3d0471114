// Keys as the BIOS keyboard buffer holds them.
#pragma once

#include <cstdint>

#include "pc/keyboard.hpp"

namespace quobs::hosts {

// The scan code of the US-layout key that types a printable ASCII
// character, or 0 for characters outside 32..126.
uint8_t scan_code_for(char c);

// A typed printable character as a key, or nothing (ascii 0, scan 0) for
// anything that is not printable ASCII.
pc::Key typed_key(char c);

}  // namespace quobs::hosts
