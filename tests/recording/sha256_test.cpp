/*
 * Checks SHA-256 and HMAC-SHA-256 against published results. Sha256 takes its data through chained
 * add calls and gives the digest as hex text, while hmac_sha256 returns raw bytes that hex_of
 * turns into text, so both tests compare hex strings.
 */
#include "recording/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quobs::recording {
namespace {

// Turns each pair of hex digits into one byte, so "0a" gives the byte 10. An odd last digit is
// dropped, and std::stoi throws on a pair it cannot read, such as "zz".
std::string bytes_of_hex(std::string_view hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

TEST(Sha256, GivesTheStandardDigests) {
  EXPECT_EQ(Sha256().hex(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256().add("abc").hex(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // Added in pieces across a block's end, the same as at once.
  const std::string text = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  // The text is 56 bytes, added as 30 and 26. With one byte of padding and the 8-byte length it
  // comes to 65, one more than a 64-byte block, so the digest needs a second block.
  EXPECT_EQ(Sha256().add(text.substr(0, 30)).add(text.substr(30)).hex(),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// The test cases of RFC 4231: keys shorter than, as long as and longer
// than a block (the last ones are hashed first), data longer than a block.
TEST(HmacSha256, GivesTheStandardTestVectors) {
  struct Case {
    const char* what;
    std::string key, data;
    const char* mac;  // case 5 gives only the first 128 bits
  };
  const std::vector<Case> cases = {
      {"1", std::string(20, '\x0b'), "Hi There",
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {"2: a short key", "Jefe", "what do ya want for nothing?",
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {"3", std::string(20, '\xaa'), std::string(50, '\xdd'),
       "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
      {"4", bytes_of_hex("0102030405060708090a0b0c0d0e0f10111213141516171819"),
       std::string(50, '\xcd'), "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
      {"5: truncated", std::string(20, '\x0c'), "Test With Truncation",
       "a3b6167473100ee06e0c796c2955552b"},
      {"6: a key longer than a block", std::string(131, '\xaa'),
       "Test Using Larger Than Block-Size Key - Hash Key First",
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      {"7: a long key and long data", std::string(131, '\xaa'),
       "This is a test using a larger than block-size key and a larger than block-size data. "
       "The key needs to be hashed before being used by the HMAC algorithm.",
       "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto mac = hmac_sha256(c.key, c.data);
    const std::string hex = hex_of(mac.data(), mac.size());
    // A whole code is 32 bytes, or 64 hex digits. Cutting it to the length of c.mac compares all
    // of it, except in case 5, whose 32 digits cover the first 16 bytes.
    EXPECT_EQ(hex.substr(0, std::string_view(c.mac).size()), c.mac);
  }
}

}  // namespace
}  // namespace quobs::recording
