// Where the table lives: the stored runs (a recording and what its replay
// earned) and their entries. One interface, two databases: SQLite in one
// file, or PostgreSQL for several servers behind one address.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/replay.hpp"

namespace quobs::board {

// The database failed; nothing of the operation was stored.
class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct StoredEntry {
  int64_t id = 0;
  int64_t rank = 0;
  Entry entry;
  std::string date;  // UTC, ISO 8601
};

// A run to store: the recording as sent, and the entries its replay wrote.
struct NewRun {
  std::string game_digest;  // the same game is stored once
  std::string recording;
  std::string version;
  std::string data_digest;
  uint32_t seed = 0;
  int64_t recording_ms = 0;
  double replay_ms = 0;
  std::vector<Entry> entries;
  // One per entry: the digest of the game up to the moment it was written,
  // so that a longer recording of the same run stores an entry only once.
  std::vector<std::string> entry_digests;
  // SHA-256 of the player's key (board/names.hpp), empty when none came:
  // a run under a name kept for another key throws NameTaken, stored
  // nowhere.
  std::string key_hash;
};

struct AddedRun {
  bool duplicate = false;            // the game was stored before; nothing new stored
  std::vector<StoredEntry> entries;  // the run's entries with their ids and ranks, best first
};

struct EntryDetail {
  StoredEntry stored;
  uint32_t seed = 0;
  std::string version;
  int64_t recording_ms = 0;
  double replay_ms = 0;
};

class Storage {
 public:
  virtual ~Storage() = default;
  // The run and all its entries in one transaction, or nothing.
  virtual AddedRun add_run(const NewRun& run) = 0;
  // The best `limit` entries, best first.
  virtual std::vector<StoredEntry> best(int64_t limit) = 0;
  virtual int64_t entry_count() = 0;
  virtual std::optional<EntryDetail> entry(int64_t id) = 0;
  // The recording of the run an entry belongs to.
  virtual std::optional<std::string> recording(int64_t entry_id) = 0;
  // Whether a name (compared as name_key() says) is kept for a key.
  virtual bool name_claimed(const std::string& name) = 0;
  // "sqlite" or "postgresql".
  virtual std::string kind() const = 0;

  // Throws StorageError when a write cannot be made now: the database
  // refuses writes (read-only, gone, out of space), or a SQLite file was
  // moved or deleted under the server. A real write (a heartbeat row,
  // committed); run at most once a second, later calls within the second
  // are answered from the last check, so a health probe may call it
  // every time.
  virtual void check_writable() = 0;

  // A token bucket per address: `burst` sends at once, refilled at `rate`
  // a second. True when `address` may send one now (and the token is
  // taken); else false and `retry_after` says in how many seconds it may.
  // A burst of 0 or less takes no token and always answers true. On
  // PostgreSQL the buckets are a table every process on the database
  // shares; on SQLite they are this process's own.
  virtual bool take_token(const std::string& address, double rate, double burst,
                          double& retry_after) = 0;
};

// A PostgreSQL connection string ("postgresql://..." or "postgres://..."),
// else the path of a SQLite file (made when missing). The schema is
// brought to the current version on the way.
std::unique_ptr<Storage> open_storage(const std::string& where);

// The schema version this server writes.
constexpr int kSchemaVersion = 5;

}  // namespace quobs::board
