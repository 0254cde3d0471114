/*
 * Maps typed characters to scan codes by their place in a keyboard row.
 */
#include "hosts/common/keys.hpp"

#include <cstring>

namespace quobs::hosts {

uint8_t scan_code_for(char c) {
  // Each row of the US keyboard, unshifted and shifted, from its first scan code.
  struct Row {
    const char* plain;
    const char* shifted;
    uint8_t first;
  };
  static constexpr Row kRows[] = {
      {"1234567890-=", "!@#$%^&*()_+", 2},
      {"qwertyuiop[]", "QWERTYUIOP{}", 16},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
      {"\\zxcvbnm,./", "|ZXCVBNM<>?", 43},
  };
  if (c == ' ') return pc::scan::kSpace;
  // strchr also matches the terminating zero, so without this a zero character would give 2 + 12 =
  // 14.
  if (c == 0) return 0;
  for (const Row& row : kRows) {
    for (const char* keys : {row.plain, row.shifted}) {
      // Both 's' and 'S' stand at index 1 of the row that starts at 30, giving 31.
      if (const char* p = std::strchr(keys, c)) return static_cast<uint8_t>(row.first + (p - keys));
    }
  }
  return 0;
}

pc::Key typed_key(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u < 32 || u > 126) return pc::Key{};
  return pc::Key{u, scan_code_for(c)};
}

}  // namespace quobs::hosts
