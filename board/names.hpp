// Names that stay their keeper's: the first entry stored under a name with
// a player's key claims the name for that key, and from then on an entry
// under the name is stored only with that key. The key is the client's
// secret (32 random bytes it makes and keeps); the table keeps only its
// SHA-256. Names compare without case and without trailing blanks.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "board/sql.hpp"

namespace quobs::board {

// How names compare: the game's characters with A-Z as a-z, trailing
// blanks dropped.
std::string name_key(std::string_view name);

// The form a key is kept in: SHA-256 of its 32 bytes, in hex; nothing when
// `key` is not 64 hex digits (either case).
std::optional<std::string> key_hash(std::string_view key);

// An entry under a name claimed for another key than the one it came with.
class NameTaken : public std::runtime_error {
 public:
  explicit NameTaken(const std::string& name)
      : std::runtime_error("the name '" + name + "' is kept by another player"), name_(name) {}
  const std::string& name() const { return name_; }

 private:
  std::string name_;
};

// In a write transaction, before an entry under `name` is kept: throws
// NameTaken when the name is claimed for another key than `hash` (empty:
// the entry came with no key); claims an unclaimed name for `hash` when
// there is one. Two servers claiming one name at once: the second sees
// the first's claim.
void claim_name(Connection& c, const std::string& name, const std::string& hash,
                const std::string& now);
// Whether a name is claimed.
bool name_claimed(Connection& c, const std::string& name);

}  // namespace quobs::board
