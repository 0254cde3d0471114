// Typed characters as keyboard-buffer keys.
#include "hosts/common/keys.hpp"

#include <gtest/gtest.h>

namespace quobs::hosts {
namespace {

TEST(TypedKeys, PrintableCharactersWithUsScanCodes) {
  struct Case {
    char c;
    uint8_t scan;
  };
  // Shifted and unshifted characters of one key share a scan code, as 'q' and 'Q' do with 16, so
  // only ascii tells them apart.
  const Case cases[] = {{'1', 2},  {'0', 11}, {'=', 13}, {'q', 16}, {'Q', 16},  {'p', 25},
                        {'{', 26}, {'a', 30}, {'L', 38}, {'~', 41}, {'\\', 43}, {'|', 43},
                        {'z', 44}, {'m', 50}, {'?', 53}, {' ', 57}, {'"', 40},  {'@', 3}};
  for (const Case& k : cases) {
    pc::Key key = typed_key(k.c);
    EXPECT_EQ(key.ascii, static_cast<uint8_t>(k.c)) << k.c;
    EXPECT_EQ(key.scan, k.scan) << k.c;
  }
  // Control characters and a byte beyond ASCII must yield ascii 0; the cast gives the list one
  // element type, char.
  for (char c : {'\0', '\r', '\x1b', '\x7f', static_cast<char>(0xE9)})
    EXPECT_EQ(typed_key(c).ascii, 0) << static_cast<int>(c);
}

}  // namespace
}  // namespace quobs::hosts
