/*
 * Ties a name to the hash of a player's key through one row per folded name in the names table.
 * claim_name looks the row up, inserts it when there is none and a hash was given, and otherwise
 * compares the hashes; name_claimed does the lookup alone. Both fold the name with name_key first,
 * so the queries see one spelling.
 */
#include "board/names.hpp"

#include "board/storage.hpp"
#include "recording/sha256.hpp"

namespace quobs::board {

namespace {

const Statement kKeyOfName{"key_of_name", "SELECT key_hash FROM names WHERE name_key = $1"};
// RETURNING yields a row only when the insert took place. A conflict gives an empty result, which
// is how claim_name sees that it lost a race.
const Statement kClaimName{"claim_name",
                           "INSERT INTO names (name_key, key_hash, claimed_at) VALUES ($1, $2, $3) "
                           "ON CONFLICT (name_key) DO NOTHING RETURNING name_key"};

int hex_digit(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Compares every byte whatever the first difference, so that the time
// taken says nothing of where two hashes part.
bool same_hash(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (size_t i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]);
  return diff == 0;
}

}  // namespace

std::string name_key(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string out(name);
  for (char& ch : out)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  return out;
}

std::optional<std::string> key_hash(std::string_view key) {
  if (key.size() != 64) return std::nullopt;
  uint8_t bytes[32];
  for (size_t i = 0; i < 32; ++i) {
    // Two digits make one byte, high half first: "a7" gives 10 << 4 | 7 = 167. Hashing the bytes,
    // not the text, gives "A7" and "a7" the same hash.
    const int hi = hex_digit(key[2 * i]), lo = hex_digit(key[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return recording::Sha256().add(bytes, sizeof bytes).hex();
}

void claim_name(Connection& c, const std::string& name, const std::string& hash,
                const std::string& now) {
  const std::string key = name_key(name);
  auto rows = c.run(kKeyOfName, {key});
  if (rows.empty()) {
    if (hash.empty()) return;  // unclaimed, and no key to claim it for
    if (!c.run(kClaimName, {key, hash, now}).empty()) return;
    // Claimed a moment ago by another server: its claim stands.
    rows = c.run(kKeyOfName, {key});
    if (rows.empty()) throw StorageError("a name neither claimed nor found");
  }
  if (hash.empty() || !same_hash(rows[0].at(0), hash)) throw NameTaken(name);
}

bool name_claimed(Connection& c, const std::string& name) {
  return !c.run(kKeyOfName, {name_key(name)}).empty();
}

}  // namespace quobs::board
