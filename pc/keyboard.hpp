// The PC's keyboard as the game reads it. A key press waits in the BIOS
// keyboard buffer as an ASCII code and a scan code (set 1); an extended key,
// such as an arrow, has ASCII code 0, and a read of the buffer gives it as
// two characters, 0 and its scan code. The hosts put the named keys here
// into the buffer, the input scripts name them, and the game compares what
// it reads with them.
#pragma once

#include <cstdint>
#include <string>

namespace quobs::pc {

// One key in the BIOS keyboard buffer.
struct Key {
  uint8_t ascii = 0;  // 0 for an extended key
  uint8_t scan = 0;
};

// Scan codes of the keys the hosts hand to the game.
namespace scan {
constexpr uint8_t kEscape = 1, kBackspace = 14, kEnter = 28, kSpace = 57;
constexpr uint8_t kUp = 72, kLeft = 75, kRight = 77, kDown = 80;
}  // namespace scan

// ASCII codes of the control keys.
namespace ascii_code {
constexpr uint8_t kBackspace = 8, kEnter = 13, kEscape = 27;
}  // namespace ascii_code

// The named keys as the buffer holds them.
namespace keys {
constexpr Key escape{ascii_code::kEscape, scan::kEscape};
constexpr Key enter{ascii_code::kEnter, scan::kEnter};
constexpr Key backspace{ascii_code::kBackspace, scan::kBackspace};
constexpr Key space{' ', scan::kSpace};
constexpr Key left{0, scan::kLeft}, right{0, scan::kRight};
constexpr Key up{0, scan::kUp}, down{0, scan::kDown};
}  // namespace keys

// What a read of the buffer gives for the key: its ASCII character, or for
// an extended key the character 0 and then the scan code.
inline std::string key_text(Key k) {
  if (k.ascii == 0) return std::string{'\0', static_cast<char>(k.scan)};
  return std::string(1, static_cast<char>(k.ascii));
}

}  // namespace quobs::pc
